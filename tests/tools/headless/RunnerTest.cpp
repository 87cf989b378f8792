// The headless runner and the player as a caller sees them: child processes fed scripts.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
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
#include <thread>
#include <vector>

#include "engine/platform/KeyValueStore.h"
#include "engine/render/Png.h"
#include "tests/support/Json.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

#ifdef VELMORA_HEADLESS_PATH
const std::string kHeadless = VELMORA_HEADLESS_PATH;
#else
const std::string kHeadless = std::string(VELMORA_BINARY_DIR) + "/tools/velmora-headless";
#endif
#ifdef VELMORA_PLAYER_PATH
const std::string kPlayer = VELMORA_PLAYER_PATH;
#else
const std::string kPlayer;
#endif

constexpr double kFrame = 0.016666668;

using testjson::Json;

// --- Child processes -------------------------------------------------------------------------

struct Outcome {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// A child in its own process group, so that a stuck one can be ended with all it started.
class Child {
  public:
    // `in`, `out`, `err`: file descriptors the child gets (kept open by the caller).
    Child(const std::vector<std::string>& argv, int in, int out, int err,
          const std::vector<int>& closeInChild = {}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in, 0);
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        posix_spawn_file_actions_adddup2(&actions, err, 2);
        for (int fd : closeInChild) {
            posix_spawn_file_actions_addclose(&actions, fd);
        }
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    ~Child() {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }

