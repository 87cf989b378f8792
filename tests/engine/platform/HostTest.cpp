/*
 * Checks the host that records calls instead of needing Java, and the process-wide slot it sits in
 * by default. Each callStatic leaves a HostCall in the log, whether or not it succeeds, and the
 * result comes from the signature check, the methods marked missing and the answers set
 * beforehand. The later tests put the recorder over another host: found calls are passed on, and a
 * switch decides whose answers count. The test that replaces the process host resets it with a
 * null pointer.
 */
#include "engine/platform/Host.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
namespace {

const std::string kActivity = "org/velmora/game/AppActivity";
const std::string kConnectivity = "org/velmora/game/Connectivity";

// Compares arguments, time and outcome as well as the names, so a call logged with the wrong
// details does not pass as equal.
bool sameCall(const HostCall& a, const HostCall& b) {
    return a.classPath == b.classPath && a.method == b.method && a.signature == b.signature &&
           a.arg == b.arg && a.time == b.time && a.found == b.found;
}

TEST(HostRecording, RecordsCallsInOrderWithArgumentsAndTime) {
    RecordingHost rec;
    double now = 1.5;
    // The lambda reads now by reference, so changing the variable between calls sets the time of
    // the next one.
    rec.setTimeSource([&now] { return now; });

    EXPECT_TRUE(rec.callStatic(kActivity, "requestFullScreenAd", "()V", std::nullopt).found);
    now = 2.25;
    EXPECT_TRUE(
        rec.callStatic(kActivity, "shareImage", "(Ljava/lang/String;)V", "imageNameToSave.png")
            .found);
    now = 3.0;
    EXPECT_TRUE(rec.callStatic(kConnectivity, "isConnectedToInternet", "()Z", std::nullopt).found);

    const std::vector<HostCall> expected = {
        {kActivity, "requestFullScreenAd", "()V", std::nullopt, 1.5, true},
        {kActivity, "shareImage", "(Ljava/lang/String;)V", "imageNameToSave.png", 2.25, true},
        {kConnectivity, "isConnectedToInternet", "()Z", std::nullopt, 3.0, true},
    };
    // Fatal on a mismatch, because the loop indexes the log by the size of expected.
    ASSERT_EQ(rec.calls().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(sameCall(rec.calls()[i], expected[i])) << "call " << i;
    }

    rec.clear();
    EXPECT_TRUE(rec.calls().empty());
    // The recorder keeps working after clear(), and the new call is the first in the log again.
    rec.callStatic(kActivity, "moreApps", "()V", std::nullopt);
    ASSERT_EQ(rec.calls().size(), 1u);
    EXPECT_EQ(rec.calls()[0].method, "moreApps");
}

TEST(HostRecording, TimeIsZeroWithoutSource) {
    RecordingHost rec;
    rec.callStatic(kActivity, "rateUs", "()V", std::nullopt);
    ASSERT_EQ(rec.calls().size(), 1u);
    EXPECT_EQ(rec.calls()[0].time, 0.0);
}

TEST(HostRecording, MissingMethodFailsButIsRecorded) {
    RecordingHost rec;
    // Marks a pair of class and method, so the same method name in another class is still found.
    rec.setMissing(kActivity, "ShowFullScreenAd");

    const HostResult missing = rec.callStatic(kActivity, "ShowFullScreenAd", "()V", std::nullopt);
    EXPECT_FALSE(missing.found);
    // Only that method of that class is missing.
    EXPECT_TRUE(rec.callStatic(kActivity, "showBannerAd", "()V", std::nullopt).found);
    EXPECT_TRUE(rec.callStatic(kConnectivity, "ShowFullScreenAd", "()V", std::nullopt).found);

    // Passing false takes the mark away again.
    rec.setMissing(kActivity, "ShowFullScreenAd", false);
    EXPECT_TRUE(rec.callStatic(kActivity, "ShowFullScreenAd", "()V", std::nullopt).found);

    ASSERT_EQ(rec.calls().size(), 4u);
    // The log keeps the outcome at the time of the call: entry 0 stays not found although the
    // method was restored before entry 3.
    EXPECT_FALSE(rec.calls()[0].found);
    EXPECT_TRUE(rec.calls()[1].found);
    EXPECT_TRUE(rec.calls()[3].found);
}

TEST(HostRecording, AnswersOfBoolMethods) {
    RecordingHost rec;
    const auto ask = [&rec] {
        return rec.callStatic(kConnectivity, "isConnectedToInternet", "()Z", std::nullopt);
    };
    EXPECT_FALSE(ask().value) << "default answer";
    rec.setAnswer(kConnectivity, "isConnectedToInternet", true);
    EXPECT_TRUE(ask().value);
    // An answer belongs to the class and method, not to the signature, so the form that takes a
    // string gives the same one.
    EXPECT_TRUE(
        rec.callStatic(kConnectivity, "isConnectedToInternet", "(Ljava/lang/String;)Z", "x").value);
    rec.setAnswer(kConnectivity, "isConnectedToInternet", false);
    EXPECT_FALSE(ask().value);

    // A missing method answers nothing, and a void method never returns true.
    rec.setAnswer(kConnectivity, "isConnectedToInternet", true);
    // The answer set just before is still true, so only the missing mark can make value false
    // here.
    rec.setMissing(kConnectivity, "isConnectedToInternet");
    const HostResult missing = ask();
    EXPECT_FALSE(missing.found);
    EXPECT_FALSE(missing.value);
    rec.setAnswer(kActivity, "moreApps", true);
    EXPECT_FALSE(rec.callStatic(kActivity, "moreApps", "()V", std::nullopt).value);
}

TEST(HostRecording, UncallableSignaturesAreNotFound) {
    struct Case {
        std::string signature;
        std::optional<std::string> arg;
    };
    // Accepted signatures take nothing or one string and return void or boolean, and the argument
    // must be given exactly when the signature asks for one. The match is on the whole text, so a
    // single trailing space is enough to refuse it.
    const std::vector<Case> cases = {
        {"(I)V", std::nullopt},
        {"()Ljava/lang/String;", std::nullopt},
        {"", std::nullopt},
        {"()V ", std::nullopt},
        {"()V", "unexpected"},                    // argument for a method that takes none
        {"(Ljava/lang/String;)V", std::nullopt},  // no argument for a method that takes one
        {"(Ljava/lang/String;)Z", std::nullopt},
    };
    RecordingHost rec;
    for (const Case& c : cases) {
        EXPECT_FALSE(rec.callStatic(kActivity, "moreApps", c.signature, c.arg).found)
            << "'" << c.signature << "'";
    }
    // Refused calls are still logged, one entry per case, so a mistake in a caller can be seen in
    // the log.
    ASSERT_EQ(rec.calls().size(), cases.size());
    for (const HostCall& call : rec.calls()) {
        EXPECT_FALSE(call.found) << "'" << call.signature << "'";
    }
}

TEST(HostRecording, ProcessHostDefaultsToRecording) {
    // Starts from a new default, whatever an earlier test left in the slot.
    setHost(nullptr);
    auto* rec = dynamic_cast<RecordingHost*>(&host());
    ASSERT_NE(rec, nullptr);
    host().callStatic(kActivity, "rateUs", "()V", std::nullopt);
    EXPECT_EQ(rec->calls().size(), 1u);

    class Fixed : public Host {
      public:
        HostResult callStatic(const std::string&, const std::string&, const std::string&,
                              const std::optional<std::string>&) override {
            return {true, true};
        }
    };
    setHost(std::make_unique<Fixed>());
    // The cast gives null for a host of another type, which shows that the default was really
    // replaced.
    EXPECT_EQ(dynamic_cast<RecordingHost*>(&host()), nullptr);
    EXPECT_TRUE(host().callStatic(kActivity, "x", "()Z", std::nullopt).value);

    setHost(nullptr);
    // Fetched again because the earlier pointer belonged to a host that has since been replaced.
    rec = dynamic_cast<RecordingHost*>(&host());
    ASSERT_NE(rec, nullptr);
    EXPECT_TRUE(rec->calls().empty()) << "a fresh recording host";
}

// A host that shows what it is called with, under the recording.
class SeenHost : public Host {
  public:
    explicit SeenHost(std::vector<std::string>& seen) : seen_(seen) {}
    HostResult callStatic(const std::string&, const std::string& method, const std::string&,
                          const std::optional<std::string>&) override {
        seen_.push_back(method);
        // Says yes to whatever it is asked, so a false result in the test can only come from the
        // recorder on top.
        return {true, true};
    }

