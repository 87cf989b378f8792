/*
 * Makes static Java calls and registers native methods through JNI, from whatever thread the
 * caller is on. Both entry points follow the same path: get a JNIEnv through ThreadEnv, find the
 * class, do the work, and clear any exception their own JNI calls raised. Text crosses in two
 * forms: names as modified UTF-8, string arguments as UTF-16. Local references are declared after
 * the ThreadEnv so that they are released before the thread is detached.
 */
#include "engine/platform/JniHost.h"

#include <limits>

#include "engine/core/Utf8.h"

namespace engine {

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (char32_t cp : decodeUtf8(utf8)) {
        // Code points above the 16-bit range become a surrogate pair. U+1F600 less 0x10000 is
        // 0xF600; its upper bits give 0xD83D and its low ten bits 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Encodes each UTF-16 unit on its own, as modified UTF-8 requires. The halves of a surrogate pair
// therefore take three bytes each: 0xD83D 0xDE00 becomes ED A0 BD ED B8 80, not the four bytes of
// standard UTF-8.
std::string toModifiedUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (const char16_t unit : utf16) {
        // Zero is kept out of the one-byte case and falls to the next, which writes it as C0 80,
        // so the result holds no zero byte.
        if (unit != 0 && unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else if (unit < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
            out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    return out;
}

namespace {

// The JNIEnv of the calling thread, attaching it for the scope when it is not attached yet.
class ThreadEnv {
  public:
    explicit ThreadEnv(JavaVM* vm) : vm_(vm) {
        if (vm_ == nullptr) {
            return;
        }
        void* raw = nullptr;
        const jint status = vm_->GetEnv(&raw, JNI_VERSION_1_6);
        // The thread was attached already, so attached_ stays false and the destructor leaves it
        // attached for its owner.
        if (status == JNI_OK) {
            env_ = static_cast<JNIEnv*>(raw);
        } else if (status == JNI_EDETACHED) {
            // A writable array, since some jni.h headers declare the name field as a plain char*.
            char name[] = "velmora-host";
            JavaVMAttachArgs args{JNI_VERSION_1_6, name, nullptr};
            JNIEnv* env = nullptr;
            // Android's jni.h takes the JNIEnv** itself, the others a void**.
#ifdef __ANDROID__
            const jint attached = vm_->AttachCurrentThread(&env, &args);
#else
            const jint attached = vm_->AttachCurrentThread(reinterpret_cast<void**>(&env), &args);
#endif
            if (attached == JNI_OK) {
                env_ = env;
                attached_ = true;
            }
        }
    }
    ~ThreadEnv() {
        if (attached_) {
            vm_->DetachCurrentThread();
        }
    }
    ThreadEnv(const ThreadEnv&) = delete;
    ThreadEnv& operator=(const ThreadEnv&) = delete;

    JNIEnv* get() const {
        return env_;
    }

  private:
    JavaVM* vm_;
    JNIEnv* env_ = nullptr;
    bool attached_ = false;
};

// A local reference released at the end of the scope.
template <typename T>
class LocalRef {
  public:
    LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
    // Needs env_ still valid for this thread, so a LocalRef must not outlive the ThreadEnv its env
    // came from. A null reference is skipped.
    ~LocalRef() {
        if (ref_ != nullptr) {
            env_->DeleteLocalRef(ref_);
        }
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;

    T get() const { return ref_; }

  private:
    JNIEnv* env_;
    T ref_;
};

// Clears a pending exception; true when there was one.
bool clearException(JNIEnv* env) {
    if (!env->ExceptionCheck()) {
        return false;
    }
    env->ExceptionClear();
    return true;
}

// Names go to the JVM as modified UTF-8, so an embedded NUL cannot cut a name short.
std::string jvmName(const std::string& name) {
    return toModifiedUtf8(utf8ToUtf16(name));
}

// A new Java string of the UTF-8 text, or null (with any exception cleared) on failure.
jstring newJavaString(JNIEnv* env, const std::string& utf8) {
    // Goes through UTF-16 and NewString because NewStringUTF expects modified UTF-8, which differs
    // from plain UTF-8 for NUL and for characters beyond U+FFFF.
    const std::u16string utf16 = utf8ToUtf16(utf8);
    // NewString takes its length as a jsize; a longer text would overflow the cast below.
    if (utf16.size() > static_cast<std::size_t>(std::numeric_limits<jsize>::max())) {
        return nullptr;
    }
    static_assert(sizeof(jchar) == sizeof(char16_t));
    const jstring text = env->NewString(reinterpret_cast<const jchar*>(utf16.data()),
                                        static_cast<jsize>(utf16.size()));
    if (text == nullptr) {
        clearException(env);
    }
    return text;
}

}  // namespace

HostResult JniHost::callStatic(const std::string& classPath, const std::string& method,
                               const std::string& signature,
                               const std::optional<std::string>& arg) {
    HostResult result;
    if (!isCallable(signature, arg)) {
        return result;
    }
    const ThreadEnv threadEnv(vm_);
    JNIEnv* env = threadEnv.get();
    // Most JNI functions must not be called with an exception pending. One that was there
    // beforehand belongs to the caller, so it is left in place and the call is reported as not
    // found.
    if (env == nullptr || env->ExceptionCheck()) {
        return result;
    }

    const LocalRef<jclass> cls(env, env->FindClass(jvmName(classPath).c_str()));
    // A failed lookup leaves a Java exception pending; uncleared, it would break later JNI calls
    // or surface in the Java caller.
    if (cls.get() == nullptr) {
        clearException(env);
        return result;
    }
    // The signature needs no conversion: isCallable() has limited it to four ASCII strings.
    const jmethodID id =
        env->GetStaticMethodID(cls.get(), jvmName(method).c_str(), signature.c_str());
    if (id == nullptr) {
        clearException(env);
        return result;
    }

    const HostSignature kind = classifySignature(signature);
    // Dereferencing arg is valid because isCallable() accepted the call, so a signature that takes
    // a string comes with one.
    const LocalRef<jstring> text(env, takesString(kind) ? newJavaString(env, *arg) : nullptr);
    if (takesString(kind) && text.get() == nullptr) {
        return result;
    }

    // Set before the call, so a method that throws still counts as found, with value false.
    result.found = true;
    switch (kind) {
        case HostSignature::Void:
            env->CallStaticVoidMethod(cls.get(), id);
            break;
        case HostSignature::StringVoid:
            env->CallStaticVoidMethod(cls.get(), id, text.get());
            break;
        case HostSignature::Bool:
            result.value = env->CallStaticBooleanMethod(cls.get(), id) == JNI_TRUE;
            break;
        case HostSignature::StringBool:
            result.value = env->CallStaticBooleanMethod(cls.get(), id, text.get()) == JNI_TRUE;
            break;
        case HostSignature::Unsupported:
            break;
    }
    // The value returned by a call that threw means nothing, so it is reset.
    if (clearException(env)) {
        result.value = false;
    }
    return result;
}

// Binds fn to a native method that the Java class declares. Returns false for a null fn, no usable
// environment, an unknown class, or a failed registration.
bool registerNative(JavaVM* vm, const std::string& classPath, const std::string& name,
                    const std::string& signature, void* fn) {
    if (fn == nullptr) {
        return false;
    }
    const ThreadEnv threadEnv(vm);
    JNIEnv* env = threadEnv.get();
    if (env == nullptr || env->ExceptionCheck()) {
        return false;
    }
    const LocalRef<jclass> cls(env, env->FindClass(jvmName(classPath).c_str()));
    if (cls.get() == nullptr) {
        clearException(env);
        return false;
    }
    // Named strings, not temporaries, because the JNINativeMethod only points at their characters
    // and they must last through RegisterNatives.
    std::string methodName = jvmName(name);
    std::string methodSignature = jvmName(signature);
    const JNINativeMethod native{methodName.data(), methodSignature.data(), fn};
    const bool ok = env->RegisterNatives(cls.get(), &native, 1) == JNI_OK;
    // clearException() stands first so that it runs even when registration failed; with ok first,
    // the short circuit would leave the exception pending.
    return !clearException(env) && ok;
}

}  // namespace engine
