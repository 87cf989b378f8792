// The headless runner as a caller sees it: a child process fed scripts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/KeyValueStore.h"
#include "engine/render/Png.h"
#include "tests/support/RunnerFixture.h"

using namespace runnertest;

namespace {

// One frame in seconds, with 1/60 rounded as a float holds it. 90 frames come to 1.50000012 s, not
// 1.5, so the time checks allow 1e-4, far less than a frame.
constexpr double kFrame = 0.016666668;

// Counts the entries of a dump's call log whose `field` equals `name`. at() throws when an entry
// lacks the field, so a malformed log fails the test instead of being counted as 0.
int countCalls(const Json& calls, const std::string& field, const std::string& name) {
    int n = 0;
    for (const Json& c : calls) {
        n += c.at(field).get<std::string>() == name ? 1 : 0;
    }
    return n;
}

// The names keep the log's order, which lets a test cut off the part it saw in an earlier dump and
// compare the rest.
std::vector<std::string> audioOps(const Json& dump) {
    std::vector<std::string> ops;
    for (const Json& c : dump.at("audio")) {
        ops.push_back(c.at("op").get<std::string>());
    }
    return ops;
}

// The title screen's sound button.
const std::string kSoundButton = "964 135";

}  // namespace

// --- Every command, as the dump shows it ---------------------------------------------------

TEST_F(RunnerTest, TheDumpHoldsEveryMemberOfTheContract) {
    // Half a second in, the loading screen is still running, so this dump shows the state at
    // launch. onlyDump also checks the exit status and that one dump was printed.
    const Json d = onlyDump("wait 0.5\ndump -\n");
    for (const char* member : {"time", "scene", "window", "design", "globals", "touchEnabled",
                               "touchListeners", "store", "host", "audio", "missing", "nodes"}) {
        EXPECT_TRUE(d.contains(member)) << member;
    }
    EXPECT_EQ(d.at("scene").get<std::string>(), "LoadingScreen");
    EXPECT_EQ(d.at("window")[0].get<double>(), 1024);
    EXPECT_EQ(d.at("window")[1].get<double>(), 768);
    EXPECT_EQ(d.at("store").at("AdScaleRatio").get<double>(), 1.0);
    for (const char* global : {"whichLevel", "isPhone", "phoneScale", "phonePosChange", "Music",
                               "SFX", "keyBackPopupAction", "WhichMehndi", "WhichNecklaceTouch"}) {
        EXPECT_TRUE(d.at("globals").contains(global)) << global;
    }
    // Launch: a preload request, then the music.
    ASSERT_FALSE(d.at("host").empty());
    // Index 0 matters here: the preload request has to be the first host call, not just one
    // somewhere in the log.
    EXPECT_EQ(d.at("host")[0].at("method").get<std::string>(), "requestFullScreenAd");
    EXPECT_EQ(d.at("host")[0].at("signature").get<std::string>(), "()V");
    EXPECT_TRUE(d.at("host")[0].at("arg").is_null());
    ASSERT_FALSE(d.at("audio").empty());
    EXPECT_EQ(d.at("audio")[0].at("op").get<std::string>(), "playMusic");
    EXPECT_EQ(d.at("audio")[0].at("file").get<std::string>(), "music.mp3");
    EXPECT_TRUE(d.at("audio")[0].at("loop").get<bool>());
    // The tree: a scene whose layer names its screen class, every node with its fields.
    const Json& root = d.at("nodes");
    EXPECT_EQ(root.at("type").get<std::string>(), "Scene");
    ASSERT_FALSE(root.at("children").empty());
    EXPECT_EQ(root.at("children")[0].at("class").get<std::string>(), "LoadingScreen");
    for (const char* field : {"pos", "anchor", "size", "scale", "rotation", "opacity", "visible",
                              "z", "tag", "color", "flip", "actions", "box", "children"}) {
        EXPECT_TRUE(root.at("children")[0].contains(field)) << field;
    }
}

