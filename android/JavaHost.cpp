/*
 * Asks the Java side first, then primes the base recorder with that outcome before repeating the
 * call there, so the log entry matches the result the caller gets.
 */
#include "android/JavaHost.h"

engine::HostResult JavaHost::callStatic(const std::string& classPath, const std::string& method,
                                        const std::string& signature,
                                        const std::optional<std::string>& arg) {
    const engine::HostResult result = jni_.callStatic(classPath, method, signature, arg);
    // The log records what Java answered.
    setMissing(classPath, method, !result.found);
    setAnswer(classPath, method, result.value);
    RecordingHost::callStatic(classPath, method, signature, arg);
    return result;
}
