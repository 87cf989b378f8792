// The desktop player as a caller sees it, under a virtual display: it runs the runner's
// scripts and shows what the runner shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/KeyValueStore.h"
#include "engine/render/Png.h"
#include "tests/support/RunnerFixture.h"

using namespace runnertest;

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
        EXPECT_EQ(readFile(path("player.json")), headless.out) << renderer;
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

// The software frame reaches the window only where it changed, straight or halved: read back
// from the display after every frame presented, the window holds the game's frame (with the
// host's overlays), or at half size each pixel the rounded mean of the frame's 2 x 2 block
// under it. Over the title's animation, the tap, the fade and the level screen with its banner;
// through memory shared with the X server, and through SDL's window surface where that is not
// to be had (asked for here) or the display has 16 bits a pixel (SDL converts the pixels, its
// channels keeping their top bits).
TEST_F(PlayerTest, TheWindowHoldsEveryPresentedFrameAtItsOwnSizeAndAtHalf) {
    writeFile(path("shown.vscript"), kToTitle + "wait 2\n" + kTapPlay + "wait 2\n");
    const std::string first = std::to_string(100 + getpid() % 400);
    struct Case {
        const char* zoom;
        const char* depth;
        const char* noShm;
        const char* pixels;  // how they reach the window
    };
    for (const Case& c : {Case{"1", "24", "0", "shared"}, Case{"0.5", "24", "0", "shared"},
                          Case{"1", "24", "1", "surface"}, Case{"0.5", "16", "0", "surface"}}) {
        const auto& [zoom, depth, noShm, pixels] = c;
        const std::string name = std::string(zoom) + "-" + depth + "-" + noShm;
        const fs::path report = path("check-" + name);
        const Outcome played = runProgram({"xvfb-run",
                                           "-a",
                                           "-n",
                                           first,
                                           "-s",
                                           std::string("-screen 0 1280x1024x") + depth,
                                           "env",
                                           "SDL_VIDEODRIVER=x11",
                                           "SDL_AUDIODRIVER=dummy",
                                           "ASAN_OPTIONS=detect_leaks=0",
                                           "VELMORA_CHECK_WINDOW=" + report.string(),
                                           std::string("VELMORA_NO_SHM=") + noShm,
                                           kPlayer,
                                           "--renderer",
                                           "software",
                                           "--zoom",
                                           zoom,
                                           "--script",
                                           path("shown.vscript").string(),
                                           "--writable",
                                           path("data-" + name).string()},
                                          "", 180);
        ASSERT_EQ(played.status, 0) << played.err;
        std::map<std::string, std::string> read;
        std::istringstream in(readFile(report));
        for (std::string key; in >> key;) {
            in >> read[key];
        }
        std::map<std::string, long> values{{"presented", -1}, {"differing", -1}, {"unread", -1}};
        for (auto& [key, value] : values) {
            if (read.contains(key)) {
                value = std::stol(read[key]);
            }
        }
        EXPECT_EQ(read["pixels"], pixels) << name;
        // Of 8.2 s of game at 60 steps a second, a player behind real time (the read-backs, a
        // sanitizer build) presents fewer, but still many.
        EXPECT_GE(values.at("presented"), 10) << name;
        EXPECT_EQ(values.at("unread"), 0) << name;
        EXPECT_EQ(values.at("differing"), 0) << name;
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
        std::istringstream in(readFile(stats));
        for (std::string name; in >> name;) {
            in >> values[name];
        }
        return values;
    };
    const std::string spa =
        readFile(fs::path(VELMORA_SOURCE_DIR) / "tests/scripts/04-groom-spa.vscript");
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
    const std::string script = readFile(recording);
    EXPECT_NE(script.find("\ndown 512 125  # "), std::string::npos) << script;
    EXPECT_NE(script.find("\nup 512 125  # "), std::string::npos) << script;
    const Outcome replayed = runScript(script + "dump -\n");
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    const auto all = dumps(replayed);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].at("scene").get<std::string>(), "LevelScreen");
    EXPECT_GT(all[0].at("time").get<double>(), 9.0);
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
    const auto dump = testjson::parse(readFile(path("player.json")));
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
    const std::string recording = readFile(path("recorded.vscript"));
    EXPECT_NE(recording.find("\nmove 200 300 &  # "), std::string::npos) << recording;
    EXPECT_NE(recording.find("\ndown 100 100 3 &  # "), std::string::npos) << recording;

    const Outcome replayed =
        runScript(recording + "screenshot " + path("replayed.png").string() + "\ndump -\n");
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, readFile(path("played.json")));
    EXPECT_EQ(readFile(path("replayed.png")), readFile(path("played.png")));
    const auto all = dumps(replayed);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].at("scene").get<std::string>(), "LevelScreen");
}
