// A player's session recorded through the player's input path (window pixels queued between
// frames, at most one touch or key a frame) and replayed by the runner: the same dump and the
// same screenshot bytes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/GameDriver.h"
#include "driver/Recorder.h"
#include "engine/render/Png.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Sprite.h"
#include "scenes/ceremonies/EngegnmentView.h"
#include "tests/support/Files.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

#ifdef VELMORA_HEADLESS_PATH
const std::string kHeadless = VELMORA_HEADLESS_PATH;
#else
const std::string kHeadless = std::string(VELMORA_BINARY_DIR) + "/tools/velmora-headless";
#endif

struct SessionCase {
    Size window;
    bool online;
    std::uint64_t seed;
};

// The player's loop around a driver: input queued from window pixels, handed over between
// frames, the recorder ticked after each frame.
struct Session {
    Session(const DriverOptions& options, const fs::path& file)
        : driver(options),
          recorder(std::in_place, driver, file.string(), "a test session"),
          input(driver) {}

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            input.deliver();
            recorder->frame();
            driver.frames(1);
        }
    }
    void wait(double seconds) { frames(static_cast<int>(seconds * 60 + 0.5)); }
    void waitFor(const std::string& screen) {
        for (int i = 0; i < 900 && driver.screenName() != screen; ++i) {
            frames(1);
        }
    }
    // A window pixel over the centre of a node.
    static Vec2 pixelOf(const Node* node) {
        return director().getView().designToView(GameDriver::worldCentre(node));
    }
    // A click as a mouse gives it: press and release arrive between the same two frames.
    void click(const Node* node) {
        const Vec2 p = pixelOf(node);
        input.touch(GameInput::Kind::Down, p, 0);
        input.touch(GameInput::Kind::Up, p, 0);
        frames(3);
    }

    GameDriver driver;
    std::optional<ScriptRecorder> recorder;
    QueuedInput input;
};

