/*
 * Tests the application object, its frame interval and the opening of web and mail addresses.
 * openURL() hands an address to a replaceable opener; the desktop opener first filters it with
 * isOpenableUrl() and then starts xdg-open, found through PATH. The current instance, the
 * director, the opener and the environment are shared by the whole process, so each test puts back
 * what it changes.
 */
#include "engine/platform/Application.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/runtime/Director.h"

using engine::Application;

namespace {

// Adds no behaviour of its own, so the tests see what the base class does.
class TestApp : public Application {
  public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

}  // namespace

TEST(AppTest, InstanceAndInterval) {
    {
        // The inner scope destroys the application, so that the last check can see the instance
        // pointer cleared.
        TestApp app;
        EXPECT_EQ(Application::instance(), &app);

        EXPECT_DOUBLE_EQ(app.animationInterval(), 1.0 / 60.0);
        app.setAnimationInterval(1.0 / 30.0);
        for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
            // A bad value must be ignored rather than clamped: the interval stays at the 1/30 set
            // before.
            app.setAnimationInterval(bad);
        }
        EXPECT_DOUBLE_EQ(app.animationInterval(), 1.0 / 30.0);
        // The interval is the length of the step the director takes: a second is 30 frames.
        EXPECT_EQ(engine::director().framesIn(1.0), 30);
        engine::director().advance(1.0);
        EXPECT_NEAR(engine::director().getTime(), 1.0, 1e-9);
        // The director outlives this test, so the second advanced above would otherwise carry over
        // into later ones.
        engine::director().reset();
    }
    EXPECT_EQ(Application::instance(), nullptr);
}

TEST(AppTest, OpenUrlGoesThroughTheOpener) {
    TestApp app;
    std::vector<std::string> opened;
    bool answer = true;
    // The lambda refers to locals of this test, so it has to be replaced before the test returns.
    Application::setUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return answer;
    });
    EXPECT_TRUE(app.openURL("https://example.org/privacy?a=1&b=2"));
    answer = false;
    EXPECT_FALSE(app.openURL("mailto:someone@example.org"));
    EXPECT_FALSE(app.openURL("")) << "an empty address never reaches the opener";
    // The opener was answering false by then, so only this list proves that the empty address
    // never got to it.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/privacy?a=1&b=2",
                                                "mailto:someone@example.org"}));

    Application::setUrlOpener(nullptr);
    EXPECT_FALSE(app.openURL("https://example.org/"));
    Application::setUrlOpener(engine::openUrlOnDesktop);
}

TEST(AppTest, DesktopOpenerTakesOnlyWebAndMailAddresses) {
    struct Case {
        std::string url;
        bool openable;
    };
    // The scheme is matched without regard to case and needs something after it; spaces and
    // control bytes are refused anywhere. The explicit length 22 keeps the embedded zero: 20
    // characters of address, the zero and an x.
    const std::vector<Case> cases = {
        {"https://example.org/privacy", true},
        {"http://example.org", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"mailto:someone@example.org", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"; rm -rf /", false},
        {"$(reboot)", false},
        {"-https://example.org", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"example.org", false},
        {"https://", false},
        {"mailto:", false},
        {" https://example.org", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--help", false},
        {std::string("https://example.org/\0x", 22), false},
        {"https://example.org/\x7f", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(engine::isOpenableUrl(c.url), c.openable);
        if (!c.openable) {
            // Rejected before anything is started.
            EXPECT_FALSE(engine::openUrlOnDesktop(c.url));
        }
    }
}

TEST(AppTest, DesktopOpenerPassesTheUrlAsOneArgumentWithoutAShell) {
    namespace fs = std::filesystem;
    const char* env = std::getenv("VELMORA_TEST_TMP");
    fs::path dir = (env != nullptr && env[0] != '\0' ? fs::path(env)
                                                     : fs::path(VELMORA_BINARY_DIR) / "tests/tmp") /
                   "app-opener";
    // An args.txt left from an earlier run would end the wait below at once and could pass for a
    // fresh result.
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "empty");
    // A stand-in for xdg-open that writes down the arguments it was given.
    const fs::path out = dir / "args.txt";
    {
        std::ofstream script(dir / "bin/xdg-open");
        // printf repeats its format, so the script writes the argument count and then each
        // argument, each followed by a bar. It writes to a temporary name and moves the file into
        // place, so the polling loop never reads half of it. mv needs its full path because PATH
        // holds only the test's directory.
        script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" << (dir / "args.tmp").string()
               << "\"\n/bin/mv \"" << (dir / "args.tmp").string() << "\" \"" << out.string()
               << "\"\n";
    }
    ASSERT_EQ(chmod((dir / "bin/xdg-open").c_str(), 0755), 0);

    const char* oldPath = std::getenv("PATH");
    // Copied because setenv() may invalidate the pointer that getenv() returned.
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    // A shell would expand this and create a file named pwned. ${IFS} stands in for a space, which
    // the address filter would refuse.
    const std::string url = "https://example.org/$(touch${IFS}pwned);`id`|x&y";
    setenv("PATH", (dir / "bin").c_str(), 1);
    const bool opened = engine::openUrlOnDesktop(url);
    setenv("PATH", (dir / "empty").c_str(), 1);
    const bool openedWithoutProgram = engine::openUrlOnDesktop("https://example.org/");
    setenv("PATH", savedPath.c_str(), 1);

    EXPECT_TRUE(opened);
    EXPECT_FALSE(openedWithoutProgram) << "a missing xdg-open is reported";
    // The script may still be running when the opener returns, so this waits up to 500 * 10 ms = 5
    // seconds for its output.
    for (int i = 0; i < 500 && !fs::exists(out); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(out);
    std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(args, "1|" + url + "|");
    // Looks both in the test's directory and in the working directory, where a command run by a
    // shell would have left the file.
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}
