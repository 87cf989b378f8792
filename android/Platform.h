#pragma once

#include <jni.h>

#include <memory>
#include <string>

#include "engine/platform/Audio.h"

// What an NDK build does on its own platform and the desktop's copy of the library does
// without one.
namespace platform {

// One line to the system's log.
void log(const std::string& text);

// Makes the packaged assets of `assetManager` (an android.content.res.AssetManager) the
// game's resources: each is copied on first use into a folder below `writable`, returned as
// the resource root. "", logged, where that cannot be done.
std::string useAssetManager(JNIEnv* env, jobject assetManager, const std::string& writable);

// The audio that plays the game's sounds; null where none does.
std::unique_ptr<engine::AudioEngine> makeAudio();

}  // namespace platform
