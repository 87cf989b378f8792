// The native methods of VelmoraLib, the class an Android app loads the game through.
//
// One thread: the app calls every method on its GL thread and nowhere else (its Java glue
// queues the UI thread's input onto it), so nothing here locks. Each method refuses, with a
// line to the log, a call the game's state does not allow; a caller's bad arguments raise
// IllegalArgumentException; no C++ exception reaches the JVM.
#include <jni.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "android/HostedGame.h"
#include "android/Platform.h"
#include "engine/platform/JniHost.h"

// The exported names' common part: "Java_", the class path with '/' as '_'.
#ifndef VELMORA_JNI_LIB
#define VELMORA_JNI_LIB Java_org_velmora_game_VelmoraLib
#endif
#define VELMORA_JOIN(a, b) a##_##b
#define VELMORA_NAME(a, b) VELMORA_JOIN(a, b)
#define VELMORA_ENTRY(method) VELMORA_NAME(VELMORA_JNI_LIB, method)

namespace {

std::unique_ptr<HostedGame> game;

std::string utf8(JNIEnv* env, jstring text) {
    if (text == nullptr) {
        return {};
    }
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (chars == nullptr) {
        return {};
    }
    std::string out(chars);
    env->ReleaseStringUTFChars(text, chars);
    return out;
}

void raise(JNIEnv* env, const char* exceptionClass, const std::string& message) {
    if (env->ExceptionCheck()) {
        return;
    }
    if (jclass type = env->FindClass(exceptionClass)) {
        env->ThrowNew(type, message.c_str());
    }
}

// Runs `body` with the game, if there is one; turns C++ exceptions into Java ones.
template <class Body>
void withGame(JNIEnv* env, const char* method, Body body) {
    if (!game) {
        platform::log(std::string(method) + " before init (or after destroy): ignored");
        return;
    }
    try {
        body(*game);
    } catch (const std::exception& e) {
        raise(env, "java/lang/IllegalStateException", std::string(method) + ": " + e.what());
    }
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL VELMORA_ENTRY(init)(JNIEnv* env, jclass, jobject assetManager,
                                           jstring assetsPath, jstring writablePath) {
    if (game) {
        platform::log("init while the game runs: ignored");
        return;
    }
    JavaVM* vm = nullptr;
    if (env->GetJavaVM(&vm) != JNI_OK) {
        raise(env, "java/lang/IllegalStateException", "init: no Java VM");
        return;
    }
    HostedGame::Setup setup;
    setup.assets = utf8(env, assetsPath);
    setup.writable = utf8(env, writablePath);
    if (assetManager != nullptr) {
        std::string root = platform::useAssetManager(env, assetManager, setup.writable);
        if (!root.empty()) {
            setup.assets = std::move(root);
        }
    }
    setup.makeHost = [vm] { return std::make_unique<engine::JniHost>(vm); };
    setup.makeAudio = [] { return platform::makeAudio(); };
    setup.log = [](const std::string& text) { platform::log(text); };
    game = std::make_unique<HostedGame>(std::move(setup));
}

JNIEXPORT void JNICALL VELMORA_ENTRY(surfaceCreated)(JNIEnv* env, jclass) {
    withGame(env, "surfaceCreated", [](HostedGame& g) { g.surfaceCreated(); });
}

JNIEXPORT void JNICALL VELMORA_ENTRY(surfaceChanged)(JNIEnv* env, jclass, jint width, jint height) {
    withGame(env, "surfaceChanged", [=](HostedGame& g) { g.surfaceChanged(width, height); });
}

JNIEXPORT void JNICALL VELMORA_ENTRY(drawFrame)(JNIEnv* env, jclass, jlong nanoTime) {
    withGame(env, "drawFrame", [=](HostedGame& g) { g.drawFrame(nanoTime); });
}

JNIEXPORT void JNICALL VELMORA_ENTRY(touches)(JNIEnv* env, jclass, jint phase, jintArray ids,
                                              jfloatArray xs, jfloatArray ys) {
    if (ids == nullptr || xs == nullptr || ys == nullptr) {
        raise(env, "java/lang/IllegalArgumentException", "touches: null array");
        return;
    }
    const jsize n = env->GetArrayLength(ids);
    if (env->GetArrayLength(xs) != n || env->GetArrayLength(ys) != n) {
        raise(env, "java/lang/IllegalArgumentException",
              "touches: ids, xs and ys must have one entry per pointer");
        return;
    }
    std::vector<jint> id(static_cast<std::size_t>(n));
    std::vector<jfloat> x(id.size());
    std::vector<jfloat> y(id.size());
    env->GetIntArrayRegion(ids, 0, n, id.data());
    env->GetFloatArrayRegion(xs, 0, n, x.data());
    env->GetFloatArrayRegion(ys, 0, n, y.data());
    std::vector<HostedGame::Pointer> pointers(id.size());
    for (std::size_t i = 0; i < pointers.size(); ++i) {
        pointers[i] = {id[i], x[i], y[i]};
    }
    withGame(env, "touches", [&](HostedGame& g) { g.touches(phase, pointers); });
}

JNIEXPORT void JNICALL VELMORA_ENTRY(keyBack)(JNIEnv* env, jclass) {
    withGame(env, "keyBack", [](HostedGame& g) { g.keyBack(); });
}

JNIEXPORT void JNICALL VELMORA_ENTRY(pause)(JNIEnv* env, jclass) {
    withGame(env, "pause", [](HostedGame& g) { g.pause(); });
}

JNIEXPORT void JNICALL VELMORA_ENTRY(resume)(JNIEnv* env, jclass) {
    withGame(env, "resume", [](HostedGame& g) { g.resume(); });
}

JNIEXPORT void JNICALL VELMORA_ENTRY(destroy)(JNIEnv*, jclass) {
    game.reset();
}

JNIEXPORT jstring JNICALL VELMORA_ENTRY(dump)(JNIEnv* env, jclass) {
    std::optional<std::string> text;
    withGame(env, "dump", [&](HostedGame& g) { text = g.dump(); });
    if (!text) {
        return nullptr;
    }
    const std::u16string utf16 = engine::utf8ToUtf16(*text);
    return env->NewString(reinterpret_cast<const jchar*>(utf16.data()),
                          static_cast<jsize>(utf16.size()));
}

}  // extern "C"