TEST_F(RunnerTest, WaitStepsWholeFramesOfTheGame) {
    // The three waits cover a whole number of frames, a part of one and none: 1.5 s is 90 frames,
    // 0.01 s is 0.6 of a frame and still steps one, and the zero wait leaves the clock where the
    // second dump found it.
    const Outcome o = runScript("wait 1.5\ndump -\nwait 0.01\ndump -\nwait 0\ndump -\n");
    ASSERT_EQ(o.status, 0) << o.err;
    const auto d = dumps(o);
    // An ASSERT rather than an EXPECT, because the lines below index the vector and must not run
    // when it is shorter.
    ASSERT_EQ(d.size(), 3u);
    EXPECT_NEAR(d[0].at("time").get<double>(), 90 * kFrame, 1e-4);
    EXPECT_NEAR(d[1].at("time").get<double>(), 91 * kFrame, 1e-4);  // 0.01 s rounds to one frame
    EXPECT_NEAR(d[2].at("time").get<double>(), 91 * kFrame, 1e-4);
}

// The clock differences between dumps show what each command costs. The down takes 1 frame, the
// move and the up take 2 together, and the last span is 40: down 1, cancel 1, 0.6 s of waiting 36,
// and tap 2.
TEST_F(RunnerTest, TouchCommandsReachTheGameOneFrameEach) {
    // down on the sound button: the title screen acts on the touch's start.
    const Outcome o = runScript(
        kToTitle + "dump -\ndown " + kSoundButton + "\ndump -\nmove 900 300\nup 900 300\n" +
        "dump -\ndown 100 400\ncancel 100 400\nwait 0.6\ntap " + kSoundButton + "\ndump -\n");
    ASSERT_EQ(o.status, 0) << o.err;
    const auto d = dumps(o);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].at("scene").get<std::string>(), "MainScreen");
    EXPECT_EQ(d[0].at("globals").at("Music").get<double>(), 1);
    EXPECT_NEAR(d[1].at("time").get<double>() - d[0].at("time").get<double>(), kFrame, 1e-4);
    // Read straight after the press and before the finger lifts, so a button that acted on release
    // would still show 1 here.
    EXPECT_EQ(d[1].at("globals").at("Music").get<double>(), 0);
    EXPECT_NEAR(d[2].at("time").get<double>() - d[1].at("time").get<double>(), 2 * kFrame, 1e-4);
    // After a cancelled touch and the button's busy time, a tap turns the sound back on.
    EXPECT_NEAR(d[3].at("time").get<double>() - d[2].at("time").get<double>(), 40 * kFrame, 1e-4);
    EXPECT_EQ(d[3].at("globals").at("Music").get<double>(), 1);
}

// Plays the same path online, offline by option, offline by command, and switched back on. The
// level screen is reached in the online and both offline runs; what differs is whether the host is
// asked for the interstitial.
TEST_F(RunnerTest, TapOnPlayGoesThroughTheAdToTheLevelScreen) {
    const Json online = onlyDump(kToTitle + kTapPlay + "wait 3.5\ndump -\n");
    EXPECT_EQ(online.at("scene").get<std::string>(), "LevelScreen");
    EXPECT_EQ(countCalls(online.at("host"), "method", "ShowFullScreenAd"), 1);
    EXPECT_EQ(countCalls(online.at("host"), "method", "showBannerAd"), 1);

    // Offline, by option or by command, no interstitial is shown (and loading takes longer).
    const Json byOption = onlyDump(kToTitle + kTapPlay + "wait 3.5\ndump -\n", {"--offline"});
    // The command stands before the first wait, so the game is already offline while it loads, as
    // it is with the option.
    const Json byCommand = onlyDump("online off\n" + kToTitle + kTapPlay + "wait 3.5\ndump -\n");
    for (const Json* d : {&byOption, &byCommand}) {
        EXPECT_EQ(d->at("scene").get<std::string>(), "LevelScreen");
        EXPECT_EQ(countCalls(d->at("host"), "method", "isConnectedToInternet"), 1);
        EXPECT_EQ(countCalls(d->at("host"), "method", "ShowFullScreenAd"), 0);
    }
    // And back on.
    const Json again = onlyDump(
        "online off\nonline on\n" + kToTitle + kTapPlay + "wait 3.5\ndump -\n", {"--offline"});
    // The latest setting wins: the option starts the run offline, the commands switch it off again
    // and then on, and the ad is shown once.
    EXPECT_EQ(countCalls(again.at("host"), "method", "ShowFullScreenAd"), 1);
}