class RecordReplay : public ::testing::TestWithParam<SessionCase> {
  protected:
    void SetUp() override {
        const char* base = std::getenv("VELMORA_TEST_TMP");
        const fs::path root = base != nullptr ? fs::path(base) : fs::temp_directory_path();
        fs::create_directories(root);
        std::string pattern = (root / "record-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

// Moves that wait for the next frame merge only with a waiting move of the same finger: two
// fingers moving between two frames each keep their own last place.
TEST(QueuedInputTest, WaitingMovesMergePerFinger) {
    GameDriver driver;
    driver.frames(1);
    const auto pixel = [](Vec2 design) { return director().getView().designToView(design); };
    QueuedInput input(driver);
    const auto deliverAll = [&] {
        while (!input.empty()) {
            input.deliver();
            driver.frames(1);
        }
    };
    input.touch(GameInput::Kind::Down, pixel({100, 100}), 0);
    input.touch(GameInput::Kind::Down, pixel({300, 300}), 1);
    deliverAll();

    std::vector<GameInput> passed;
    driver.setInputObserver([&](const GameInput& i) { passed.push_back(i); });
    input.touch(GameInput::Kind::Move, pixel({110, 100}), 0);
    input.touch(GameInput::Kind::Move, pixel({120, 100}), 0);
    input.touch(GameInput::Kind::Move, pixel({310, 300}), 1);
    input.touch(GameInput::Kind::Move, pixel({320, 300}), 1);
    input.touch(GameInput::Kind::Move, pixel({130, 100}), 0);
    deliverAll();
    const struct {
        int id;
        Vec2 at;
    } expected[] = {{0, {120, 100}}, {1, {320, 300}}, {0, {130, 100}}};
    ASSERT_EQ(passed.size(), std::size(expected));
    for (std::size_t i = 0; i < passed.size(); ++i) {
        EXPECT_EQ(passed[i].kind, GameInput::Kind::Move) << i;
        EXPECT_EQ(passed[i].id, expected[i].id) << i;
        EXPECT_NEAR(passed[i].at.x, expected[i].at.x, 1e-3) << i;
        EXPECT_NEAR(passed[i].at.y, expected[i].at.y, 1e-3) << i;
    }
}

TEST_P(RecordReplay, TheRunnerReplaysASessionToTheSameDumpAndScreenshot) {
    const SessionCase c = GetParam();
    DriverOptions options;
    options.window = c.window;
    options.online = c.online;
    options.seed = c.seed;
    const fs::path recording = dir_ / "session.vscript";
    std::string endDump;
    {
        Session s(options, recording);
        s.waitFor("MainScreen");
        s.wait(2.2);
        // Online off and on again, then Play.
        s.input.setOnline(false);
        s.input.setOnline(true);
        s.click(s.driver.nodeByPicture("MS_Play.png"));
        // Each line is in the file as soon as it is written.
        EXPECT_NE(testsupport::readFile(recording).find("\ndown "), std::string::npos);
        s.waitFor("LevelScreen");
        s.wait(0.6);
        // The app goes to the background and comes back; a touch meanwhile is dropped.
        s.input.background();
        s.input.touch(GameInput::Kind::Down, {10, 10}, 0);
        s.frames(30);
        s.input.touch(GameInput::Kind::Cancel, {10, 10}, 0);
        s.input.foreground();
        s.frames(5);
        s.click(s.driver.nodeByPicture("LS_Level_1.png"));
        s.waitFor("EngegnmentView");
        s.wait(1.2);
        // The back key does nothing here, but reaches the game.
        s.input.keyBack();
        s.frames(2);
        auto* rings = s.driver.screenAs<EngegnmentView>();
        ASSERT_NE(rings, nullptr);
        // A ring for the bride; a drag of the mouse across the screen, two moves arriving
        // between each two frames (the game gets the later); a ring for the groom.
        s.click(rings->getPanel(0).thumbnails[1]);
        s.wait(0.5);
        const Vec2 from = Session::pixelOf(rings->getRing(0));
        s.input.touch(GameInput::Kind::Down, from, 0);
        s.frames(1);
        for (int i = 1; i <= 8; ++i) {
            s.input.touch(GameInput::Kind::Move, from + Vec2{20.0f * i - 10, 7.5f * i}, 0);
            s.input.touch(GameInput::Kind::Move, from + Vec2{20.0f * i, 7.5f * i}, 0);
            s.frames(1);
        }
        s.input.touch(GameInput::Kind::Up, from + Vec2{160, 60}, 0);
        s.frames(20);
        const Vec2 ring = Session::pixelOf(rings->getPanel(1).thumbnails[0]);
        s.input.touch(GameInput::Kind::Down, ring, 0);
        s.input.touch(GameInput::Kind::Up, ring, 0);
        s.wait(1.7);
        ASSERT_TRUE(s.input.empty());
        s.recorder.reset();  // ends the recording where the game stands
        ASSERT_TRUE(savePng((dir_ / "played.png").string(), s.driver.screenshot()));
        endDump = s.driver.dump();
    }

    const std::string script = testsupport::readFile(recording);
    std::size_t moves = 0;
    for (std::size_t at = script.find("\nmove "); at != std::string::npos;
         at = script.find("\nmove ", at + 1)) {
        ++moves;
    }
    EXPECT_EQ(moves, 8u) << script;
    for (const char* line :
         {"online on", "online off", "background", "foreground", "key back", "cancel ", "move "}) {
        EXPECT_NE(script.find(line), std::string::npos) << line << " not in\n" << script;
    }
    std::ofstream(dir_ / "replay.vscript")
        << script << "screenshot replayed.png\ndump replayed.json\n";
    const std::string size = std::to_string(static_cast<int>(c.window.width)) + "x" +
                             std::to_string(static_cast<int>(c.window.height));
    const std::string command = "cd '" + dir_.string() + "' && '" + kHeadless + "' --size " + size +
                                " --seed " + std::to_string(c.seed) +
                                (c.online ? "" : " --offline") +
                                " --script replay.vscript >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << testsupport::readFile(dir_ / "err.txt");
    EXPECT_EQ(testsupport::readFile(dir_ / "replayed.json"), endDump + "\n");
    EXPECT_EQ(testsupport::readFile(dir_ / "replayed.png"),
              testsupport::readFile(dir_ / "played.png"));
    EXPECT_NE(endDump.find("\"scene\":\"EngegnmentView\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sessions, RecordReplay,
                         ::testing::Values(SessionCase{{1080, 1920}, true, 7},
                                           SessionCase{{1024, 768}, false, 3}),
                         [](const auto& info) {
                             return info.param.online ? std::string("PortraitPhoneOnline")
                                                      : std::string("LandscapeTabletOffline");
                         });

}  // namespace
