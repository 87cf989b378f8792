/*
 * Drives JniHost and registerNative against a real JVM started inside the test program. A test
 * calls a static Java method through the host, then fetches what the Java side logged with drain()
 * and compares it with the expected calls. The JVM, the Java log and the connectivity setting
 * outlive a single test, so the fixture empties the log and sets the connection to true before
 * each one. Many checks also look for a pending Java exception, because one left behind would
 * disturb the next JNI call.
 */
#include "engine/platform/JniHost.h"

#include <gtest/gtest.h>
#include <jni.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The JVM keeps its own allocations until the process ends; leak checking skips them.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this hook by its unmangled name, hence the C linkage and the place
    // outside the namespace.
    return "leak:libjvm.so\n";
}

namespace engine {
namespace {

// Both class names must be in the slash form that FindClass takes, such as java/lang/String; the
// dotted form is one of the failing cases below.
const std::string kActivity = VELMORA_APP_ACTIVITY_CLASS;
const std::string kConnectivity = VELMORA_CONNECTIVITY_CLASS;
const std::string kString = "(Ljava/lang/String;)V";

// One JVM for the whole test program: a process cannot create a second one.
JavaVM* testVm() {
    // Initialised once, even if several threads arrive together. A failed start is kept as null
    // and not retried, which SetUp reports. The thread that gets here first becomes attached to
    // the JVM by creating it.
    static JavaVM* vm = [] {
        std::string classPath = std::string("-Djava.class.path=") + VELMORA_JAVA_CLASSES_DIR;
        std::vector<JavaVMOption> options;
        // The option points into classPath, so that string must stay alive and unchanged until
        // JNI_CreateJavaVM has returned.
        options.push_back({classPath.data(), nullptr});
        // -Xrs leaves SIGINT, SIGTERM and friends to the test runner; -Xcheck:jni reports
        // JNI misuse (a missed exception check, a bad reference).
        options.push_back({const_cast<char*>("-Xrs"), nullptr});
        options.push_back({const_cast<char*>("-Xcheck:jni"), nullptr});
        options.push_back({const_cast<char*>("-Xmx64m"), nullptr});
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = static_cast<jint>(options.size());
        args.options = options.data();
        // An option this JVM does not know makes the start fail instead of being dropped silently.
        args.ignoreUnrecognized = JNI_FALSE;
        JavaVM* created = nullptr;
        void* env = nullptr;
        if (JNI_CreateJavaVM(&created, &env, &args) != JNI_OK) {
            return static_cast<JavaVM*>(nullptr);
        }
        return created;
    }();
    return vm;
}

// Returns null on a thread that is not attached, and does not attach it. Needs a running JVM, so
// SetUp checks testVm() first.
JNIEnv* currentEnv() {
    void* env = nullptr;
    return testVm()->GetEnv(&env, JNI_VERSION_1_6) == JNI_OK ? static_cast<JNIEnv*>(env) : nullptr;
}

std::u16string javaString(JNIEnv* env, jstring text) {
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    // The length is passed explicitly, counted in UTF-16 units. GetStringChars need not end its
    // buffer with a NUL, and a NUL inside the text must be kept. A character outside the basic
    // plane, such as an emoji, counts as two units.
    std::u16string out(reinterpret_cast<const char16_t*>(chars), static_cast<std::size_t>(length));
    // Comes after the copy, since chars is no longer valid once released.
    env->ReleaseStringChars(text, chars);
    return out;
}

struct JavaCall {
    std::u16string name;
    // No value stands for a Java null, which is different from an empty string.
    std::optional<std::u16string> arg;
    bool operator==(const JavaCall&) const = default;
};

std::ostream& operator<<(std::ostream& os, const JavaCall& call) {
    const auto narrow = [](const std::u16string& s) {
        std::string out;
        for (const char16_t c : s) {
            out += c < 0x80 ? std::string(1, static_cast<char>(c)) : "\\u" + std::to_string(c);
        }
        return out;
    };
    os << narrow(call.name);
    if (call.arg) {
        os << "(" << narrow(*call.arg) << ")";
    }
    return os;
}

class HostJni : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so tests can use env_
        // without checking it again.
        ASSERT_NE(testVm(), nullptr) << "could not start a JVM";
        env_ = currentEnv();
        ASSERT_NE(env_, nullptr);
        // Throws away calls logged by an earlier test, which would otherwise show up in this
        // test's comparison.
        drain();
        setConnected(true);
    }