  private:
    // The vector must outlive the host; the test declares it first, so it is destroyed last.
    std::vector<std::string>& seen_;
};

TEST(HostRecording, OverAnotherHostPassesOnFoundCallsAndKeepsItsAnswers) {
    std::vector<std::string> seen;
    RecordingHost host(std::make_unique<SeenHost>(seen));
    host.setMissing("a/B", "gone");
    // Without setInnerAnswers the recorder's own table decides: "yes" is set to true, while "no"
    // has no entry and stays false.
    host.setAnswer("a/B", "yes", true);
    EXPECT_TRUE(host.callStatic("a/B", "show", "()V", std::nullopt).found);
    EXPECT_FALSE(host.callStatic("a/B", "gone", "()V", std::nullopt).found);
    EXPECT_FALSE(host.callStatic("a/B", "bad", "(I)V", std::nullopt).found);
    EXPECT_FALSE(host.callStatic("a/B", "no", "()Z", std::nullopt).value);  // the inner said yes
    EXPECT_TRUE(host.callStatic("a/B", "yes", "()Z", std::nullopt).value);
    // "gone" is marked missing and "bad" has a signature that cannot be called, so neither reaches
    // the inner host.
    EXPECT_EQ(seen, (std::vector<std::string>{"show", "no", "yes"}));
    // The log holds the two refused calls as well as the three passed on.
    EXPECT_EQ(host.calls().size(), 5u);
}

// A host that answers for real: only "ok" exists, and it says true.
class AnsweringHost : public Host {
  public:
    HostResult callStatic(const std::string&, const std::string& method, const std::string&,
                          const std::optional<std::string>&) override {
        ++calls;
        return method == "ok" ? HostResult{true, true} : HostResult{};
    }
    // Counts before the method name is looked at, so calls answered with not found are included.
    int calls = 0;
};

TEST(HostRecording, OverAnAnsweringHostRecordsAndReturnsItsAnswers) {
    auto inner = std::make_unique<AnsweringHost>();
    // Saved before the move, so the test can still read the counter once the recorder owns the
    // host.
    AnsweringHost* answering = inner.get();
    RecordingHost host(std::move(inner));
    // From here on both found and value come from the inner host, and the log records its outcome.
    host.setInnerAnswers(true);
    host.setAnswer("a/B", "missing", true);  // not used: the inner host answers
    const HostResult ok = host.callStatic("a/B", "ok", "()Z", std::nullopt);
    const HostResult missing = host.callStatic("a/B", "missing", "()Z", std::nullopt);
    const HostResult bad = host.callStatic("a/B", "ok", "(I)V", std::nullopt);
    EXPECT_TRUE(ok.found && ok.value);
    EXPECT_FALSE(missing.found || missing.value);
    EXPECT_FALSE(bad.found);
    // "ok" and "missing" are both asked of the inner host, but the third call is turned down by
    // its signature first, so the count is 2 while the log has 3 entries.
    EXPECT_EQ(answering->calls, 2) << "an uncallable signature is not passed on";
    ASSERT_EQ(host.calls().size(), 3u);
    EXPECT_TRUE(host.calls()[0].found);
    EXPECT_FALSE(host.calls()[1].found);
    EXPECT_FALSE(host.calls()[2].found);
}

}  // namespace
}  // namespace engine
