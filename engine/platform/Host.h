#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// What a static host call gave: whether the method was found and called, and for a "...Z"
// method the bool it returned (false for void methods and when the method threw).
struct HostResult {
    bool found = false;
    bool value = false;
};

// The JNI signatures a host call may use.
enum class HostSignature {
    Unsupported,
    Void,        // "()V"
    StringVoid,  // "(Ljava/lang/String;)V"
    Bool,        // "()Z"
    StringBool,  // "(Ljava/lang/String;)Z"
};

HostSignature classifySignature(const std::string& signature);
bool takesString(HostSignature kind);

// Whether a call with this signature and argument can be made: the signature is supported and
// an argument is given exactly when the signature takes a string.
bool isCallable(const std::string& signature, const std::optional<std::string>& arg);

// Static calls into the app's host (the Java side on a device).
class Host {
  public:
    virtual ~Host() = default;

    // Calls the static method `method` with JNI `signature` of the class at `classPath` (slashes,
    // e.g. "org/velmora/game/AppActivity"); `arg` is passed as a java.lang.String when present.
    // A call that is not callable (see isCallable) returns found=false without calling.
    virtual HostResult callStatic(const std::string& classPath, const std::string& method,
                                  const std::string& signature,
                                  const std::optional<std::string>& arg) = 0;
};

struct HostCall {
    std::string classPath;
    std::string method;
    std::string signature;
    std::optional<std::string> arg;
    double time = 0.0;
    bool found = false;
};

// Records every call attempt, found or not. Every method is found unless marked missing; a
// "...Z" method answers false unless told otherwise. Over another host (one that shows or does
// what is called), each found call is passed on to it; the answers stay the recording's. Not
// thread-safe: one thread drives it.
class RecordingHost : public Host {
  public:
    explicit RecordingHost(std::unique_ptr<Host> inner = nullptr) : inner_(std::move(inner)) {}

    HostResult callStatic(const std::string& classPath, const std::string& method,
                          const std::string& signature,
                          const std::optional<std::string>& arg) override;

    // Where each call's time comes from (0 when unset).
    void setTimeSource(std::function<double()> now) { now_ = std::move(now); }

    // Puts what the platform layer reports beside the calls into the log, as an entry of no
    // class and no signature: `event` as its method, `detail` as its argument.
    void note(const std::string& event, const std::string& detail);

    const std::vector<HostCall>& calls() const { return calls_; }
    void clear() { calls_.clear(); }

    // Makes the lookup of one method fail (or succeed again with missing = false).
    void setMissing(const std::string& classPath, const std::string& method, bool missing = true);
    // What a "...Z" method returns from now on.
    void setAnswer(const std::string& classPath, const std::string& method, bool value);
    // Whether the host underneath answers (an app's real host): its found and value are then
    // returned and recorded, and the marks and answers above are not used.
    void setInnerAnswers(bool innerAnswers) { innerAnswers_ = innerAnswers; }

  private:
    using Key = std::pair<std::string, std::string>;

    std::unique_ptr<Host> inner_;
    bool innerAnswers_ = false;
    std::function<double()> now_;
    std::vector<HostCall> calls_;
    std::map<Key, bool> missing_;
    std::map<Key, bool> answers_;
};

// The process-wide host; a RecordingHost until one is set. Setting null restores a fresh
// RecordingHost.
Host& host();
void setHost(std::unique_ptr<Host> next);

}  // namespace engine