    // What the Java host recorded since the last drain, in order.
    std::vector<JavaCall> drain() {
        std::vector<JavaCall> out;
        jclass cls = env_->FindClass(kActivity.c_str());
        EXPECT_NE(cls, nullptr);
        if (cls == nullptr) {
            // A failed FindClass leaves an exception pending, and few JNI functions may be called
            // until it is cleared.
            env_->ExceptionClear();
            return out;
        }
        const jmethodID id = env_->GetStaticMethodID(cls, "drain", "()[Ljava/lang/String;");
        auto pairs = static_cast<jobjectArray>(env_->CallStaticObjectMethod(cls, id));
        EXPECT_FALSE(env_->ExceptionCheck());
        env_->ExceptionClear();
        if (pairs == nullptr) {
            env_->DeleteLocalRef(cls);
            return out;
        }
        const jsize n = env_->GetArrayLength(pairs);
        // The array is flat, with names at even positions and arguments after them: four elements
        // give two calls, at i = 0 and i = 2. The bound i + 1 < n keeps an odd last element from
        // being read as half a pair.
        for (jsize i = 0; i + 1 < n; i += 2) {
            auto name = static_cast<jstring>(env_->GetObjectArrayElement(pairs, i));
            auto arg = static_cast<jstring>(env_->GetObjectArrayElement(pairs, i + 1));
            JavaCall call{javaString(env_, name), std::nullopt};
            if (arg != nullptr) {
                call.arg = javaString(env_, arg);
                env_->DeleteLocalRef(arg);
            }
            // This thread entered the JVM from native code, so no return to Java frees its local
            // references. They are deleted inside the loop to keep a long log from piling them up.
            env_->DeleteLocalRef(name);
            out.push_back(std::move(call));
        }
        env_->DeleteLocalRef(pairs);
        env_->DeleteLocalRef(cls);
        return out;
    }

    // Changes a static setting on the Java side, which stays until the next call. The ASSERTs
    // leave only this helper, so the test that called it goes on.
    void setConnected(bool value) {
        jclass cls = env_->FindClass(kConnectivity.c_str());
        ASSERT_NE(cls, nullptr);
        const jmethodID id = env_->GetStaticMethodID(cls, "setConnected", "(Z)V");
        ASSERT_NE(id, nullptr);
        env_->CallStaticVoidMethod(cls, id, value ? JNI_TRUE : JNI_FALSE);
        EXPECT_FALSE(env_->ExceptionCheck());
        env_->ExceptionClear();
        env_->DeleteLocalRef(cls);
    }

    HostResult call(const std::string& method, const std::string& signature = "()V",
                    const std::optional<std::string>& arg = std::nullopt) {
        return host_.callStatic(kActivity, method, signature, arg);
    }

    // Valid only on the thread that ran SetUp; a worker thread has to ask the JVM for its own.
    JNIEnv* env_ = nullptr;
    // Built before SetUp runs, so this is where the first test starts the JVM. If that failed, the
    // host holds null until SetUp reports it.
    JniHost host_{testVm()};
};

TEST_F(HostJni, CallsEveryActivityMethod) {
    struct Case {
        std::string method;
        std::string signature;
        std::optional<std::string> arg;
        std::u16string javaArg;
    };
    const std::vector<Case> cases = {
        {"showBannerAd", "()V", std::nullopt, u""},
        {"hideBannerAd", "()V", std::nullopt, u""},
        {"ShowFullScreenAd", "()V", std::nullopt, u""},
        {"requestFullScreenAd", "()V", std::nullopt, u""},
        {"shareImage", kString, "imageNameToSave.png", u"imageNameToSave.png"},
        {"saveToGallery", kString, "/data/pictures/shot 1.png", u"/data/pictures/shot 1.png"},
        {"moreApps", "()V", std::nullopt, u""},
        {"rateUs", "()V", std::nullopt, u""},
        {"exitGamePopup", "()V", std::nullopt, u""},
        {"exitGameAdPopup", "()V", std::nullopt, u""},
    };
    std::vector<JavaCall> expected;
    for (const Case& c : cases) {
        // Void methods have no answer, so value must stay false while found tells that the call
        // went through.
        const HostResult result = call(c.method, c.signature, c.arg);
        EXPECT_TRUE(result.found) << c.method;
        EXPECT_FALSE(result.value) << c.method;
        // Widening char by char is enough because the method names are plain ASCII.
        expected.push_back({std::u16string(c.method.begin(), c.method.end()),
                            c.arg ? std::optional<std::u16string>(c.javaArg) : std::nullopt});
    }
    EXPECT_EQ(drain(), expected);
}

