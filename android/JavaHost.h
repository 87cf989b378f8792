#pragma once

#include <jni.h>

#include "engine/platform/JniHost.h"

// The app's Java host through JNI, with every call kept in the recording log (the dump's
// "host" list) as the Java side answered it.
class JavaHost : public engine::RecordingHost {
  public:
    explicit JavaHost(JavaVM* vm) : jni_(vm) {}

    engine::HostResult callStatic(const std::string& classPath, const std::string& method,
                                  const std::string& signature,
                                  const std::optional<std::string>& arg) override;

  private:
    engine::JniHost jni_;
};
