// The NDK build's platform: the system log, the APK's assets through the asset manager, and
// sound through OpenSL ES.
#include <android/asset_manager.h>
#include <android/asset_manager_jni.h>
#include <android/log.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "android/Platform.h"
#include "android/ndk/SlesAudio.h"
#include "engine/platform/Files.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

jobject managerObject = nullptr;  // a global reference: the native manager lives as long
AAssetManager* manager = nullptr;
std::string mirrorRoot;

// Copies the asset `name` into the mirror (whole, or not at all); its path, or "".
std::string mirror(const std::string& name) {
    if (manager == nullptr) {
        return {};
    }
    AAsset* asset = AAssetManager_open(manager, name.c_str(), AASSET_MODE_STREAMING);
    if (asset == nullptr) {
        return {};
    }
    const fs::path path = fs::path(mirrorRoot) / name;
    const fs::path part = path.string() + ".part";
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    bool ok = false;
    if (std::FILE* out = std::fopen(part.c_str(), "wb")) {
        char buffer[64 * 1024];
        int n = 0;
        ok = true;
        while ((n = AAsset_read(asset, buffer, sizeof buffer)) > 0) {
            ok = ok && std::fwrite(buffer, 1, static_cast<std::size_t>(n), out) ==
                           static_cast<std::size_t>(n);
        }
        ok = ok && n == 0;
        ok = std::fclose(out) == 0 && ok;
    }
    AAsset_close(asset);
    if (ok) {
        fs::rename(part, path, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(part, ec);
        log("asset " + name + " could not be copied to " + path.string());
        return {};
    }
    return path.string();
}

}  // namespace

void log(const std::string& text) {
    __android_log_write(ANDROID_LOG_INFO, "velmora", text.c_str());
}

std::string useAssetManager(JNIEnv* env, jobject assetManager, const std::string& writable) {
    if (managerObject != nullptr) {
        env->DeleteGlobalRef(managerObject);
        managerObject = nullptr;
    }
    manager = AAssetManager_fromJava(env, assetManager);
    if (manager == nullptr || writable.empty()) {
        manager = nullptr;
        log("no asset manager (or no writable folder): assets from the assets folder");
        return {};
    }
    managerObject = env->NewGlobalRef(assetManager);
    // Emptied at every start, so that an updated APK's assets are the ones used.
    mirrorRoot = (fs::path(writable) / "assets-mirror").string() + "/";
    std::error_code ec;
    fs::remove_all(mirrorRoot, ec);
    fs::create_directories(mirrorRoot, ec);
    engine::files().setFallback(mirror);
    return mirrorRoot;
}

std::unique_ptr<engine::AudioEngine> makeAudio() {
    return std::make_unique<SlesAudio>();
}

}  // namespace platform