TEST_F(HostJni, StringArgumentsArriveAsUnicode) {
    // The number of replacement characters matters. F0 9F 98 is a valid start of a sequence and
    // becomes one U+FFFD as a whole. ED may not be followed by A0, nor may C0 start a sequence, so
    // there each byte is replaced by itself, giving three and two. The literal with FF is split in
    // two because the hex escape would otherwise take in the b.
    const std::vector<std::pair<std::string, std::u16string>> cases = {
        {"Привет … ’ 😀", u"Привет … ’ 😀"},
        {"", u""},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},  // NUL kept, not an end
        {"\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF", u"\U00010000 \U0010FFFF"},
        // Ill-formed UTF-8 becomes U+FFFD rather than garbage or a JVM abort.
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\xF0\x9F\x98", u"\uFFFD"},              // truncated 4-byte sequence
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
    };
    std::vector<JavaCall> expected;
    for (const auto& [utf8, utf16] : cases) {
        EXPECT_TRUE(call("shareImage", kString, utf8).found);
        expected.push_back({u"shareImage", utf16});
    }
    EXPECT_EQ(drain(), expected);
}

TEST_F(HostJni, Utf8DecodingMatchesJava) {
    // The same text decoded by the JVM itself (String(byte[], UTF_8)) as a cross-check.
    const std::string text = "Привет … ’ 😀 x\xE2\x82 \xF8\x80 \xF4\x90\x80\x80 end";
    jbyteArray bytes = env_->NewByteArray(static_cast<jsize>(text.size()));
    env_->SetByteArrayRegion(bytes, 0, static_cast<jsize>(text.size()),
                             reinterpret_cast<const jbyte*>(text.data()));
    jclass stringClass = env_->FindClass("java/lang/String");
    jclass charsets = env_->FindClass("java/nio/charset/StandardCharsets");
    jobject utf8 = env_->GetStaticObjectField(
        charsets, env_->GetStaticFieldID(charsets, "UTF_8", "Ljava/nio/charset/Charset;"));
    auto decoded = static_cast<jstring>(env_->NewObject(
        stringClass, env_->GetMethodID(stringClass, "<init>", "([BLjava/nio/charset/Charset;)V"),
        bytes, utf8));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(utf8ToUtf16(text), javaString(env_, decoded));
    // The casts give the list one element type, which the loop needs.
    for (jobject ref : {static_cast<jobject>(bytes), static_cast<jobject>(stringClass),
                        static_cast<jobject>(charsets), utf8, static_cast<jobject>(decoded)}) {
        env_->DeleteLocalRef(ref);
    }
}

TEST_F(HostJni, ConnectivityAndBoolAnswers) {
    // The answer goes both ways and back, so a host that returned a constant or remembered its
    // first answer would fail.
    for (const bool online : {true, false, true}) {
        setConnected(online);
        const HostResult result =
            host_.callStatic(kConnectivity, "isConnectedToInternet", "()Z", std::nullopt);
        EXPECT_TRUE(result.found);
        EXPECT_EQ(result.value, online);
    }
    EXPECT_TRUE(call("isNamed", "(Ljava/lang/String;)Z", "velmora").value);
    EXPECT_FALSE(call("isNamed", "(Ljava/lang/String;)Z", "other").value);
    // An answer of false must stay distinct from a method that was not found.
    EXPECT_TRUE(call("isNamed", "(Ljava/lang/String;)Z", "other").found);
}

