// The four tap-to-cycle scenes played through their tools: each tap shows the next design of a
// category, the scene completes once every category is on, and Next then leads on.
#include "scenes/common/TapCycleView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "app/SceneHelpers.h"
#include "engine/core/Misses.h"
#include "engine/scene/ParticleSystem.h"
#include "tests/support/LevelFixture.h"

using namespace engine;
using namespace scenetest;

namespace {

constexpr const char* kCue = "View Complate Particle.mp3";
constexpr const char* kTapItem = "Tap Button.mp3";
// Longer than a tool's pulse (0.1 s down, 0.1 s back).
constexpr double kAfterPulse = 0.25;

// What each scene promises, from its description.
struct SceneCase {
    const char* name;
    int level;
    const char* className;
    // The design picture of each category: "%d" the category number then the design number,
    // or the design number alone.
    std::vector<const char*> pictures;
    std::vector<int> designs;
    bool tapsDuringPulse;
    bool nextHidden;
    int nextLevel;
    bool adOnNext;
    // The category whose tool is dimmed (opacity 150) and takes no tap until the first tool
    // tap; -1 for none.
    int dimmedUntilFirstTap = -1;
};

const SceneCase kCard{"Card",
                      3,
                      "CardView",
                      {"Card_Use_1_Item_%d.png", "Card_Use_2_Item_%d.png", "Card_Use_3_Item_%d.png",
                       "Card_Use_4_Item_%d.png"},
                      {10, 10, 10, 6},
                      false,
                      false,
                      4,
                      false};
const SceneCase kHand{
    "HandOrnaments",
    10,
    "HandOrnamentView",
    {"HandOrn_Use_1_Item_%d.png", "HandOrn_Use_2_Item_%d.png", "HandOrn_Use_3_Item_%d.png"},
    {10, 10, 10},
    false,
    false,
    11,
    false};
const SceneCase kChura{"Chura",  11,   "ChuraView", {"GC_Chain_0%d.png", "GC_Chura_0%d.png"},
                       {10, 10}, true, true,        12,
                       true,     1};
const SceneCase kGajra{
    "Gajra",  16,   "GajraView", {"Gajra_Use_1_Item_%d.png", "Gajra_Use_2_Item_%d.png"},
    {10, 10}, true, false,       17,
    false};

const SceneCase kScenes[] = {kCard, kHand, kChura, kGajra};

void PrintTo(const SceneCase& s, std::ostream* os) {
    *os << s.name;
}

std::string picture(const SceneCase& s, int c, int design) {
    char name[64];
    std::snprintf(name, sizeof name, s.pictures[static_cast<std::size_t>(c)], design);
    return name;
}

struct Game : LevelFixture<TapCycleView> {
    explicit Game(const SceneCase& s, Size window = kTablet)
        : LevelFixture(s.level, levelOptions(window)) {
        ready();
    }