// The 10 moves spread over 0.5 s take 30 frames, 3 for each move. With the lift's frame that makes
// the 31 checked below, so the press adds no frame of its own, unlike a separate down command.
TEST_F(RunnerTest, DragDownsMovesOverItsTimeAndLiftsAtTheEnd) {
    const Outcome o =
        runScript(kToTitle + "dump -\ndrag " + kSoundButton + " 600 400 10 0.5\ndump -\n");
    ASSERT_EQ(o.status, 0) << o.err;
    const auto d = dumps(o);
    ASSERT_EQ(d.size(), 2u);
    // Down on the sound button; 0.5 s of moves, then one frame for the lift.
    EXPECT_EQ(d[1].at("globals").at("Music").get<double>(), 0);
    EXPECT_NEAR(d[1].at("time").get<double>() - d[0].at("time").get<double>(), 31 * kFrame, 1e-4);
    // The finger lifts far from where it went down, and the title screen must still be the running
    // one.
    EXPECT_EQ(d[1].at("scene").get<std::string>(), "MainScreen");
}

TEST_F(RunnerTest, KeysAndLifecycle) {
    const Outcome o = runScript(kToTitle + "key back\ndump -\nbackground\nforeground\ndump -\n");
    ASSERT_EQ(o.status, 0) << o.err;
    const auto d = dumps(o);
    ASSERT_EQ(d.size(), 2u);
    // The title screen's back key asks the host for the exit dialog.
    EXPECT_EQ(countCalls(d[0].at("host"), "method", "exitGameAdPopup"), 1);
    // Background pauses and silences; foreground resumes at full volume (sound on).
    std::vector<std::string> ops = audioOps(d[1]);
    // Drops as many names as the first dump held, which leaves the calls made by background and
    // foreground. This relies on the log only growing during a run, so that the second dump starts
    // with the first one's entries.
    ops.erase(ops.begin(), ops.begin() + static_cast<long>(audioOps(d[0]).size()));
    const std::vector<std::string> expected{
        "pauseMusic",  "pauseAllEffects",  "setMusicVolume", "setEffectsVolume",
        "resumeMusic", "resumeAllEffects", "setMusicVolume", "setEffectsVolume"};
    EXPECT_EQ(ops, expected);
    const auto& calls = d[1].at("audio");
    // Eight calls were added, so size() - 6 is the third of them, the setMusicVolume made on going
    // to the background. Its value must be tiny but above zero, hence the two bounds. The last
    // entry is the setEffectsVolume made on coming back.
    EXPECT_GT(calls[calls.size() - 6].at("value").get<double>(), 0);
    EXPECT_LT(calls[calls.size() - 6].at("value").get<double>(), 1e-30);
    EXPECT_EQ(calls.back().at("value").get<double>(), 1.0);
}

TEST_F(RunnerTest, HostBackEndsTheRunWithNothingMoreWritten) {
    const Outcome o = runScript("wait 1\ndump -\nhostback\ndump -\nscreenshot after.png\n");
    EXPECT_EQ(o.status, 0) << o.err;
    // The one dump is the one before hostback; the dump command after it must print nothing, and
    // the run still counts as a success.
    EXPECT_EQ(dumps(o).size(), 1u);
    EXPECT_EQ(o.err, "");
    EXPECT_FALSE(fs::exists(path("after.png")));
}

TEST_F(RunnerTest, ScreenshotsAndDumpFilesAtTheWindowSize) {
    // The same two files serve the three sizes, so each run has to replace what the one before it
    // wrote.
    const std::string shot = path("shot.png").string();
    const std::string file = path("state.json").string();
    for (const auto& [size, w, h] :
         {std::tuple{"1024x768", 1024, 768}, std::tuple{"1080x1920", 1080, 1920},
          std::tuple{"800x600", 800, 600}}) {
        const Outcome o = runScript(
            "wait 0.5\nscreenshot " + shot + "\ndump " + file + "\ndump -\n", {"--size", size});
        ASSERT_EQ(o.status, 0) << o.err;
        const auto image = engine::loadPng(shot);
        ASSERT_TRUE(image.has_value()) << size;
        EXPECT_EQ(image->width(), w);
        EXPECT_EQ(image->height(), h);
        // Not an empty frame: the loading screen shows something other than black.
        bool drawn = false;
        // Looks at one pixel in seven along both axes and stops at the first that is not black,
        // which keeps the check quick on the largest window.
        for (int y = 0; y < h && !drawn; y += 7) {
            for (int x = 0; x < w && !drawn; x += 7) {
                const auto c = image->at(x, y);
                drawn = c.r + c.g + c.b > 0;
            }
        }
        EXPECT_TRUE(drawn) << size;
        // The file holds the same dump as standard output.
        EXPECT_EQ(readFile(file), o.out) << size;
        const auto d = dumps(o);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].at("window")[0].get<double>(), w);
        // The design width follows the window's orientation, not its size: 800x600 gives 1024 just
        // as 1024x768 does, while 1080x1920 gives 768.
        EXPECT_EQ(d[0].at("design")[0].get<double>(), w > h ? 1024 : 768);
        // `size` is a char pointer here, so it is made a string first; comparing it with the
        // literal directly would compare addresses.
        EXPECT_EQ(d[0].at("globals").at("isPhone").get<bool>(), std::string(size) == "1080x1920");
        if (std::string(size) == "1080x1920") {
            EXPECT_FLOAT_EQ(d[0].at("globals").at("phoneScale").get<double>(), 0.75);
            EXPECT_FLOAT_EQ(d[0].at("globals").at("phonePosChange").get<double>(), 128);
        }
    }
}

