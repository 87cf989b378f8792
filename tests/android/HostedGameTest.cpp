// The hosted game's handling of what an app's GL thread may send out of line: calls before the
// game starts, a surface that changes size, touches of an unknown phase or at no number.
#include "android/HostedGame.h"

#include <gtest/gtest.h>

#include "engine/platform/Audio.h"
#include "engine/platform/KeyValueStore.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

// Collects the game's log lines and the inputs that reach its driver, so that the tests can check
// both what was refused and what got through.
class HostedGameTest : public ::testing::Test {
  protected:
    HostedGameTest()
        : game_(HostedGame::Setup{
              {}, {}, {}, {}, [this](const std::string& line) { log_.push_back(line); }}) {}

    // The driver exists only after a usable surface size, so the observer can be set no earlier. A
    // failed ASSERT here leaves this helper only, not the test that called it.
    void start(int width, int height) {
        game_.surfaceChanged(width, height);
        ASSERT_NE(game_.driver(), nullptr);
        game_.driver()->setInputObserver(
            [this](const GameInput& input) { inputs_.push_back(input); });
    }

    // Searches for a part of a line, so the tests depend on the telling words and not on the full
    // message.
    bool logged(const std::string& part) const {
        for (const std::string& line : log_) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> log_;
    std::vector<GameInput> inputs_;
    // Declared last so that it is built after the two lists and destroyed before them; its
    // callbacks write to them through this.
    HostedGame game_;
};

TEST_F(HostedGameTest, CallsBeforeTheSurfaceSizeAreRefusedWithALine) {
    game_.drawFrame(1'000'000'000);
    game_.touches(0, {{0, 10, 10}});
    game_.keyBack();
    game_.pause();
    game_.resume();
    EXPECT_EQ(game_.dump(), std::nullopt);
    EXPECT_EQ(game_.driver(), nullptr);
    EXPECT_TRUE(logged("before the surface's size")) << testing::PrintToString(log_);

    // A zero width is refused and must not create a driver either.
    game_.surfaceChanged(0, 1920);
    EXPECT_EQ(game_.driver(), nullptr);
    EXPECT_TRUE(logged("must be positive"));
}

TEST_F(HostedGameTest, ANewSurfaceSizeKeepsTheGamesWindowAndScalesTouches) {
    start(1080, 1920);
    game_.surfaceChanged(1080, 1920);
    // Also shows that the first, valid size logged nothing.
    EXPECT_TRUE(log_.empty()) << "the same size again does nothing";

    game_.surfaceChanged(540, 960);
    EXPECT_TRUE(logged("cannot change its window")) << testing::PrintToString(log_);
    const std::string dump = *game_.dump();
    EXPECT_NE(dump.find("\"window\":[1080,1920]"), std::string::npos) << dump.substr(0, 200);

    // The centre of the half-size surface is the centre of the portrait design area.
    game_.touches(0, {{4, 270, 480}});
    ASSERT_EQ(inputs_.size(), 1u);
    EXPECT_EQ(inputs_[0].kind, GameInput::Kind::Down);
    EXPECT_EQ(inputs_[0].id, 4);
    // The surface is now 540 by 960 and the design area 768 by 1024: x is 270 / 540 * 768 = 384,
    // and y, turned upside down, is (1 - 480 / 960) * 1024 = 512.
    EXPECT_NEAR(inputs_[0].at.x, 384, 0.01);
    EXPECT_NEAR(inputs_[0].at.y, 512, 0.01);
}

TEST_F(HostedGameTest, TouchesOfNoPhaseOrAtNoNumberAreRefused) {
    start(1080, 1920);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The valid phases are 0 to 3, so 4 and -1 lie just outside on either side.
    game_.touches(4, {{0, 10, 10}});
    game_.touches(-1, {{0, 10, 10}});
    // One bad coordinate is enough to refuse a pointer: the first has a bad x, the second a bad y.
    game_.touches(0, {{1, nan, 10}, {2, 10, std::numeric_limits<float>::infinity()}});
    EXPECT_TRUE(inputs_.empty());
    EXPECT_TRUE(logged("touch phase 4 refused"));
    EXPECT_TRUE(logged("not a number"));

    // Every phase by its number, each pointer of the call in order; y down becomes y up.
    game_.touches(0, {{7, 0, 1920}});
    game_.touches(1, {{7, 1080, 0}, {8, 540, 960}});
    game_.touches(2, {{7, 1080, 0}});
    game_.touches(3, {{8, 540, 960}});
    // Four calls give five inputs, because the second call carries two pointers.
    ASSERT_EQ(inputs_.size(), 5u);
    const GameInput::Kind kinds[] = {GameInput::Kind::Down, GameInput::Kind::Move,
                                     GameInput::Kind::Move, GameInput::Kind::Up,
                                     GameInput::Kind::Cancel};
    const int ids[] = {7, 7, 8, 7, 8};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(inputs_[i].kind, kinds[i]) << i;
        EXPECT_EQ(inputs_[i].id, ids[i]) << i;
    }
    // Surface point (0, 1920) is the bottom left corner, the design origin; (1080, 0) is the top
    // right corner, (768, 1024).
    EXPECT_NEAR(inputs_[0].at.x, 0, 0.01);
    EXPECT_NEAR(inputs_[0].at.y, 0, 0.01);
    EXPECT_NEAR(inputs_[1].at.x, 768, 0.01);
    EXPECT_NEAR(inputs_[1].at.y, 1024, 0.01);
}

// Plays nothing; counts the end.
class EndCountingAudio : public engine::AudioEngine {
  public:
    // The counter belongs to the test and must outlive this object, which goes away with the game.
    explicit EndCountingAudio(int& ends) : ends_(ends) {}
    void playBackgroundMusic(const std::string&, bool) override {}
    void pauseBackgroundMusic() override {}
    void resumeBackgroundMusic() override {}
    void stopBackgroundMusic() override {}
    void setBackgroundMusicVolume(float) override {}
    float backgroundMusicVolume() const override { return 1; }
    unsigned playEffect(const std::string&, bool, float, float, float) override { return 1; }
    void stopEffect(unsigned) override {}
    void pauseAllEffects() override {}
    void resumeAllEffects() override {}
    void stopAllEffects() override {}
    void setEffectsVolume(float) override {}
    float effectsVolume() const override { return 1; }
    void end() override { ++ends_; }