    // The exit status, or -1 when it did not exit normally within `seconds` (it is then ended).
    int wait(double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            int st = 0;
            const pid_t r = waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "a child did not finish within " << seconds << " s";
                kill(-pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

  private:
    pid_t pid_ = -1;
};

class RunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* base = std::getenv("VELMORA_TEST_TMP");
        fs::path root = base != nullptr ? fs::path(base) : fs::temp_directory_path();
        fs::create_directories(root);
        std::string pattern = (root / "runner-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ASSERT_TRUE(fs::exists(kHeadless)) << kHeadless;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path path(const std::string& name) const { return dir_ / name; }

    // Runs a program with `input` on its standard input.
    Outcome runProgram(const std::vector<std::string>& argv, const std::string& input = "",
                       double timeout = 120) {
        const std::string tag = std::to_string(runs_++);
        writeFile(path("in" + tag), input);
        const int in = open(path("in" + tag).c_str(), O_RDONLY | O_CLOEXEC);
        const int out =
            open(path("out" + tag).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err =
            open(path("err" + tag).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        Outcome o;
        {
            Child child(argv, in, out, err);
            EXPECT_TRUE(child.started()) << argv[0];
            if (child.started()) {
                o.status = child.wait(timeout);
            }
        }
        close(in);
        close(out);
        close(err);
        o.out = readAll(path("out" + tag));
        o.err = readAll(path("err" + tag));
        return o;
    }

    // Runs the runner on a script file holding `script`.
    Outcome runScript(const std::string& script, std::vector<std::string> options = {}) {
        const fs::path file = path("script" + std::to_string(runs_) + ".vscript");
        writeFile(file, script);
        std::vector<std::string> argv{kHeadless};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("--script");
        argv.push_back(file.string());
        return runProgram(argv);
    }

    // The dumps a run wrote to standard output, one a line, each parsed.
    static std::vector<Json> dumps(const Outcome& o) {
        std::vector<Json> out;
        std::istringstream lines(o.out);
        std::string line;
        while (std::getline(lines, line)) {
            auto j = testjson::parse(line);
            EXPECT_TRUE(j.has_value()) << "not one JSON value: " << line.substr(0, 200);
            if (j) {
                out.push_back(std::move(*j));
            }
        }
        return out;
    }

    // The one dump of a run that must succeed.
    Json onlyDump(const std::string& script, std::vector<std::string> options = {}) {
        const Outcome o = runScript(script, std::move(options));
        EXPECT_EQ(o.status, 0) << o.err;
        auto all = dumps(o);
        EXPECT_EQ(all.size(), 1u) << o.out.substr(0, 300);
        return all.empty() ? Json() : all.front();
    }

    fs::path dir_;
    int runs_ = 0;
};

int countCalls(const Json& calls, const std::string& field, const std::string& name) {
    int n = 0;
    for (const Json& c : calls) {
        n += c.at(field).get<std::string>() == name ? 1 : 0;
    }
    return n;
}

std::vector<std::string> audioOps(const Json& dump) {
    std::vector<std::string> ops;
    for (const Json& c : dump.at("audio")) {
        ops.push_back(c.at("op").get<std::string>());
    }
    return ops;
}

// Reaches the title screen (2 s of loading, touches 2 s later).
const std::string kToTitle = "wait 4.2\n";
// Play on the title screen ("MS_Play.png" at (512, 75), anchored at its bottom middle).
const std::string kTapPlay = "tap 512 100\n";
// The title screen's sound button.
const std::string kSoundButton = "964 135";

}  // namespace

// --- Every command, as the dump shows it ---------------------------------------------------

TEST_F(RunnerTest, TheDumpHoldsEveryMemberOfTheContract) {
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
    const Outcome o = runScript("wait 1.5\ndump -\nwait 0.01\ndump -\nwait 0\ndump -\n");
    ASSERT_EQ(o.status, 0) << o.err;
    const auto d = dumps(o);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_NEAR(d[0].at("time").get<double>(), 90 * kFrame, 1e-4);
    EXPECT_NEAR(d[1].at("time").get<double>(), 91 * kFrame, 1e-4);  // 0.01 s rounds to one frame
    EXPECT_NEAR(d[2].at("time").get<double>(), 91 * kFrame, 1e-4);
}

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
    EXPECT_EQ(d[1].at("globals").at("Music").get<double>(), 0);
    EXPECT_NEAR(d[2].at("time").get<double>() - d[1].at("time").get<double>(), 2 * kFrame, 1e-4);
    // After a cancelled touch and the button's busy time, a tap turns the sound back on.
    EXPECT_NEAR(d[3].at("time").get<double>() - d[2].at("time").get<double>(), 40 * kFrame, 1e-4);
    EXPECT_EQ(d[3].at("globals").at("Music").get<double>(), 1);
}

TEST_F(RunnerTest, TapOnPlayGoesThroughTheAdToTheLevelScreen) {
    const Json online = onlyDump(kToTitle + kTapPlay + "wait 3.5\ndump -\n");
    EXPECT_EQ(online.at("scene").get<std::string>(), "LevelScreen");
    EXPECT_EQ(countCalls(online.at("host"), "method", "ShowFullScreenAd"), 1);
    EXPECT_EQ(countCalls(online.at("host"), "method", "showBannerAd"), 1);

    // Offline, by option or by command, no interstitial is shown (and loading takes longer).
    const Json byOption = onlyDump(kToTitle + kTapPlay + "wait 3.5\ndump -\n", {"--offline"});
    const Json byCommand = onlyDump("online off\n" + kToTitle + kTapPlay + "wait 3.5\ndump -\n");
    for (const Json* d : {&byOption, &byCommand}) {
        EXPECT_EQ(d->at("scene").get<std::string>(), "LevelScreen");
        EXPECT_EQ(countCalls(d->at("host"), "method", "isConnectedToInternet"), 1);
        EXPECT_EQ(countCalls(d->at("host"), "method", "ShowFullScreenAd"), 0);
    }
    // And back on.
    const Json again = onlyDump(
        "online off\nonline on\n" + kToTitle + kTapPlay + "wait 3.5\ndump -\n", {"--offline"});
    EXPECT_EQ(countCalls(again.at("host"), "method", "ShowFullScreenAd"), 1);
}

TEST_F(RunnerTest, DragDownsMovesOverItsTimeAndLiftsAtTheEnd) {
    const Outcome o =
        runScript(kToTitle + "dump -\ndrag " + kSoundButton + " 600 400 10 0.5\ndump -\n");
    ASSERT_EQ(o.status, 0) << o.err;
    const auto d = dumps(o);
    ASSERT_EQ(d.size(), 2u);
    // Down on the sound button; 0.5 s of moves, then one frame for the lift.
    EXPECT_EQ(d[1].at("globals").at("Music").get<double>(), 0);
    EXPECT_NEAR(d[1].at("time").get<double>() - d[0].at("time").get<double>(), 31 * kFrame, 1e-4);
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
    ops.erase(ops.begin(), ops.begin() + static_cast<long>(audioOps(d[0]).size()));
    const std::vector<std::string> expected{
        "pauseMusic",  "pauseAllEffects",  "setMusicVolume", "setEffectsVolume",
        "resumeMusic", "resumeAllEffects", "setMusicVolume", "setEffectsVolume"};
    EXPECT_EQ(ops, expected);
    const auto& calls = d[1].at("audio");
    EXPECT_GT(calls[calls.size() - 6].at("value").get<double>(), 0);
    EXPECT_LT(calls[calls.size() - 6].at("value").get<double>(), 1e-30);
    EXPECT_EQ(calls.back().at("value").get<double>(), 1.0);
}

TEST_F(RunnerTest, HostBackEndsTheRunWithNothingMoreWritten) {
    const Outcome o = runScript("wait 1\ndump -\nhostback\ndump -\nscreenshot after.png\n");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(dumps(o).size(), 1u);
    EXPECT_EQ(o.err, "");
    EXPECT_FALSE(fs::exists(path("after.png")));
}

TEST_F(RunnerTest, ScreenshotsAndDumpFilesAtTheWindowSize) {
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
        for (int y = 0; y < h && !drawn; y += 7) {
            for (int x = 0; x < w && !drawn; x += 7) {
                const auto c = image->at(x, y);
                drawn = c.r + c.g + c.b > 0;
            }
        }
        EXPECT_TRUE(drawn) << size;
        // The file holds the same dump as standard output.
        EXPECT_EQ(readAll(file), o.out) << size;
        const auto d = dumps(o);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].at("window")[0].get<double>(), w);
        EXPECT_EQ(d[0].at("design")[0].get<double>(), w > h ? 1024 : 768);
        EXPECT_EQ(d[0].at("globals").at("isPhone").get<bool>(), std::string(size) == "1080x1920");
        if (std::string(size) == "1080x1920") {
            EXPECT_FLOAT_EQ(d[0].at("globals").at("phoneScale").get<double>(), 0.75);
            EXPECT_FLOAT_EQ(d[0].at("globals").at("phonePosChange").get<double>(), 128);
        }
    }
}

