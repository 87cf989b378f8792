// The library loaded by a desktop JVM: logs to standard error, reads assets from folders and
// plays no sound.
#include <iostream>

#include "android/Platform.h"

namespace platform {

void log(const std::string& text) {
    std::cerr << "velmora: " << text << std::endl;
}

std::string useAssetManager(JNIEnv*, jobject, const std::string&) {
    log("an asset manager needs the Android build of the library; using the assets folder");
    return {};
}

std::unique_ptr<engine::AudioEngine> makeAudio() {
    return nullptr;
}

}  // namespace platform