TEST_F(RunnerTest, WritableDirectoryHoldsTheStore) {
    // The test does not create this folder, so the run has to make it before it can save there.
    const fs::path writable = path("data");
    const Json d = onlyDump("wait 0.1\ndump -\n", {"--writable", writable.string()});
    EXPECT_EQ(d.at("store").at("AdScaleRatio").get<double>(), 1.0);
    EXPECT_TRUE(fs::exists(writable / "velmora.store"));
}

// A folder on a file system of its own, mounted for one test and unmounted after: tiny, with
// no free inodes, or read-only. Empty path where mounting is not allowed (not root).
class SmallMount {
  public:
    // The folder has to exist first, as a mount needs a mount point. The path reaches the shell in
    // single quotes and so must not contain one, while `options` is passed as it stands.
    SmallMount(const fs::path& at, const std::string& options) : at_(at) {
        fs::create_directories(at);
        const std::string command =
            "mount -t tmpfs -o " + options + " velmora-test '" + at.string() + "' 2>/dev/null";
        // The user is checked first, so without root no shell is started. A mount that fails
        // leaves mounted_ false, and its message is discarded because the caller reports the
        // skipped case itself.
        mounted_ = geteuid() == 0 && std::system(command.c_str()) == 0;
    }
    // Unmounts only what the constructor mounted. This has to happen before the test's directory
    // is removed, since a mounted folder cannot be deleted; the test's local unique_ptr sees to
    // that, also when an ASSERT returns early.
    ~SmallMount() {
        if (mounted_) {
            std::system(("umount '" + at_.string() + "'").c_str());
        }
    }
    bool mounted() const { return mounted_; }
    // Fills the free space or the free inodes with files.
    void fill() const {
        for (int i = 0; i < 10000; ++i) {
            std::ofstream f(at_ / ("filler" + std::to_string(i)), std::ios::binary);
            // A full disk may not show until the buffered bytes are written out, hence the flush.
            // With size=64k there is room for 16 blocks of 4096 bytes, so the loop ends long
            // before its limit; on a read-only mount the first open fails and it ends at once.
            if (!f || !(f << std::string(4096, 'x')) || !f.flush()) {
                return;
            }
        }
    }

  private:
    fs::path at_;
    bool mounted_ = false;
};

