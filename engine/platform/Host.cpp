/*
 * Checks which host calls can be made and records them, optionally over another host. callStatic()
 * has two modes: either the inner host decides the result, or the recording decides from its
 * missing_ and answers_ maps and the inner host is merely told of found calls. Both modes log the
 * call before forwarding it, so calls made from inside it come later in the log. The process-wide
 * host lives in Services.
 */
#include "engine/platform/Host.h"

#include "engine/platform/Services.h"

namespace engine {

HostSignature classifySignature(const std::string& signature) {
    if (signature == "()V") {
        return HostSignature::Void;
    }
    if (signature == "(Ljava/lang/String;)V") {
        return HostSignature::StringVoid;
    }
    if (signature == "()Z") {
        return HostSignature::Bool;
    }
    if (signature == "(Ljava/lang/String;)Z") {
        return HostSignature::StringBool;
    }
    return HostSignature::Unsupported;
}

bool takesString(HostSignature kind) {
    return kind == HostSignature::StringVoid || kind == HostSignature::StringBool;
}

// Both directions are checked: "()V" with an argument is refused, and so is
// "(Ljava/lang/String;)V" without one. Code that gets past this may dereference arg whenever
// takesString() is true.
bool isCallable(const std::string& signature, const std::optional<std::string>& arg) {
    const HostSignature kind = classifySignature(signature);
    return kind != HostSignature::Unsupported && takesString(kind) == arg.has_value();
}

HostResult RecordingHost::callStatic(const std::string& classPath, const std::string& method,
                                     const std::string& signature,
                                     const std::optional<std::string>& arg) {
    if (inner_ && innerAnswers_) {
        calls_.push_back(HostCall{classPath, method, signature, arg, now_ ? now_() : 0.0, false});
        // An index is kept, not a reference, because nested calls can grow calls_ and move its
        // entries. The entry starts as not found and is corrected after the inner host returns.
        const std::size_t index = calls_.size() - 1;
        // The inner host may call back into the game, which may call the host again.
        const HostResult result = isCallable(signature, arg)
                                      ? inner_->callStatic(classPath, method, signature, arg)
                                      : HostResult{};
        calls_[index].found = result.found;
        return result;
    }
    // The key leaves out the signature, so overloads of one method share their missing mark and
    // their answer.
    const Key key{classPath, method};
    const auto missing = missing_.find(key);
    const bool found =
        isCallable(signature, arg) && (missing == missing_.end() || !missing->second);

    calls_.push_back(HostCall{classPath, method, signature, arg, now_ ? now_() : 0.0, found});

    HostResult result;
    result.found = found;
    const HostSignature kind = classifySignature(signature);
    if (found && (kind == HostSignature::Bool || kind == HostSignature::StringBool)) {
        const auto answer = answers_.find(key);
        result.value = answer != answers_.end() && answer->second;
    }
    // The inner host's result is dropped here; the caller gets the recording's own answer.
    if (found && inner_) {
        inner_->callStatic(classPath, method, signature, arg);
    }
    return result;
}

void RecordingHost::note(const std::string& event, const std::string& detail) {
    calls_.push_back(HostCall{"", event, "", detail, now_ ? now_() : 0.0, false});
}

void RecordingHost::setMissing(const std::string& classPath, const std::string& method,
                               bool missing) {
    missing_[{classPath, method}] = missing;
}

void RecordingHost::setAnswer(const std::string& classPath, const std::string& method, bool value) {
    answers_[{classPath, method}] = value;
}

Host& host() {
    return *Services::instance().host;
}

// Null is replaced here because host() dereferences the slot without a check. The previous host is
// destroyed, so references to it must not be kept.
void setHost(std::unique_ptr<Host> next) {
    Services::instance().host = next ? std::move(next) : std::make_unique<RecordingHost>();
}

}  // namespace engine