  private:
    int& ends_;
};

TEST(HostedGameEndTest, DestroyEndsTheAudioAndFlushesTheStore) {
    const char* tmp = std::getenv("VELMORA_TEST_TMP");
    const std::filesystem::path dir =
        std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / "hosted-game-end";
    // A store left by an earlier, interrupted run could otherwise satisfy the check at the end.
    std::filesystem::remove_all(dir);
    int ends = 0;
    {
        // The inner block ends the game's life before the checks; its destructor is what is being
        // tested.
        HostedGame game({{},
                         dir.string(),
                         {},
                         [&ends] { return std::make_unique<EndCountingAudio>(ends); },
                         [](const std::string&) {}});
        game.surfaceChanged(1920, 1080);
        game.drawFrame(0);
        // Frame times are in nanoseconds: this is 16,666,666, one sixtieth of a second after the
        // first frame.
        game.drawFrame(1'000'000'000 / 60);
        // A value the game has not flushed yet.
        engine::store().setBoolForKey("HostedGameEndTest", true);
        // The end must not come while the game is still alive.
        EXPECT_EQ(ends, 0);
    }
    EXPECT_EQ(ends, 1);
    // A second store object reads the file anew, so finding the value proves that it was written
    // to disk.
    engine::KeyValueStore reopened((dir / engine::KeyValueStore::kFileName).string());
    EXPECT_TRUE(reopened.getBoolForKey("HostedGameEndTest"));
    std::filesystem::remove_all(dir);
}

}  // namespace