TEST_F(HostJni, MissingClassOrMethodIsNotFoundAndLeavesNoException) {
    struct Case {
        std::string classPath;
        std::string method;
        std::string signature;
        std::optional<std::string> arg;
    };
    const std::string nul("\0", 1);
    const std::vector<Case> cases = {
        {kActivity, "noSuchMethod", "()V", std::nullopt},
        {"org/velmora/game/NoSuchClass", "moreApps", "()V", std::nullopt},
        {kActivity, "moreApps", "()Z", std::nullopt},                       // wrong return type
        {kActivity, "shareImage", "()V", std::nullopt},                     // wrong parameters
        {kActivity, "moreApps", kString, "x"},                              // wrong parameters
        {"org.velmora.game.AppActivity", "moreApps", "()V", std::nullopt},  // dots
        {"", "moreApps", "()V", std::nullopt},
        {kActivity, "", "()V", std::nullopt},
        // A NUL must not cut the name short to one that exists.
        {kActivity + nul + "Other", "moreApps", "()V", std::nullopt},
        {kActivity, "moreApps" + nul + "Other", "()V", std::nullopt},
        // Not callable at all: nothing is looked up.
        {kActivity, "moreApps", "(I)V", std::nullopt},
        {kActivity, "moreApps", "()V", "unexpected"},
        {kActivity, "shareImage", kString, std::nullopt},
    };
    for (const Case& c : cases) {
        const HostResult result = host_.callStatic(c.classPath, c.method, c.signature, c.arg);
        EXPECT_FALSE(result.found) << c.classPath << "." << c.method << c.signature;
        EXPECT_FALSE(env_->ExceptionCheck()) << c.classPath << "." << c.method << c.signature;
        env_->ExceptionClear();
        // A good call after each bad one shows that the failure left the thread usable.
        EXPECT_TRUE(call("moreApps").found) << "after " << c.classPath << "." << c.method;
    }
    // Exactly one moreApps per case: the failing calls themselves must not have reached the Java
    // side, even those that name a real method with a wrong signature.
    EXPECT_EQ(drain(), std::vector<JavaCall>(cases.size(), JavaCall{u"moreApps", std::nullopt}));

    EXPECT_FALSE(JniHost(nullptr).callStatic(kActivity, "moreApps", "()V", std::nullopt).found);
    EXPECT_TRUE(drain().empty());
}

TEST_F(HostJni, ThrowingHostMethodIsClearedAndLaterCallsWork) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"throwingMethod", "()V"},
        {"throwingShare", kString},
        {"throwingCheck", "()Z"},
    };
    std::vector<JavaCall> expected;
    for (const auto& [method, signature] : cases) {
        const std::optional<std::string> arg =
            signature == kString ? std::optional<std::string>("x.png") : std::nullopt;
        const HostResult result = call(method, signature, arg);
        // The method existed and was entered, so found is true although it threw; the answer falls
        // back to false.
        EXPECT_TRUE(result.found) << method;
        EXPECT_FALSE(result.value) << method;
        EXPECT_FALSE(env_->ExceptionCheck()) << method;
        env_->ExceptionClear();
        EXPECT_TRUE(call("rateUs").found) << "after " << method;
        const std::u16string name(method.begin(), method.end());
        // The Java log is expected to hold the throwing call too, with its argument, followed by
        // the call that proves recovery.
        expected.push_back({name, arg ? std::optional<std::u16string>(u"x.png") : std::nullopt});
        expected.push_back({u"rateUs", std::nullopt});
    }
    EXPECT_EQ(drain(), expected);
}

TEST_F(HostJni, CallersPendingExceptionIsLeftAlone) {
    jclass error = env_->FindClass("java/lang/IllegalStateException");
    ASSERT_NE(error, nullptr);
    // JNI forbids most calls while an exception is pending. The host has to back out with found
    // false and leave the exception in place, since it belongs to the caller and clearing it would
    // hide an error.
    env_->ThrowNew(error, "pending before the call");
    EXPECT_FALSE(call("moreApps").found);
    EXPECT_TRUE(env_->ExceptionCheck());
    env_->ExceptionClear();
    env_->DeleteLocalRef(error);
    EXPECT_TRUE(drain().empty());
    EXPECT_TRUE(call("moreApps").found);
}