TEST_F(RunnerTest, WritableDirectoryHoldsTheStore) {
    const fs::path writable = path("data");
    const Json d = onlyDump("wait 0.1\ndump -\n", {"--writable", writable.string()});
    EXPECT_EQ(d.at("store").at("AdScaleRatio").get<double>(), 1.0);
    EXPECT_TRUE(fs::exists(writable / "velmora.store"));
}

// A folder on a file system of its own, mounted for one test and unmounted after: tiny, with
// no free inodes, or read-only. Empty path where mounting is not allowed (not root).
class SmallMount {
  public:
    SmallMount(const fs::path& at, const std::string& options) : at_(at) {
        fs::create_directories(at);
        const std::string command =
            "mount -t tmpfs -o " + options + " velmora-test '" + at.string() + "' 2>/dev/null";
        mounted_ = geteuid() == 0 && std::system(command.c_str()) == 0;
    }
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
    const std::vector<Case> cases{{"a regular file", "Not a directory"},
                                  {"a full disk", "No space left on device"},
                                  {"no free inodes", "No space left on device"},
                                  {"a read-only folder", "Read-only file system"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path writable = path("writable-" + std::to_string(&c - cases.data()));
        std::unique_ptr<SmallMount> mount;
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
        const std::string line = o.err.substr(0, o.err.find('\n'));
        EXPECT_EQ(o.err, line + "\n") << "one line";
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
                EXPECT_EQ("velmora-headless: " + call.at("arg").get<std::string>() +
                              "; the game goes on with its settings in memory",
                          line);
            }
        }
        EXPECT_EQ(notes, 2) << "launch and the loading screen each flush";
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

TEST_F(RunnerTest, AFileThatCannotBeWrittenIsAnErrorOfItsLine) {
    const Outcome o =
        runScript("wait 0.1\ndump -\ndump " + path("no/such/dir/x.json").string() + "\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(dumps(o).size(), 1u);  // what ran before it stands
    EXPECT_EQ(o.err.rfind("line 3: cannot write dump '", 0), 0u) << o.err;
    const Outcome shot = runScript("screenshot " + dir_.string() + "\n");
    EXPECT_EQ(shot.status, 1);
    EXPECT_EQ(shot.err.rfind("line 1: cannot write screenshot '", 0), 0u) << shot.err;
}

TEST_F(RunnerTest, UsageErrorsExitOneWithAClearMessage) {
    writeFile(path("ok.vscript"), "wait 0.1\n");
    const std::string ok = path("ok.vscript").string();
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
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
        EXPECT_EQ(o.err.rfind("velmora-headless: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
    const Outcome help = runProgram({kHeadless, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--script FILE"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
}

// --rounds plays the road again from the title; --frame-times writes a line per frame: the game
// time, the running screen's class, and the step's and the drawing's milliseconds.
TEST_F(RunnerTest, RoundsPlayTheRoadAgainAndFrameTimesListEveryFrame) {
    const fs::path times = path("frames.tsv");
    const Outcome o =
        runProgram({kHeadless, "--autoplay", "--rounds", "2", "--frame-times", times.string()});
    ASSERT_EQ(o.status, 0) << o.err;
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
    EXPECT_EQ(count("autoplay: the road is complete"), 1) << o.err;

    std::istringstream lines(readAll(times));
    int frames = 0;
    double last = 0;
    std::set<std::string> screens;
    for (std::string line; std::getline(lines, line); ++frames) {
        std::istringstream fields(line);
        std::string time, screen, step, draw, extra;
        ASSERT_TRUE(std::getline(fields, time, '\t') && std::getline(fields, screen, '\t') &&
                    std::getline(fields, step, '\t') && std::getline(fields, draw, '\t'))
            << line;
        EXPECT_FALSE(std::getline(fields, extra, '\t')) << line;
        // One line per frame of 1/60 s, in order.
        EXPECT_NEAR(std::stod(time) - last, 1.0 / 60, 1e-3) << line;
        last = std::stod(time);
        EXPECT_GE(std::stod(step), 0.0) << line;
        EXPECT_GE(std::stod(draw), 0.0) << line;
        screens.insert(screen);
    }
    // Two roads of about 467 s each.
    EXPECT_GT(frames, 2 * 60 * 400);
    EXPECT_EQ(screens.size(), 21u);
    EXPECT_TRUE(screens.contains("MainScreen") && screens.contains("WeddingView"));
}

// Each front end's --help lists the options it accepts and no other; an unknown option is
// refused with that front end's usage before anything starts.
TEST_F(RunnerTest, EachFrontEndListsAndAcceptsItsOwnOptions) {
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
    if (!kPlayer.empty() && fs::exists(kPlayer)) {
        frontEnds.push_back(
            {kPlayer, shared, {"--draw-every-frame", "--autoplay", "--rounds", "--frame-times"}});
        frontEnds[1].accepted.insert(frontEnds[1].accepted.end(), {"--zoom", "--record"});
    }
    for (const FrontEnd& f : frontEnds) {
        const Outcome help = runProgram({f.program, "--help"});
        EXPECT_EQ(help.status, 0) << f.program;
        // The options part: every line that starts an option's entry.
        std::vector<std::string> listed;
        std::istringstream lines(
            help.out.substr(0, help.out.find("\n\n", help.out.find("Options:"))));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("  --", 0) == 0) {
                listed.push_back(line.substr(2, line.find(' ', 2) - 2));
            }
        }
        std::vector<std::string> expected = f.accepted;
        std::sort(expected.begin(), expected.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected) << f.program << "\n" << help.out;
        for (const std::string& option : f.refused) {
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
    ASSERT_EQ(pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
    const int err = open(path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Child child({kHeadless, "--script", "-"}, toChild[0], fromChild[1], err);
    ASSERT_TRUE(child.started());
    close(toChild[0]);
    close(fromChild[1]);
    close(err);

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
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return "";
            }
            pollfd p{fromChild[0], POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            char buf[65536];
            const ssize_t n = read(fromChild[0], buf, sizeof buf);
            if (n <= 0) {
                return "";
            }
            pending.append(buf, static_cast<std::size_t>(n));
        }
    };
    const auto send = [&](const std::string& text) {
        ASSERT_EQ(write(toChild[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };

    // The input stays open: each answer must come while the runner waits for more.
    send("wait 1\ndump -\n");
    const auto first = testjson::parse(readLine(60));
    ASSERT_TRUE(first.has_value());
    EXPECT_NEAR(first->at("time").get<double>(), 60 * kFrame, 1e-4);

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
    for (ssize_t n; (n = read(fromChild[0], buf, sizeof buf)) > 0;) {
        rest.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(rest, "");
    close(fromChild[0]);
    EXPECT_EQ(readAll(path("err")), "line 6: unknown command 'bogus'\n");
}

TEST_F(RunnerTest, StandardInputEndsWithTheInputOrTheGame) {
    const Outcome done = runProgram({kHeadless, "--script", "-"}, "wait 0.2\ndump -\n");
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(dumps(done).size(), 1u);
    // After the host's back key nothing more is read: not even a bad line.
    const Outcome ended = runProgram({kHeadless, "--script", "-"}, "hostback\ndump -\nbogus\n");
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err, "");
}

// --- Determinism --------------------------------------------------------------------------------

TEST_F(RunnerTest, SameScriptAndSeedGiveTheSameBytes) {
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
        shots.push_back(readAll(shot) + readAll(shot + ".2"));
    }
    EXPECT_FALSE(dumpsOut[0].empty());
    EXPECT_EQ(dumpsOut[0], dumpsOut[1]);
    EXPECT_GT(shots[0].size(), 100u);
    EXPECT_EQ(shots[0], shots[1]);
}

// --- The player under a virtual display ----------------------------------------------------

class PlayerTest : public RunnerTest {
  protected:
    void SetUp() override {
        RunnerTest::SetUp();
        if (kPlayer.empty() || !fs::exists(kPlayer)) {
            GTEST_SKIP() << "the player is not part of this build (VELMORA_BUILD_PLAYER=OFF)";
        }
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps installs xvfb)";
        }
    }

    // Runs the player in a virtual display of its own, without a sound card.
    // `wrapper` runs the player's command line (its arguments) inside the display.
    Outcome runPlayer(const std::vector<std::string>& args, const std::string& input = "",
                      const std::vector<std::string>& wrapper = {}) {
        // Parallel tests start their search for a free display at different numbers.
        const std::string first = std::to_string(100 + getpid() % 400);
        std::vector<std::string> argv{"xvfb-run", "-a", "-n", first};
        argv.insert(argv.end(), wrapper.begin(), wrapper.end());
        // In a sanitizer build: the display libraries leave allocations behind at exit (the
        // session bus, modules unloaded under their own pointers), which is not the player's.
        argv.insert(argv.end(), {"env", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                 "ASAN_OPTIONS=detect_leaks=0", kPlayer});
        argv.insert(argv.end(), args.begin(), args.end());
        return runProgram(argv, input, 180);
    }
};

TEST_F(PlayerTest, AScriptInTheWindowShowsWhatTheRunnerShows) {
    const std::string script = kToTitle + kTapPlay + "wait 2.5\n";
    // Each renderer, asked of both the player and the runner, draws the same picture in both.
    for (const std::string renderer : {"software", "gl"}) {
        const std::vector<std::string> choice{"--renderer", renderer};
        writeFile(path("player.vscript"), script + "screenshot " + path("player.png").string() +
                                              "\ndump " + path("player.json").string() + "\n");
        std::vector<std::string> args{"--script", path("player.vscript").string(), "--writable",
                                      path("player-data-" + renderer).string()};
        args.insert(args.end(), choice.begin(), choice.end());
        const Outcome played = runPlayer(args);
        ASSERT_EQ(played.status, 0) << played.err;
        EXPECT_EQ(played.err.find("drawing with the software renderer"), std::string::npos)
            << played.err;

        const Outcome headless =
            runScript(script + "screenshot " + path("headless.png").string() + "\ndump -\n",
                      {"--renderer", renderer});
        ASSERT_EQ(headless.status, 0) << headless.err;

        const auto fromPlayer = engine::loadPng(path("player.png").string());
        const auto fromRunner = engine::loadPng(path("headless.png").string());
        ASSERT_TRUE(fromPlayer.has_value());
        ASSERT_TRUE(fromRunner.has_value());
        EXPECT_EQ(fromPlayer->width(), 1024);
        EXPECT_EQ(fromPlayer->height(), 768);
        EXPECT_TRUE(*fromPlayer == *fromRunner) << renderer;
        // The same game underneath: the same state, host calls and sounds.
        EXPECT_EQ(readAll(path("player.json")), headless.out) << renderer;
        EXPECT_EQ(dumps(headless).at(0).at("scene").get<std::string>(), "LevelScreen");
    }
}

// Where no GL context can be had, or GL is drawn by the processor (Mesa's llvmpipe, all that
// a virtual display has), the player by default says so in one line and draws with the software
// renderer what the runner draws.
TEST_F(PlayerTest, WithoutGlOnHardwareThePlayerDrawsWithTheSoftwareRenderer) {
    const Outcome headless = runScript(kToTitle + "screenshot " + path("runner.png").string());
    ASSERT_EQ(headless.status, 0) << headless.err;
    const auto fromRunner = engine::loadPng(path("runner.png").string());
    ASSERT_TRUE(fromRunner.has_value());
    const struct {
        const char* name;
        std::vector<std::string> wrapper;
        const char* why;
    } cases[] = {
        // EGL's dispatcher finds no vendor library, so no EGL display exists.
        {"no-egl",
         {"env", "__EGL_VENDOR_LIBRARY_FILENAMES=" + path("none.json").string()},
         "no OpenGL ES 2 for the window"},
        {"llvmpipe", {}, "drawn by the processor (llvmpipe"},
    };
    for (const auto& c : cases) {
        const std::string picture = path(std::string(c.name) + ".png").string();
        writeFile(path("fallback.vscript"), kToTitle + "screenshot " + picture + "\n");
        const Outcome played =
            runPlayer({"--script", path("fallback.vscript").string(), "--writable",
                       path(std::string(c.name) + "-data").string()},
                      "", c.wrapper);
        ASSERT_EQ(played.status, 0) << played.err;
        std::vector<std::string> lines;
        std::istringstream err(played.err);
        for (std::string line; std::getline(err, line);) {
            if (line.rfind("velmora:", 0) == 0) {
                lines.push_back(line);
            }
        }
        ASSERT_EQ(lines.size(), 1u) << c.name << ": " << played.err;
        EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("drawing with the software renderer"), std::string::npos)
            << lines[0];
        const auto fromPlayer = engine::loadPng(picture);
        ASSERT_TRUE(fromPlayer.has_value()) << c.name;
        EXPECT_TRUE(*fromPlayer == *fromRunner) << c.name;
    }
}

// With GL, ordinary frames read nothing back from GL, not even while a brush draws into a
// render target (the groom spa's first stroke), and a screen at rest under the banner (the
// level screen) sends nothing more to GL in a further 3 s.
TEST_F(PlayerTest, GlFramesReadNothingBackAndAtRestUploadNothing) {
    const auto counters = [&](const std::string& script) {
        writeFile(path("gl.vscript"), script);
        const fs::path stats = path("gl-stats");
        fs::remove(stats);
        const Outcome played =
            runPlayer({"--renderer", "gl", "--script", path("gl.vscript").string(), "--writable",
                       path("gl-data").string()},
                      "", {"env", "VELMORA_GL_STATS=" + stats.string()});
        EXPECT_EQ(played.status, 0) << played.err;
        std::map<std::string, long> values{{"uploads", -1}, {"readbacks", -1}};
        std::istringstream in(readAll(stats));
        for (std::string name; in >> name;) {
            in >> values[name];
        }
        return values;
    };
    const std::string spa =
        readAll(fs::path(VELMORA_SOURCE_DIR) / "tests/scripts/04-groom-spa.vscript");
    // Up to the twelfth move of the first stroke.
    std::size_t cut = spa.find("# Step 0");
    for (int i = 0; i < 12 && cut != std::string::npos; ++i) {
        cut = spa.find("\nmove ", cut + 1);
    }
    ASSERT_NE(cut, std::string::npos);
    const auto brushed = counters(spa.substr(0, cut + 1) + "wait 0.5\n");
    EXPECT_GT(brushed.at("uploads"), 0);
    EXPECT_EQ(brushed.at("readbacks"), 0);

    const auto shown = counters(kToTitle + kTapPlay + "wait 3\n");
    const auto rested = counters(kToTitle + kTapPlay + "wait 6\n");
    EXPECT_GT(shown.at("uploads"), 0);
    EXPECT_EQ(rested.at("uploads"), shown.at("uploads"));
    EXPECT_EQ(rested.at("readbacks"), 0);
}

// Without a display the player has no window to open: it says so and exits 1 at once, instead
// of running a game nobody sees.
TEST_F(PlayerTest, WithoutADisplayThePlayerExitsOneAndSaysSo) {
    const Outcome played =
        runProgram({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER",
                    "ASAN_OPTIONS=detect_leaks=0", kPlayer, "--writable", path("data").string()},
                   "", 30);
    EXPECT_EQ(played.status, 1) << played.err;
    EXPECT_NE(played.err.find("velmora: no display to open a window on"), std::string::npos)
        << played.err;
}

// Without a sound card the sound library's own complaints stay unseen: one line of ours says
// that the game plays without sound.
TEST_F(PlayerTest, WithoutSoundThePlayerSaysSoInOneLine) {
    writeFile(path("quiet.vscript"), "wait 0.5\n");
    const std::string first = std::to_string(100 + getpid() % 400);
    // ALSA with no configuration at all opens no device on any machine.
    const Outcome played = runProgram(
        {"xvfb-run", "-a", "-n", first, "env", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=alsa",
         "ALSA_CONFIG_PATH=/dev/null", "ASAN_OPTIONS=detect_leaks=0", kPlayer, "--script",
         path("quiet.vscript").string(), "--renderer", "software", "--writable",
         path("data").string()},
        "", 120);
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.err.find("ALSA lib"), std::string::npos) << played.err;
    std::size_t lines = 0;
    for (std::size_t at = played.err.find("velmora: no sound output"); at != std::string::npos;
         at = played.err.find("velmora: no sound output", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << played.err;
}

TEST_F(PlayerTest, ThePlayerEndsWithTheGameOrTheWindow) {
    // The host's back key ends the game: exit 0 at once.
    const Outcome back =
        runPlayer({"--script", "-", "--offline", "--writable", path("data").string()},
                  "wait 0.5\nhostback\nwait 30\n");
    EXPECT_EQ(back.status, 0) << back.err;

    // Without a script: the window runs until it is closed (here by SIGTERM, which SDL turns
    // into a quit). It is closed once it is up: the game writes its store at launch, after the
    // window has opened.
    const fs::path data = path("data-closed");
    writeFile(path("close.sh"),
              "\"$@\" & p=$!\n"
              "while [ ! -e '" +
                  (data / engine::KeyValueStore::kFileName).string() +
                  "' ] && kill -0 $p 2>/dev/null; do sleep 0.05; done\n"
                  "kill -TERM $p; wait $p\n");
    const Outcome closed =
        runPlayer({"--size", "1920x1080", "--zoom", "0.5", "--writable", data.string()}, "",
                  {"sh", path("close.sh").string()});
    EXPECT_EQ(closed.status, 0) << closed.err;
}

TEST_F(PlayerTest, ABadScriptLineIsReportedBeforeAWindowOpens) {
    writeFile(path("bad.vscript"), "wait 1\ntap 1\n");
    // No display is needed to find it.
    const Outcome o = runProgram({kPlayer, "--script", path("bad.vscript").string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "line 2: missing number: tap X Y\n");
    const Outcome zoom = runProgram({kPlayer, "--zoom", "0"});
    EXPECT_EQ(zoom.status, 1);
    EXPECT_NE(zoom.err.find("velmora: bad zoom '0'"), std::string::npos) << zoom.err;
}

// The player says a failed save as the runner does: once, in one line, and plays on.
TEST_F(PlayerTest, ASaveThatFailsIsSaidOnceInOneLine) {
    writeFile(path("regular"), "not a folder");
    writeFile(path("save.vscript"), "wait 4.2\ndump " + path("player.json").string() + "\n");
    const Outcome o = runPlayer({"--script", path("save.vscript").string(), "--writable",
                                 path("regular").string(), "--renderer", "software"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string start = "velmora: the settings were not saved to " +
                              (path("regular") / engine::KeyValueStore::kFileName).string() +
                              ": cannot create ";
    const std::size_t at = o.err.find(start);
    ASSERT_NE(at, std::string::npos) << o.err;
    EXPECT_EQ(o.err.find(start, at + 1), std::string::npos) << o.err;
    const std::string line = o.err.substr(at, o.err.find('\n', at) - at);
    EXPECT_NE(line.find("Not a directory; the game goes on with its settings in memory"),
              std::string::npos)
        << line;
    const auto dump = testjson::parse(readAll(path("player.json")));
    ASSERT_TRUE(dump.has_value());
    EXPECT_EQ(dump->at("scene").get<std::string>(), "MainScreen");
    EXPECT_TRUE(dump->at("store").at("isTrakingPermissionShown").get<bool>());
}

// A script run in the player with --record: drags whose moves share frames, several fingers
// at once and taps within one frame (the "&" form) replay in the runner to the same frame, dump
// and screenshot.
TEST_F(PlayerTest, TheRecordingOfAScriptReplaysFrameForFrame) {
    const std::string script =
        kToTitle + kTapPlay +
        "wait 3.5\n"
        // A fling of three moves in a frame and a bit (the last move and the up share a frame),
        // a slow drag back, and one of no time at all.
        "drag 800 300 200 300 3 0.02\n"
        "drag 200 300 800 300 5 0.5\n"
        "drag 500 300 520 300 1 0\n"
        // Two fingers, their events in pairs within a frame.
        "down 300 300 1\ndown 600 300 2 &\nmove 650 310 2\nmove 350 310 1 &\n"
        "up 650 310 2 &\nup 350 310 1\n"
        // Two taps, down and up, all within one frame.
        "down 100 100 3 &\nup 100 100 3 &\ndown 900 100 4 &\nup 900 100 4\n"
        "key back &\nwait 0.5\n";
    writeFile(path("played.vscript"), script + "screenshot " + path("played.png").string() +
                                          "\ndump " + path("played.json").string() + "\n");
    const Outcome played = runPlayer({"--script", path("played.vscript").string(), "--record",
                                      path("recorded.vscript").string(), "--writable",
                                      path("data").string(), "--renderer", "software"});
    ASSERT_EQ(played.status, 0) << played.err;
    const std::string recording = readAll(path("recorded.vscript"));
    EXPECT_NE(recording.find("\nmove 200 300 &  # "), std::string::npos) << recording;
    EXPECT_NE(recording.find("\ndown 100 100 3 &  # "), std::string::npos) << recording;

    const Outcome replayed =
        runScript(recording + "screenshot " + path("replayed.png").string() + "\ndump -\n");
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, readAll(path("played.json")));
    EXPECT_EQ(readAll(path("replayed.png")), readAll(path("played.png")));
    const auto all = dumps(replayed);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].at("scene").get<std::string>(), "LevelScreen");
}

// A mouse click in the real window, with --record: the recording holds the touch where the
// click reached the game, and the runner replays it onto the level screen.
TEST_F(PlayerTest, TheRecordingOfAClickInTheWindowReplaysInTheRunner) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps installs it)";
    }
    const fs::path data = path("data-recorded");
    const fs::path recording = path("clicks.vscript");
    // Once the window is up (the game writes its store at launch), the title screen takes
    // touches 4 s of game time later; Play (512, 75 anchored at its bottom) is clicked after 6 s,
    // the level screen is there 3.5 s after that.
    writeFile(path("click.sh"),
              "\"$@\" & p=$!\n"
              "while [ ! -e '" +
                  (data / engine::KeyValueStore::kFileName).string() +
                  "' ] && kill -0 $p 2>/dev/null; do sleep 0.05; done\n"
                  "w=$(xdotool search --sync --name '^Velmora$' | head -n 1)\n"
                  "sleep 6\n"
                  "xdotool mousemove --window \"$w\" 512 643 click 1\n"
                  "sleep 5\n"
                  "kill -TERM $p; wait $p\n");
    const Outcome played = runPlayer({"--record", recording.string(), "--writable", data.string()},
                                     "", {"sh", path("click.sh").string()});
    ASSERT_EQ(played.status, 0) << played.err;
    const std::string script = readAll(recording);
    EXPECT_NE(script.find("\ndown 512 125  # "), std::string::npos) << script;
    EXPECT_NE(script.find("\nup 512 125  # "), std::string::npos) << script;
    const Outcome replayed = runScript(script + "dump -\n");
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    const auto all = dumps(replayed);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].at("scene").get<std::string>(), "LevelScreen");
    EXPECT_GT(all[0].at("time").get<double>(), 9.0);
}
