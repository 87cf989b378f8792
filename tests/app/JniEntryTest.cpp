// The native method the Java host calls for the hardware back key, called from a real JVM.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/BridgeClass.h"
#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "driver/GameDriver.h"
#include "engine/runtime/Director.h"

// Defined in app/JniEntry.cpp under the JNI name that the build derives from the host class.
extern "C" JNIEXPORT void JNICALL VELMORA_JNI_KEY_BACK(JNIEnv*, jclass);

// Refers to the entry point so that the linker keeps its object; the JVM finds it by name.
void (*volatile keptJniEntry)(JNIEnv*, jclass) = &VELMORA_JNI_KEY_BACK;

// This program stands in for the game's native library: with this entry point it counts as
// the library "velmora" linked into the process, so System.loadLibrary("velmora") makes the
// JVM look up native methods among the program's exported symbols.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad_velmora(JavaVM*, void*) {
    return JNI_VERSION_1_8;
}

// The JVM keeps its own allocations until the process ends; leak checking skips them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjvm.so\n";
}

namespace {

// The process end the host's back key asks for, reporting first whether the main loop ended.
void reportAndExit(int status) {
    std::fputs(engine::director().hasEnded() ? "main loop ended\n" : "main loop still running\n",
               stderr);
    std::fflush(stderr);
    std::exit(status);
}

bool failed(JNIEnv* env, const char* what) {
    if (!env->ExceptionCheck()) {
        return false;
    }
    env->ExceptionDescribe();
    env->ExceptionClear();
    std::fprintf(stderr, "%s failed\n", what);
    return true;
}

// In the child: boots the game to the title screen, starts a JVM with the host classes and
// has the Java activity press the back key. Returns only if the native call came back.
void pressBackKeyInJava() {
    GameDriver driver;
    driver.wait(2.1);
    setProcessTerminator(reportAndExit);

    // The host classes go on the boot class path: natives of boot classes are looked up in
    // the libraries loaded without a caller, which is what loadLibrary from JNI is.
    std::string classPath = std::string("-Xbootclasspath/a:") + VELMORA_JAVA_CLASSES_DIR;
    std::vector<JavaVMOption> options;
    options.push_back({classPath.data(), nullptr});
    options.push_back({const_cast<char*>("-Xrs"), nullptr});
    options.push_back({const_cast<char*>("-Xcheck:jni"), nullptr});
    options.push_back({const_cast<char*>("-Xmx64m"), nullptr});
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    void* envSlot = nullptr;
    if (JNI_CreateJavaVM(&vm, &envSlot, &args) != JNI_OK) {
        std::fputs("could not start a JVM\n", stderr);
        return;
    }
    auto* env = static_cast<JNIEnv*>(envSlot);

    jclass system = env->FindClass("java/lang/System");
    jmethodID loadLibrary = env->GetStaticMethodID(system, "loadLibrary", "(Ljava/lang/String;)V");
    env->CallStaticVoidMethod(system, loadLibrary, env->NewStringUTF("velmora"));
    if (failed(env, "loadLibrary")) {
        return;
    }
    jclass activity = env->FindClass(AppActivityClassName);
    if (failed(env, "FindClass") || activity == nullptr) {
        return;
    }
    // What the activity does on the hardware back key: it calls the native callBackOnKeyBack.
    jmethodID backKey = env->GetStaticMethodID(activity, "backKey", "()V");
    if (failed(env, "GetStaticMethodID") || backKey == nullptr) {
        return;
    }
    env->CallStaticVoidMethod(activity, backKey);
    failed(env, "AppActivity.backKey");
    std::fputs("callBackOnKeyBack returned\n", stderr);
}

}  // namespace

TEST(JniEntryTest, BackKeyFromTheJavaHostEndsTheMainLoopAndTheProcessWithStatusZero) {
    // A fresh process for the child (the JVM cannot be started twice in one process).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(pressBackKeyInJava(), testing::ExitedWithCode(0), "main loop ended");
}

// In this process the driver's terminator only records the end.
TEST(JniEntryTest, BackKeyEndsTheGameFromAnyScreenInTheDriver) {
    for (int level : {-1, 0, 20}) {
        SCOPED_TRACE(testing::Message() << "screen of level " << level);
        GameDriver driver;
        if (level >= 0) {
            driver.wait(2.1);
            LoadingScreen::goTo(level, false);
            driver.wait(2.1);
        }
        EXPECT_EQ(driver.screenName(), level < 0    ? "LoadingScreen"
                                       : level == 0 ? "MainScreen"
                                                    : "LevelScreen");
        ASSERT_FALSE(driver.ended());
        driver.hostBack();
        EXPECT_TRUE(driver.ended());
        EXPECT_TRUE(engine::director().hasEnded());
        const double stopped = driver.time();
        driver.wait(1.0);
        EXPECT_EQ(driver.time(), stopped);
    }
}
