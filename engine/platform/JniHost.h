#pragma once

#include <jni.h>

#include <optional>
#include <string>
#include <string_view>

#include "engine/platform/Host.h"

namespace engine {

// Host calls through JNI into a Java VM that already runs (the library never creates one).
// Any thread may call: a thread that is not attached to the VM is attached for the call and
// detached after it; threads attached by someone else stay attached.
class JniHost : public Host {
  public:
    explicit JniHost(JavaVM* vm) : vm_(vm) {}

    // A missing class or method gives found=false; an exception thrown by the Java method is
    // cleared and gives found=true, value=false. No exception is left pending, and a caller's
    // already pending exception is left alone (nothing is called then, found=false).
    HostResult callStatic(const std::string& classPath, const std::string& method,
                          const std::string& signature,
                          const std::optional<std::string>& arg) override;

  private:
    JavaVM* vm_;
};

// Binds `fn` as the native method `name` with `signature` of the class at `classPath`.
// False when the VM, class or method is missing; no exception is left pending.
bool registerNative(JavaVM* vm, const std::string& classPath, const std::string& name,
                    const std::string& signature, void* fn);

// UTF-8 to UTF-16; each ill-formed sequence (its maximal invalid part) becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);

// UTF-16 to the JVM's modified UTF-8: NUL as C0 80, each surrogate encoded on its own.
std::string toModifiedUtf8(std::u16string_view utf16);

}  // namespace engine