    void tapTool(int c) { tap(view->getTool(c)); }
    std::string shown(int c) const { return view->getItem(c)->getPicture(); }
    bool drawn(int c) const {
        const Sprite* item = view->getItem(c);
        return item->isVisible() && item->getOpacity() == 255;
    }
    int sparkles() const { return GameDriver::particleSystems(view, "cloth_stars.plist"); }
    // Where the last sparkle burst, in the layer.
    Vec2 lastSparkle() const {
        Vec2 at{-1, -1};
        for (const auto& child : view->getChildren()) {
            const auto* p = dynamic_cast<const ParticleSystem*>(child.get());
            if (p != nullptr && p->getDescription() == "cloth_stars.plist") {
                at = p->getPosition();
            }
        }
        return at;
    }
};

// Pictures asked for and not found in the placeholder art.
std::vector<std::string> missingPictures() {
    std::vector<std::string> pictures;
    for (const std::string& name : missingResources()) {
        if (name.ends_with(".png")) {
            pictures.push_back(name);
        }
    }
    return pictures;
}

// The node's world box lies in the window's design area.
bool onScreen(const Node* node) {
    const Size area = designSize();
    const Rect box = GameDriver::worldBox(node);
    return box.getMinX() >= 0 && box.getMinY() >= 0 && box.getMaxX() <= area.width &&
           box.getMaxY() <= area.height;
}

// The node's centre is in the window's design area.
bool centreOnScreen(const Node* node) {
    return Rect(Vec2{0, 0}, designSize()).containsPoint(GameDriver::worldCentre(node));
}

std::string windowName(Size w) {
    return w.width > w.height ? "LandscapeTablet" : "PortraitPhone";
}

struct PlayCase {
    SceneCase scene;
    Size window;
};

void PrintTo(const PlayCase& c, std::ostream* os) {
    *os << c.scene.name << " on " << c.window.width << "x" << c.window.height;
}

class TapCyclePlay : public ::testing::TestWithParam<PlayCase> {};

// A player taps each tool once, in order: every category shows its first design with a sparkle
// at its place; the last one brings the completion cue; Next leads to the following level.
TEST_P(TapCyclePlay, EachToolOnceCompletesAndNextLeadsOn) {
    const SceneCase& s = GetParam().scene;
    Game game(s, GetParam().window);
    ASSERT_NE(game.view, nullptr);
    EXPECT_STREQ(game.view->className(), s.className);
    ASSERT_EQ(game.view->categoryCount(), static_cast<int>(s.designs.size()));
    Sprite* next = game.view->getNextButton();
    EXPECT_EQ(next->getScale(), s.nextHidden ? 0.0f : 1.0f);
    for (int c = 0; c < game.view->categoryCount(); ++c) {
        EXPECT_EQ(game.view->getTool(c)->getOpacity(), c == s.dimmedUntilFirstTap ? 150 : 255);
    }

    for (int c = 0; c < game.view->categoryCount(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(onScreen(game.view->getTool(c)));
        EXPECT_EQ(game.view->getTool(c)->getTag(), 0);
        const std::size_t mark = game.audioMark();
        const int sparkles = game.sparkles();
        game.tapTool(c);
        EXPECT_EQ(game.shown(c), picture(s, c, 1));
        EXPECT_TRUE(game.drawn(c));
        EXPECT_TRUE(centreOnScreen(game.view->getItem(c)));
        EXPECT_EQ(game.view->getTool(c)->getTag(), 1);
        EXPECT_EQ(game.view->getCurrentCategory(), c);
        for (int t = 0; t < game.view->categoryCount(); ++t) {
            EXPECT_EQ(game.view->getTool(t)->getOpacity(), 255) << "tool " << t;
        }
        EXPECT_EQ(game.effects(kTapItem, mark), 1);
        EXPECT_EQ(game.sparkles(), sparkles + 1);
        EXPECT_LT(game.lastSparkle().distance(game.view->getItem(c)->getPosition()), 0.01f);
        const bool last = c + 1 == game.view->categoryCount();
        EXPECT_EQ(game.view->isComplete(), last);
        EXPECT_EQ(game.effects(kCue), last ? 1 : 0);
        game.driver.wait(kAfterPulse);
    }
    EXPECT_EQ(GameDriver::particleSystems(game.view, "longstar.plist"), 1);
    ASSERT_EQ(next->getNumberOfRunningActions(), 1u);
    game.driver.wait(0.6);  // grown (from 0 where hidden) and pulsing
    EXPECT_GT(next->getScale(), 0.75f);
    EXPECT_TRUE(onScreen(next));

    game.tap(next);
    game.driver.wait(0.5);
    auto* loading = game.driver.screenAs<LoadingScreen>();
    ASSERT_NE(loading, nullptr) << game.driver.screenName();
    EXPECT_EQ(whichLevel, s.nextLevel);
    EXPECT_EQ(loading->getLevel(), s.nextLevel);
    EXPECT_EQ(loading->getAdFlag(), s.adOnNext);
}

std::vector<PlayCase> playCases() {
    std::vector<PlayCase> cases;
    for (const SceneCase& s : kScenes) {
        for (Size window : {kTablet, kPhonePortrait}) {
            cases.push_back({s, window});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Scenes, TapCyclePlay, ::testing::ValuesIn(playCases()),
                         [](const auto& info) {
                             return std::string(info.param.scene.name) + "_" +
                                    windowName(info.param.window);
                         });

class TapCycleScene : public ::testing::TestWithParam<SceneCase> {};

// Every category runs through its designs, 1 to 10 (1 to 6 for the card's fourth layer), and
// then starts again at 1; the tool's tag follows the design on show.
TEST_P(TapCycleScene, EveryCategoryCyclesAndWraps) {
    const SceneCase& s = GetParam();
    for (int c = 0; c < static_cast<int>(s.designs.size()); ++c) {
        SCOPED_TRACE(c);
        Game game(s);
        ASSERT_NE(game.view, nullptr);
        if (c == s.dimmedUntilFirstTap) {
            game.tapTool(0);
            game.driver.wait(kAfterPulse);
        }
        const int designs = s.designs[static_cast<std::size_t>(c)];
        std::vector<std::string> seen;
        std::vector<std::string> expected;
        for (int k = 1; k <= designs + 2; ++k) {
            game.tapTool(c);
            game.driver.wait(kAfterPulse);
            seen.push_back(game.shown(c));
            const int design = k > designs ? k - designs : k;
            expected.push_back(picture(s, c, design));
            EXPECT_EQ(game.view->getTool(c)->getTag(), design);
        }
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(missingPictures(), std::vector<std::string>{});
    }
}

// A second tap while the tool still pulses from the first: ignored by the card and the hand
// ornaments, taken by the chura and the gajra. Once the pulse is over, every scene takes it.
TEST_P(TapCycleScene, TapsDuringThePulse) {
    const SceneCase& s = GetParam();
    Game game(s);
    ASSERT_NE(game.view, nullptr);
    Sprite* tool = game.view->getTool(0);
    game.tapTool(0);
    ASSERT_GT(tool->getNumberOfRunningActions(), 0u);
    game.tapTool(0);
    const int afterQuickTaps = s.tapsDuringPulse ? 2 : 1;
    EXPECT_EQ(tool->getTag(), afterQuickTaps);
    EXPECT_EQ(game.shown(0), picture(s, 0, afterQuickTaps));
    EXPECT_EQ(game.effects(kTapItem), afterQuickTaps);

    game.driver.wait(kAfterPulse);
    EXPECT_EQ(tool->getNumberOfRunningActions(), 0u);
    EXPECT_NEAR(tool->getScale(), 1.0f, 1e-4f);
    game.tapTool(0);
    EXPECT_EQ(tool->getTag(), afterQuickTaps + 1);
}

// One category tapped many times never completes the scene; the first tap that brings the
// last missing category completes it, once: later taps keep cycling and sparkling without a
// second cue or a second pulse.
TEST_P(TapCycleScene, CompletesOnceAndOnlyWithEveryCategory) {
    const SceneCase& s = GetParam();
    Game game(s);
    ASSERT_NE(game.view, nullptr);
    const int categories = game.view->categoryCount();
    Sprite* next = game.view->getNextButton();
    for (int k = 0; k < 12; ++k) {
        game.tapTool(0);
        game.driver.wait(kAfterPulse);
    }
    // All but the last category, each many times.
    for (int c = 1; c + 1 < categories; ++c) {
        for (int k = 0; k < 11; ++k) {
            game.tapTool(c);
            game.driver.wait(kAfterPulse);
        }
    }
    game.driver.wait(1);
    EXPECT_FALSE(game.view->isComplete());
    EXPECT_EQ(game.effects(kCue), 0);
    EXPECT_EQ(next->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(next->getScale(), s.nextHidden ? 0.0f : 1.0f);

    game.tapTool(categories - 1);
    EXPECT_TRUE(game.view->isComplete());
    EXPECT_EQ(game.effects(kCue), 1);
    game.driver.wait(kAfterPulse);

    const std::size_t mark = game.audioMark();
    const int sparkles = game.sparkles();
    for (int round = 0; round < 3; ++round) {
        for (int c = 0; c < categories; ++c) {
            game.tapTool(c);
            game.driver.wait(kAfterPulse);
        }
    }
    EXPECT_EQ(game.effects(kCue, mark), 0);
    EXPECT_EQ(game.effects(kTapItem, mark), 3 * categories);
    EXPECT_EQ(game.sparkles(), sparkles + 3 * categories);
    EXPECT_EQ(GameDriver::particleSystems(game.view, "longstar.plist"), 1);
    EXPECT_EQ(next->getNumberOfRunningActions(), 1u);
}

// Before completion: where Next is shown it leaves at once, and the tools take no further tap;
// where it is hidden, its place takes no tap at all.
TEST_P(TapCycleScene, NextBeforeCompletion) {
    const SceneCase& s = GetParam();
    Game game(s);
    ASSERT_NE(game.view, nullptr);
    Sprite* next = game.view->getNextButton();
    const Vec2 nextAt = game.world(next->getPosition());
    game.driver.tap(nextAt);
    if (s.nextHidden) {
        game.driver.wait(1);
        EXPECT_EQ(game.driver.screen(), game.view);
        EXPECT_EQ(game.effects("touch.mp3"), 0);
        game.tapTool(0);
        EXPECT_EQ(game.view->getTool(0)->getTag(), 1);
        return;
    }
    const std::size_t mark = game.audioMark();
    game.tapTool(0);
    EXPECT_EQ(game.effects(kTapItem, mark), 0);
    EXPECT_EQ(game.view->getTool(0)->getTag(), 0);
    game.driver.wait(0.5);
    auto* loading = game.driver.screenAs<LoadingScreen>();
    ASSERT_NE(loading, nullptr) << game.driver.screenName();
    EXPECT_EQ(loading->getLevel(), s.nextLevel);
}

INSTANTIATE_TEST_SUITE_P(Scenes, TapCycleScene, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