TEST_F(HostJni, StringArgumentIsReleased) {
    // The Java side keeps only a weak reference to the string it was given; if the host kept
    // its local reference, the string would stay reachable on this thread.
    ASSERT_TRUE(call("shareImage", kString, "released.png").found);
    const HostResult collected = call("lastArgumentCollected", "()Z");
    EXPECT_TRUE(collected.found);
    EXPECT_TRUE(collected.value);
}

TEST_F(HostJni, AttachesOnlyThreadsThatAreNotAttached) {
    // Reports on the thread that runs it, so the worker must call it itself.
    const auto envStatus = [] {
        void* env = nullptr;
        return testVm()->GetEnv(&env, JNI_VERSION_1_6);
    };
    for (const bool attachFirst : {false, true}) {
        std::atomic<bool> found{false};
        // JNI_ERR is neither of the expected results, so a worker that never stored a status would
        // be noticed.
        std::atomic<jint> before{JNI_ERR};
        std::atomic<jint> after{JNI_ERR};
        std::thread worker([&] {
            // In the first round the host has to attach the worker and detach it again. In the
            // second the thread is attached already and must be left so, because detaching it
            // would invalidate the JNIEnv its owner still uses.
            if (attachFirst) {
                void* env = nullptr;
                testVm()->AttachCurrentThread(&env, nullptr);
            }
            before = envStatus();
            found = host_.callStatic(kActivity, "moreApps", "()V", std::nullopt).found;
            after = envStatus();
            if (attachFirst) {
                // A thread that attached itself must detach before it ends.
                testVm()->DetachCurrentThread();
            }
        });
        // Joining first makes the results final before they are read here.
        worker.join();
        EXPECT_TRUE(found) << "attachFirst " << attachFirst;
        EXPECT_EQ(before, attachFirst ? JNI_OK : JNI_EDETACHED);
        EXPECT_EQ(after, before) << "the host detaches only threads it attached";
    }
    EXPECT_TRUE(call("rateUs").found);
    EXPECT_EQ(envStatus(), JNI_OK) << "the main thread stays attached";
    EXPECT_EQ(drain(), (std::vector<JavaCall>{{u"moreApps", std::nullopt},
                                              {u"moreApps", std::nullopt},
                                              {u"rateUs", std::nullopt}}));
}

// Shared by the whole process, as a native function bound to a Java class has no test object to
// write to.
std::atomic<int> backKeys{0};
// The second parameter is a jclass because the native method is static; an instance method would
// get a jobject there.
void JNICALL onBackKey(JNIEnv*, jclass) {
    ++backKeys;
}

TEST_F(HostJni, RegisterNativeBindsTheBackKey) {
    void* fn = reinterpret_cast<void*>(&onBackKey);
    struct Case {
        std::string classPath;
        std::string name;
        std::string signature;
    };
    const std::vector<Case> bad = {
        {"org/velmora/game/NoSuchClass", "callBackOnKeyBack", "()V"},
        {kActivity, "noSuchNative", "()V"},
        {kActivity, "callBackOnKeyBack", "(I)V"},
        {kActivity, "moreApps", "()V"},  // not a native method
    };
    // Unknown classes, unknown names, wrong signatures and methods that are not native all have to
    // fail with no exception left pending.
    for (const Case& c : bad) {
        EXPECT_FALSE(registerNative(testVm(), c.classPath, c.name, c.signature, fn))
            << c.classPath << "." << c.name << c.signature;
        EXPECT_FALSE(env_->ExceptionCheck()) << c.name;
        env_->ExceptionClear();
    }
    EXPECT_FALSE(registerNative(testVm(), kActivity, "callBackOnKeyBack", "()V", nullptr));
    EXPECT_FALSE(registerNative(nullptr, kActivity, "callBackOnKeyBack", "()V", fn));

    ASSERT_TRUE(registerNative(testVm(), kActivity, "callBackOnKeyBack", "()V", fn));
    // Compared as a difference, since the counter is not reset when the test is repeated in one
    // process.
    const int before = backKeys;
    // Goes from native code into Java, which then calls the bound native function on the same
    // thread, so the count is up to date when the call returns.
    EXPECT_TRUE(call("backKey").found);
    EXPECT_TRUE(call("backKey").found);
    EXPECT_EQ(backKeys - before, 2);
    drain();
}

}  // namespace
}  // namespace engine