// Every way a store flush fails: the run goes on with its settings in memory, the dump's host
// log holds the reason, and standard error says it once, in one line.
TEST_F(RunnerTest, ASaveThatFailsIsSaidOnceAndTheGameGoesOn) {
    struct Case {
        std::string name;
        std::string reason;  // what the line says of the cause
    };
    // The reasons are the C library's messages for ENOTDIR, ENOSPC and EROFS. Running out of space
    // and running out of inodes share ENOSPC, so those two cases expect the same words.
    const std::vector<Case> cases{{"a regular file", "Not a directory"},
                                  {"a full disk", "No space left on device"},
                                  {"no free inodes", "No space left on device"},
                                  {"a read-only folder", "Read-only file system"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `c` refers to an element of `cases`, so subtracting the start of the data gives its
        // index. Each case thereby gets a path of its own, and a file or mount from one cannot
        // disturb the next.
        const fs::path writable = path("writable-" + std::to_string(&c - cases.data()));
        // Declared inside the loop so that the file system stays mounted while the runner uses it
        // and goes away at the end of the iteration.
        std::unique_ptr<SmallMount> mount;
        // A plain file where the folder should be needs no mount, so this case runs without root
        // too.
        if (c.name == "a regular file") {
            writeFile(writable, "not a folder");
        } else {
            const std::string options = c.name == "a full disk"      ? "size=64k"
                                        : c.name == "no free inodes" ? "nr_inodes=4"
                                                                     : "ro";
            mount = std::make_unique<SmallMount>(writable, options);
            if (!mount->mounted()) {
                std::cout << "skipped " << c.name << ": no mount without root\n";
                continue;
            }
            mount->fill();
        }
        // The loading screen flushes once more after 1 s, for the same reason.
        const Outcome o = runScript("wait 4.2\ndump -\n", {"--writable", writable.string()});
        ASSERT_EQ(o.status, 0) << o.err;
        // Takes the first line and then requires the whole of standard error to be that line and
        // one newline. Empty output fails as well: `line` is then empty, and "" is not "\n".
        const std::string line = o.err.substr(0, o.err.find('\n'));
        EXPECT_EQ(o.err, line + "\n") << "one line";
        // rfind with position 0 tries a match at the very start and nowhere else, so a result of 0
        // means "begins with". Later tests use the same form.
        EXPECT_EQ(line.rfind("velmora-headless: the settings were not saved to " +
                                 (writable / engine::KeyValueStore::kFileName).string(),
                             0),
                  0u)
            << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        std::cout << c.name << ": " << line << '\n';
        const auto all = dumps(o);
        ASSERT_EQ(all.size(), 1u);
        const Json& d = all[0];
        EXPECT_EQ(d.at("scene").get<std::string>(), "MainScreen");
        EXPECT_EQ(d.at("store").at("AdScaleRatio").get<double>(), 1.0);
        EXPECT_TRUE(d.at("store").at("isTrakingPermissionShown").get<bool>());
        int notes = 0;
        for (const Json& call : d.at("host")) {
            if (call.at("method").get<std::string>() == "storeNotSaved") {
                ++notes;
                EXPECT_EQ(call.at("class").get<std::string>(), "");
                // Rebuilds the printed line from the host log's entry by adding the program's name
                // and the ending. Both entries must therefore carry the same text, although it was
                // printed once.
                EXPECT_EQ("velmora-headless: " + call.at("arg").get<std::string>() +
                              "; the game goes on with its settings in memory",
                          line);
            }
        }
        EXPECT_EQ(notes, 2) << "launch and the loading screen each flush";
        // A failed save must not leave a partial store file behind. In the regular file case the
        // path runs through something that is no folder, and exists() reports that as not found
        // rather than throwing.
        EXPECT_FALSE(fs::exists(writable / engine::KeyValueStore::kFileName));
    }
}

// --- Errors ------------------------------------------------------------------------------------

TEST_F(RunnerTest, ABadScriptLineStopsBeforeAnythingRuns) {
    const std::string shot = path("never.png").string();
    struct Case {
        std::string script;
        std::string error;
    };
    const Case cases[] = {
        {"wait 1\n# a comment\n\njump 3\n", "line 4: unknown command 'jump'\n"},
        {"tap 512\n", "line 1: missing number: tap X Y\n"},
        {"wait 1\ndrag 1 2 3 4 5\n", "line 2: missing number: drag X1 Y1 X2 Y2 N S\n"},
        {"tap 512 abc\n", "line 1: bad number 'abc'\n"},
        {"wait -2\n", "line 1: bad duration '-2': seconds must not be negative\n"},
        {"drag 1 2 3 4 0 1\n", "line 1: bad count '0': N is a whole number of at least 1\n"},
        {"key home\n", "line 1: unknown key 'home': key back\n"},
        {"online maybe\n", "line 1: bad argument 'maybe': online on|off\n"},
        {"dump\n", "line 1: missing file name: dump FILE|-\n"},
        {"screenshot " + shot + "\nhostback now\n",
         "line 2: too many arguments: hostback (no arguments)\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = runScript(c.script);
        EXPECT_EQ(o.status, 1) << c.script;
        EXPECT_EQ(o.err, c.error) << c.script;
        EXPECT_EQ(o.out, "") << c.script;
    }
    EXPECT_FALSE(fs::exists(shot));
}

// Unlike a line that cannot be parsed, a path that cannot be written is found out when its command
// runs, so the earlier commands have already taken effect.
TEST_F(RunnerTest, AFileThatCannotBeWrittenIsAnErrorOfItsLine) {
    const Outcome o =
        runScript("wait 0.1\ndump -\ndump " + path("no/such/dir/x.json").string() + "\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(dumps(o).size(), 1u);  // what ran before it stands
    EXPECT_EQ(o.err.rfind("line 3: cannot write dump '", 0), 0u) << o.err;
    // The target is an existing directory, which cannot be opened as a file even by root, so the
    // result does not depend on who runs the test.
    const Outcome shot = runScript("screenshot " + dir_.string() + "\n");
    EXPECT_EQ(shot.status, 1);
    EXPECT_EQ(shot.err.rfind("line 1: cannot write screenshot '", 0), 0u) << shot.err;
}

TEST_F(RunnerTest, UsageErrorsExitOneWithAClearMessage) {
    writeFile(path("ok.vscript"), "wait 0.1\n");
    // A script that is valid by itself, so that in the cases using it the options are the cause of
    // the failure.
    const std::string ok = path("ok.vscript").string();
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // The cases cover malformed values (a missing height, a zero width, a negative height,
    // trailing letters), an option without its value, and combinations that make no sense, such as
    // --rounds without --autoplay.
    const Case cases[] = {
        {{"--size", "1024", "--script", ok}, "bad size '1024'"},
        {{"--size", "0x768", "--script", ok}, "bad size '0x768'"},
        {{"--size", "1024x-5", "--script", ok}, "bad size '1024x-5'"},
        {{"--bogus", "--script", ok}, "unknown option '--bogus'"},
        {{"--seed", "x1", "--script", ok}, "bad seed 'x1'"},
        {{"--script"}, "option --script needs a value"},
        {{"--offline"}, "no script"},
        {{"--script", path("missing.vscript").string()}, "cannot read script"},
        {{"--assets", path("nowhere").string(), "--script", ok}, "is not a directory"},
        {{"--rounds", "2", "--script", ok}, "give --autoplay too"},
        {{"--autoplay", "--rounds", "0"}, "bad count '0' for --rounds"},
        {{"--autoplay", "--rounds", "1x"}, "bad count '1x' for --rounds"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{kHeadless};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Outcome o = runProgram(argv);
        EXPECT_EQ(o.status, 1) << c.says;
        // Usage errors start with the program's name, whereas errors in a script start with "line
        // N: ".
        EXPECT_EQ(o.err.rfind("velmora-headless: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
    // Help that was asked for is a success and goes to standard output, not to standard error.
    const Outcome help = runProgram({kHeadless, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--script FILE"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
}

// --rounds plays the road again from the title; --frame-times writes a line per frame: the game
// time, the running screen's class, and the step's and the drawing's milliseconds.
TEST_F(RunnerTest, RoundsPlayTheRoadAgainAndFrameTimesListEveryFrame) {
    const fs::path times = path("frames.tsv");
    // Two roads are some 934 s of game time, and they have to finish within runProgram's default
    // limit of 120 s of real time.
    const Outcome o =
        runProgram({kHeadless, "--autoplay", "--rounds", "2", "--frame-times", times.string()});
    ASSERT_EQ(o.status, 0) << o.err;
    // Counts occurrences in standard error, where autoplay reports its progress. Each search
    // resumes one character after the last hit.
    const auto count = [&](const std::string& needle) {
        int n = 0;
        for (std::size_t at = o.err.find(needle); at != std::string::npos;
             at = o.err.find(needle, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("autoplay: round 2 of 2"), 1) << o.err;
    EXPECT_EQ(count("WeddingView complete"), 2) << o.err;
    // Two rounds complete the last screen twice, but the closing message comes once, after the
    // final round.
    EXPECT_EQ(count("autoplay: the road is complete"), 1) << o.err;

    std::istringstream lines(readFile(times));
    int frames = 0;
    double last = 0;
    std::set<std::string> screens;
    for (std::string line; std::getline(lines, line); ++frames) {
        std::istringstream fields(line);
        std::string time, screen, step, draw, extra;
        // Splits the line at its tabs. These four reads must succeed, and the fifth below must
        // fail, so a line has exactly four fields.
        ASSERT_TRUE(std::getline(fields, time, '\t') && std::getline(fields, screen, '\t') &&
                    std::getline(fields, step, '\t') && std::getline(fields, draw, '\t'))
            << line;
        EXPECT_FALSE(std::getline(fields, extra, '\t')) << line;
        // One line per frame of 1/60 s, in order.
        EXPECT_NEAR(std::stod(time) - last, 1.0 / 60, 1e-3) << line;
        // Kept for the next line's difference. It starts at 0, so the first line must be at about
        // 1/60 s, and the tolerance of 1e-3 is too small for a skipped or repeated frame to pass.
        last = std::stod(time);
        EXPECT_GE(std::stod(step), 0.0) << line;
        EXPECT_GE(std::stod(draw), 0.0) << line;
        screens.insert(screen);
    }
    // Two roads of about 467 s each.
    EXPECT_GT(frames, 2 * 60 * 400);
    // `screens` is a set, so the second round adds no new names: the count is of different screen
    // classes over both roads.
    EXPECT_EQ(screens.size(), 21u);
    EXPECT_TRUE(screens.contains("MainScreen") && screens.contains("WeddingView"));
}

// Each front end's --help lists the options it accepts and no other; an unknown option is
// refused with that front end's usage before anything starts.
TEST_F(RunnerTest, EachFrontEndListsAndAcceptsItsOwnOptions) {
    // `accepted` has to match the program's --help exactly, while `refused` holds options that
    // belong to the other front end.
    struct FrontEnd {
        std::string program;
        std::vector<std::string> accepted;
        std::vector<std::string> refused;
    };
    const std::vector<std::string> shared{"--size",     "--offline", "--seed",     "--assets",
                                          "--writable", "--script",  "--renderer", "--help"};
    std::vector<FrontEnd> frontEnds{
        {kHeadless, shared, {"--zoom", "--record"}},
    };
    frontEnds[0].accepted.insert(frontEnds[0].accepted.end(),
                                 {"--draw-every-frame", "--autoplay", "--rounds", "--frame-times"});
    // The player is checked when the build names one and its file exists; otherwise the test
    // covers the headless runner alone.
    if (!kPlayer.empty() && fs::exists(kPlayer)) {
        frontEnds.push_back(
            {kPlayer, shared, {"--draw-every-frame", "--autoplay", "--rounds", "--frame-times"}});
        // Index 1 is valid because the player was pushed just above.
        frontEnds[1].accepted.insert(frontEnds[1].accepted.end(), {"--zoom", "--record"});
    }
    for (const FrontEnd& f : frontEnds) {
        const Outcome help = runProgram({f.program, "--help"});
        EXPECT_EQ(help.status, 0) << f.program;
        // The options part: every line that starts an option's entry.
        std::vector<std::string> listed;
        // Cuts the text from its start to the first empty line after "Options:", so entries in
        // later parts of the help are not collected.
        std::istringstream lines(
            help.out.substr(0, help.out.find("\n\n", help.out.find("Options:"))));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("  --", 0) == 0) {
                // Takes the word after the two leading spaces. In "  --seed N" the next space is
                // at index 8, so 6 characters are taken, "--seed". When no space follows, the
                // length is huge and substr stops at the end of the line.
                listed.push_back(line.substr(2, line.find(' ', 2) - 2));
            }
        }
        // Both lists are sorted because the order of the help text does not matter here. An option
        // that is missing, extra or listed twice still makes them differ.
        std::vector<std::string> expected = f.accepted;
        std::sort(expected.begin(), expected.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected) << f.program << "\n" << help.out;
        for (const std::string& option : f.refused) {
            // The "x" stands where the option's value would be if it were known. The message must
            // name the option, which shows that parsing stopped there and not at the "x".
            const Outcome o = runProgram({f.program, option, "x", "--script", "-"}, "");
            EXPECT_EQ(o.status, 1) << f.program << " " << option;
            EXPECT_NE(o.err.find("unknown option '" + option + "'"), std::string::npos) << o.err;
            EXPECT_NE(o.err.find("Usage: "), std::string::npos) << o.err;
            EXPECT_EQ(o.out, "");
        }
    }
}

// --- Standard input, one command at a time --------------------------------------------------

TEST_F(RunnerTest, StandardInputAnswersEachDumpAtOnce) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the original pipe ends out of the child, which gets just the copies made
    // as descriptors 0, 1 and 2. If it also inherited the writing end of its own input, it would
    // not see that input end.
    ASSERT_EQ(pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
    const int err = open(path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Standard error goes to a file, so it can be read after the child has ended without a second
    // pipe to watch.
    Child child({kHeadless, "--script", "-"}, toChild[0], fromChild[1], err);
    ASSERT_TRUE(child.started());
    // The child has its copies now, so the parent gives up its own. Keeping fromChild[1] open
    // would keep the final read loop waiting forever, because a pipe ends when its last writer
    // closes.
    close(toChild[0]);
    close(fromChild[1]);
    close(err);

    // Shared between the calls of readLine: one read may bring more than a line, and the rest
    // waits here for the next call and for the check at the end.
    std::string pending;
    // One line from the child within `seconds`, or "" when none came.
    const auto readLine = [&](double seconds) -> std::string {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (const auto nl = pending.find('\n'); nl != std::string::npos) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                return line;
            }
            // Worked out anew on each pass against a fixed deadline, so output arriving in small
            // pieces does not extend the wait.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return "";
            }
            pollfd p{fromChild[0], POLLIN, 0};
            // A timeout or an interrupted poll goes back to the top, where the deadline decides
            // whether to go on.
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            char buf[65536];
            const ssize_t n = read(fromChild[0], buf, sizeof buf);
            // The child closed its output or the read failed. The empty string does not parse as
            // JSON, so the caller's ASSERT fails.
            if (n <= 0) {
                return "";
            }
            pending.append(buf, static_cast<std::size_t>(n));
        }
    };
    // The lambda returns nothing because ASSERT_EQ needs a void function. A failure leaves the
    // lambda, not the test.
    const auto send = [&](const std::string& text) {
        ASSERT_EQ(write(toChild[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };

    // The input stays open: each answer must come while the runner waits for more.
    send("wait 1\ndump -\n");
    const auto first = testjson::parse(readLine(60));
    ASSERT_TRUE(first.has_value());
    EXPECT_NEAR(first->at("time").get<double>(), 60 * kFrame, 1e-4);

    // The first second has already been played, so 3.2 s more make the 4.2 s that kToTitle waits.
    // The dump is sent separately to show that commands may arrive in pieces of any size.
    send("# the title screen\nwait 3.2\n");
    send("dump -\n");
    const auto second = testjson::parse(readLine(60));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->at("scene").get<std::string>(), "MainScreen");

    send("bogus\n");
    close(toChild[1]);
    EXPECT_EQ(child.wait(60), 1);
    // Nothing unasked for: its output, read to its end, holds no more than the two dumps.
    std::string rest = pending;
    char buf[4096];
    // Reads until the pipe ends, which it does because the child has exited and the parent closed
    // its copy of the writing end.
    for (ssize_t n; (n = read(fromChild[0], buf, sizeof buf)) > 0;) {
        rest.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(rest, "");
    close(fromChild[0]);
    EXPECT_EQ(readFile(path("err")), "line 6: unknown command 'bogus'\n");
}

TEST_F(RunnerTest, StandardInputEndsWithTheInputOrTheGame) {
    // Input that runs out is a normal end of the run, with status 0.
    const Outcome done = runProgram({kHeadless, "--script", "-"}, "wait 0.2\ndump -\n");
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(dumps(done).size(), 1u);
    // After the host's back key nothing more is read: not even a bad line.
    const Outcome ended = runProgram({kHeadless, "--script", "-"}, "hostback\ndump -\nbogus\n");
    // In a script file the bad third line would be refused before anything ran. From standard
    // input the lines are taken one at a time, so hostback ends the run before `bogus` is looked
    // at.
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err, "");
}

// --- Determinism --------------------------------------------------------------------------------

TEST_F(RunnerTest, SameScriptAndSeedGiveTheSameBytes) {
    // Two runs with the same seed go through loading, the title screen, a drag and a tap. Their
    // dumps and their pictures, one early and one late, are then compared byte by byte.
    std::vector<std::string> dumpsOut;
    std::vector<std::string> shots;
    for (int run = 0; run < 2; ++run) {
        const std::string shot = path("shot" + std::to_string(run) + ".png").string();
        const Outcome o =
            runScript(kToTitle + "screenshot " + shot + "\n" + kTapPlay +
                          "wait 2.5\ndrag 400 300 600 300 5 0.3\n" +
                          "tap 385 400\nwait 1.3\nscreenshot " + shot + ".2\ndump -\n",
                      {"--seed", "7"});
        ASSERT_EQ(o.status, 0) << o.err;
        dumpsOut.push_back(o.out);
        // Joins the two pictures of a run so that a difference in either one shows in a single
        // comparison.
        shots.push_back(readFile(shot) + readFile(shot + ".2"));
    }
    // Two empty results would also be equal, so this check and the size check below make sure that
    // there was something to compare; readFile gives an empty string for a picture that was not
    // written.
    EXPECT_FALSE(dumpsOut[0].empty());
    EXPECT_EQ(dumpsOut[0], dumpsOut[1]);
    EXPECT_GT(shots[0].size(), 100u);
    EXPECT_EQ(shots[0], shots[1]);
}
