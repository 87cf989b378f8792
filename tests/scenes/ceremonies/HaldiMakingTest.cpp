#include "scenes/ceremonies/HaldiMaking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "driver/GameDriver.h"
#include "engine/core/Misses.h"
#include "engine/runtime/Director.h"
#include "scenes/ceremonies/HaldiView.h"
#include "tests/support/LevelFixture.h"

using namespace engine;

namespace {

using scenetest::kFrame;
using scenetest::kPhonePortrait;
using scenetest::kTablet;
using scenetest::kTolerance;

constexpr const char* kCue = "View Complate Particle.mp3";
constexpr const char* kTap = "Tap Button.mp3";
constexpr const char* kStir = "food put in mixer.mp3";
constexpr const char* kPowderSound = "flour pour.mp3";
constexpr const char* kWaterSound = "water pour.mp3";

constexpr int kPowder = 0;
constexpr int kWater = 1;
constexpr int kMixer = 2;

// Finger offsets, in layer units. Over the bowl: the powder tool is raised by 50, so the
// finger is lower.
constexpr Vec2 kPowderOverBowl{0, -40};
// From the paste to the finger that puts the mixer's test point at the paste's centre.
constexpr Vec2 kMixerOverPaste{110, 150};

// A haldi level opened as the level screen opens it; the scene takes touches 2 s after it
// starts.
struct Haldi : scenetest::LevelFixture<HaldiMaking> {
    explicit Haldi(Size window = kTablet, int level = 6, bool online = true)
        : LevelFixture(level, scenetest::levelOptions(window, online)) {}

    void ready() { LevelFixture::ready(2.0); }

    Vec2 bowl() const { return view->getBowlBack()->getPosition(); }
    Vec2 pasteAt() const { return view->getPaste()->getPosition(); }
    Vec2 tool(int k) const { return GameDriver::worldCentre(view->getPanelTool(k)); }
    // Far from the bowl, above the panel.
    Vec2 away() const { return world(bowl() + Vec2{250, -150}); }

    // Takes tool k and drags it to a point of the layer; the finger stays down.
    void take(int k, Vec2 layerPoint) {
        driver.down(tool(k));
        driver.move(world(layerPoint));
    }
    // Pours the powder and then the water, each waited out, as a player does.
    void pourBoth() {
        take(kPowder, bowl() + kPowderOverBowl);
        driver.up(world(bowl() + kPowderOverBowl));
        driver.wait(2.0 + kTolerance);
        take(kWater, bowl());
        driver.up(world(bowl()));
        driver.wait(3.0 + kTolerance);
    }

    std::vector<double> effectTimes(const std::string& file) const {
        std::vector<double> times;
        for (const AudioCall& c : driver.audio().calls()) {
            if (c.op == "playEffect" && c.file == file) {
                times.push_back(c.time);
            }
        }
        return times;
    }
    int sparkles() const {
        int n = 0;
        for (int i = 1; i <= 4; ++i) {
            n += effects("Sparkle " + std::to_string(i) + ".mp3");
        }
        return n;
    }
    std::vector<int> opacities() const {
        std::vector<int> o;
        for (int k = 0; k < HaldiMaking::kTools; ++k) {
            o.push_back(view->getPanelTool(k)->getOpacity());
        }
        return o;
    }
    bool parked(int k) const { return view->getHandTool(k)->getPosition() == HaldiMaking::kParked; }
};

using Opacities = std::vector<int>;

struct PlayCase {
    Size window;
    int level;
};

class HaldiMakingPlay : public ::testing::TestWithParam<PlayCase> {};

// A player pours, pours, stirs; the scene bursts and fades into the ceremony of the same level,
// with no loading screen, no ad and no Next.
TEST_P(HaldiMakingPlay, PowderWaterMixerThenFadeIntoTheCeremony) {
    const PlayCase param = GetParam();
    Haldi game(param.window, param.level);
    ASSERT_NE(game.view, nullptr);
    HaldiMaking* view = game.view;
    Sprite* next = view->getNextButton();
    Sprite* paste = view->getPaste();
    EXPECT_EQ(next->getScale(), 0.0f);
    EXPECT_EQ(paste->getScale(), 0.0f);
    EXPECT_EQ(paste->getTag(), HaldiMaking::kPasteStartTag);
    EXPECT_EQ(game.opacities(), (Opacities{255, 150, 150}));
    for (int k = 0; k < HaldiMaking::kTools; ++k) {
        EXPECT_TRUE(game.parked(k)) << k;
    }
    // The bowl and the tools lie inside the screen, the tools over the panel.
    const Rect screen{{0, 0}, director().getView().getDesignResolution()};
    for (Node* node :
         {static_cast<Node*>(view->getBowlBack()), static_cast<Node*>(view->getPanelTool(0)),
          static_cast<Node*>(view->getPanelTool(1)), static_cast<Node*>(view->getPanelTool(2))}) {
        const Rect box = GameDriver::worldBox(node);
        EXPECT_TRUE(screen.containsPoint(box.origin) &&
                    screen.containsPoint({box.getMaxX(), box.getMaxY()}))
            << box.origin.x << "," << box.origin.y;
    }
    for (int k = 0; k < HaldiMaking::kTools; ++k) {
        // Over the panel: within its width, above its lower edge.
        const Rect panel = GameDriver::worldBox(view->getBottomPanel());
        const Vec2 tool = game.tool(k);
        EXPECT_TRUE(tool.x > panel.getMinX() && tool.x < panel.getMaxX() &&
                    tool.y > panel.getMinY())
            << k;
    }

    game.until(2.0 - kTolerance);
    EXPECT_EQ(view->getTouchListener(), nullptr);
    game.ready();
    ASSERT_NE(view->getTouchListener(), nullptr);
    // Where Next would be: nothing (it has no size).
    game.driver.tap(GameDriver::worldCentre(next));
    EXPECT_EQ(view->getMenuButton()->getOpacity(), 255);
    EXPECT_EQ(game.effects("touch.mp3"), 0);

    // Powder: it pours as soon as the raised tool covers the bowl's centre.
    game.driver.down(game.tool(kPowder));
    EXPECT_EQ(game.effects(kTap), 1);
    EXPECT_EQ(game.opacities(), (Opacities{0, 150, 150}));
    EXPECT_EQ(view->getSelectedTool(), kPowder);
    game.driver.move(game.world(game.bowl() + kPowderOverBowl));
    const double powderAt = game.driver.time() - kFrame;
    EXPECT_EQ(game.effects(kPowderSound), 1);
    EXPECT_EQ(view->getSelectedTool(), HaldiMaking::kNoTool);
    EXPECT_EQ(view->getHandTool(kPowder)->getOpacity(), 0);
    EXPECT_EQ(view->getPourPose(kPowder)->getOpacity(), 255);
    EXPECT_EQ(view->getPourStream(kPowder)->getOpacity(), 255);
    game.driver.up(game.world(game.bowl() + kPowderOverBowl));
    // The stream is animated through its five frames.
    std::vector<std::string> seen;
    while (game.driver.time() < powderAt + 1.5 - kTolerance) {
        seen.push_back(view->getPourStream(kPowder)->getPicture());
        game.driver.frames(1);
    }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(view->getPourPose(kPowder)->getOpacity(), 255);
    EXPECT_GT(paste->getScale(), 0.9f);
    EXPECT_LT(paste->getScale(), 1.0f);
    game.driver.wait(2 * kFrame);
    EXPECT_EQ(paste->getScale(), 1.0f);
    EXPECT_EQ(view->getPourPose(kPowder)->getOpacity(), 0);
    EXPECT_EQ(view->getPourStream(kPowder)->getOpacity(), 0);
    EXPECT_EQ(view->getHandTool(kPowder)->getOpacity(), 255);
    EXPECT_EQ(game.sparkles(), 1);
    EXPECT_EQ(game.opacities(), (Opacities{0, 150, 150}));
    while (game.driver.time() < powderAt + 2.0 + kTolerance) {
        game.driver.frames(1);
    }
    EXPECT_TRUE(game.parked(kPowder));
    EXPECT_EQ(game.opacities(), (Opacities{150, 255, 150}));

    // Water: 2.5 s of pouring, its stream half transparent.
    game.take(kWater, game.bowl());
    const double waterAt = game.driver.time() - kFrame;
    EXPECT_EQ(game.effects(kWaterSound), 1);
    EXPECT_EQ(view->getPourPose(kWater)->getOpacity(), 255);
    EXPECT_EQ(view->getPourStream(kWater)->getOpacity(), 150);
    game.driver.up(game.world(game.bowl()));
    while (game.driver.time() < waterAt + 2.5 - kTolerance) {
        game.driver.frames(1);
    }
    EXPECT_EQ(view->getPourPose(kWater)->getOpacity(), 255);
    game.driver.wait(2 * kFrame);
    EXPECT_EQ(view->getPourPose(kWater)->getOpacity(), 0);
    EXPECT_EQ(game.sparkles(), 2);
    while (game.driver.time() < waterAt + 3.0 + kTolerance) {
        game.driver.frames(1);
    }
    EXPECT_TRUE(game.parked(kWater));
    EXPECT_EQ(game.opacities(), (Opacities{150, 150, 255}));

    // Mixer: held by its upper-right corner, it goes into the bowl behind its front and stirs
    // five cycles of 0.6 s.
    const Vec2 finger = game.pasteAt() + kMixerOverPaste;
    game.take(kMixer, finger);
    Sprite* mixer = view->getHandTool(kMixer);
    EXPECT_NEAR(mixer->getBoundingBox().getMaxX(), finger.x, 1e-3);
    EXPECT_NEAR(mixer->getBoundingBox().getMaxY(), finger.y, 1e-3);
    EXPECT_EQ(mixer->getLocalZOrder(), 3);
    EXPECT_LT(mixer->getLocalZOrder(), view->getBowlFront()->getLocalZOrder());
    const double stirAt = game.driver.time() - kFrame;
    game.driver.wait(0.3);
    EXPECT_NEAR(paste->getScaleX(), 0.9f, 0.01f);
    EXPECT_NEAR(paste->getScaleY(), 1.0f, 0.01f);
    game.driver.wait(3.0);
    const std::vector<double> stirs = game.effectTimes(kStir);
    ASSERT_EQ(stirs.size(), 5u);
    for (std::size_t i = 0; i < stirs.size(); ++i) {
        EXPECT_NEAR(stirs[i], stirAt + 0.6 * static_cast<double>(i + 1), kTolerance) << i;
    }
    EXPECT_EQ(paste->getTag(), HaldiMaking::kPasteReadyTag);
    EXPECT_EQ(view->getSelectedTool(), HaldiMaking::kNoTool);
    EXPECT_EQ(paste->getNumberOfRunningActions(), 0u);
    EXPECT_NEAR(paste->getScaleY(), 0.9f, 0.01f);
    EXPECT_EQ(game.sparkles(), 3);
    game.driver.up(game.world(finger));

    // The burst when the mixer is back, then 1.5 s, then a 1 s fade straight into the ceremony.
    const double done = stirs.back();
    while (game.driver.time() < done + 0.5 + kTolerance) {
        game.driver.frames(1);
    }
    ASSERT_EQ(game.effects(kCue), 1);
    EXPECT_NEAR(game.effectTimes(kCue).front(), done + 0.5, kTolerance);
    EXPECT_TRUE(game.parked(kMixer));
    EXPECT_EQ(game.opacities(), (Opacities{150, 150, 150}));
    while (game.driver.time() < done + 2.0 - kTolerance) {
        EXPECT_EQ(game.driver.screenName(), "HaldiMaking");
        game.driver.frames(1);
    }
    EXPECT_EQ(next->getScale(), 0.0f);
    EXPECT_EQ(next->getNumberOfRunningActions(), 0u);
    game.driver.wait(2 * kFrame);
    ASSERT_EQ(game.driver.screenName(), "HaldiView");
    EXPECT_TRUE(director().isInTransition());
    const double fadeFrom = game.driver.time();
    // No loading screen comes between.
    while (director().isInTransition() && game.driver.time() < fadeFrom + 2) {
        EXPECT_EQ(game.driver.screenName(), "HaldiView");
        game.driver.frames(1);
    }
    EXPECT_NEAR(game.driver.time() - fadeFrom, 1.0, 2 * kTolerance);
    auto* ceremony = game.driver.screenAs<HaldiView>();
    ASSERT_NE(ceremony, nullptr);
    EXPECT_EQ(ceremony->isBride(), param.level == 7);
    EXPECT_EQ(whichLevel, param.level);
    for (const HostCall& call : game.driver.host().calls()) {
        EXPECT_NE(call.method, "ShowFullScreenAd");
    }
    // Every picture of the scene exists.
    for (const std::string& name : missingResources()) {
        EXPECT_NE(name.rfind("HMake_", 0), 0u) << name;
        EXPECT_NE(name.rfind("Bottom_Panel", 0), 0u) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, HaldiMakingPlay,
                         ::testing::Values(PlayCase{kTablet, 6}, PlayCase{kPhonePortrait, 6},
                                           PlayCase{kTablet, 7}, PlayCase{kPhonePortrait, 7}),
                         [](const auto& info) {
                             return std::string(info.param.window.width > info.param.window.height
                                                    ? "Tablet"
                                                    : "PhonePortrait") +
                                    "Level" + std::to_string(info.param.level);
                         });

// Only the tool whose turn it is can be taken, and not while the previous one pours.
TEST(HaldiMaking, ToolsOutOfOrderCannotBePicked) {
    Haldi game;
    ASSERT_NE(game.view, nullptr);
    game.ready();
    // Dragging a tool that cannot be taken: nothing moves, nothing sounds, nothing pours.
    auto refused = [&](int k, const char* stage) {
        const int taps = game.effects(kTap);
        const Opacities before = game.opacities();
        const Vec2 hand = game.view->getHandTool(k)->getPosition();
        game.driver.down(game.tool(k));
        game.driver.move(game.world(game.bowl()));
        game.driver.move(game.world(game.bowl() + kPowderOverBowl));
        game.driver.up(game.world(game.bowl()));
        EXPECT_EQ(game.effects(kTap), taps) << stage << " tool " << k;
        EXPECT_EQ(game.opacities(), before) << stage << " tool " << k;
        EXPECT_EQ(game.view->getHandTool(k)->getPosition(), hand) << stage << " tool " << k;
        EXPECT_EQ(game.view->getSelectedTool(), HaldiMaking::kNoTool) << stage;
    };
    refused(kWater, "start");
    refused(kMixer, "start");
    EXPECT_EQ(game.effects(kWaterSound), 0);
    EXPECT_EQ(game.view->getPaste()->getScale(), 0.0f);

    game.take(kPowder, game.bowl() + kPowderOverBowl);
    game.driver.up(game.world(game.bowl() + kPowderOverBowl));
    refused(kPowder, "powder pouring");
    refused(kWater, "powder pouring");
    game.driver.wait(2.0);
    refused(kPowder, "powder poured");
    refused(kMixer, "powder poured");

    game.take(kWater, game.bowl());
    game.driver.up(game.world(game.bowl()));
    refused(kWater, "water pouring");
    refused(kMixer, "water pouring");
    game.driver.wait(3.0);
    refused(kPowder, "water poured");
    refused(kWater, "water poured");
    EXPECT_EQ(game.effects(kPowderSound), 1);
    EXPECT_EQ(game.effects(kWaterSound), 1);
    EXPECT_EQ(game.opacities(), (Opacities{150, 150, 255}));
}

// A tool let go where it does not pour glides back in 0.5 s and can then be taken again. The
// powder tool is tested raised by 50, the water tool as it is; a cancelled touch is an end.
TEST(HaldiMaking, ToolDroppedAwayFromTheBowlComesBack) {
    struct Case {
        int tool;
        Vec2 offset;  // finger from the bowl's centre
        bool pours;
        bool cancel;
    } cases[] = {
        {kPowder, {250, -150}, false, false},
        {kPowder, {0, 70}, false, true},  // only the unraised box would cover the centre
        {kPowder, {0, -120}, true, false},
        {kWater, {250, -150}, false, true},
        {kWater, {0, -120}, false, false},  // only the raised box would cover the centre
        {kWater, {0, 70}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "tool " << c.tool << " at " << c.offset.x << "," << c.offset.y);
        Haldi game;
        ASSERT_NE(game.view, nullptr);
        game.ready();
        if (c.tool == kWater) {
            game.take(kPowder, game.bowl() + kPowderOverBowl);
            game.driver.up(game.world(game.bowl()));
            game.driver.wait(2.0 + kTolerance);
        }
        const char* sound = c.tool == kPowder ? kPowderSound : kWaterSound;
        Sprite* hand = game.view->getHandTool(c.tool);
        const Vec2 drop = game.bowl() + c.offset;
        game.take(c.tool, drop);
        EXPECT_EQ(game.effects(sound), c.pours ? 1 : 0);
        if (c.pours) {
            continue;
        }
        const Vec2 held = hand->getPosition();
        EXPECT_EQ(held, (c.tool == kPowder ? drop + Vec2{0, 50} : drop));
        if (c.cancel) {
            game.driver.cancel(game.world(drop));
        } else {
            game.driver.up(game.world(drop));
        }
        const double released = game.driver.time() - kFrame;
        EXPECT_EQ(game.view->getSelectedTool(), HaldiMaking::kNoTool);
        // Half way back: the slot is still empty and cannot be taken.
        game.driver.wait(0.25 - kFrame);
        const Vec2 home = game.view->getPanelTool(c.tool)->getPosition();
        EXPECT_NEAR(hand->getPosition().distance(home), held.distance(home) / 2, 1);
        const int taps = game.effects(kTap);
        game.driver.tap(game.tool(c.tool));
        EXPECT_EQ(game.effects(kTap), taps);
        EXPECT_EQ(game.view->getPanelTool(c.tool)->getOpacity(), 0);
        while (game.driver.time() < released + 0.5 + kTolerance) {
            game.driver.frames(1);
        }
        EXPECT_TRUE(game.parked(c.tool));
        EXPECT_EQ(game.view->getPanelTool(c.tool)->getOpacity(), 255);
        // Taken again, it pours.
        game.take(c.tool, c.tool == kPowder ? game.bowl() + kPowderOverBowl : game.bowl());
        EXPECT_EQ(game.effects(sound), 1);
    }
}

// Leaving the stir area stops the wobble and snaps the paste back, but the cycles already
// stirred still count: three more finish the paste.
TEST(HaldiMaking, LeavingTheStirAreaStopsTheWobbleButKeepsTheCount) {
    Haldi game;
    ASSERT_NE(game.view, nullptr);
    game.ready();
    game.pourBoth();
    Sprite* paste = game.view->getPaste();
    Sprite* mixer = game.view->getHandTool(kMixer);
    const Vec2 inside = game.pasteAt() + kMixerOverPaste;
    // Test point 110 to the right of the paste: outside the 200 wide stir area.
    const Vec2 outside = inside + Vec2{110, 0};

    game.take(kMixer, outside);
    EXPECT_EQ(paste->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(mixer->getLocalZOrder(), 10);
    game.driver.move(game.world(inside + Vec2{90, 40}));  // test point near a corner, inside
    EXPECT_EQ(mixer->getLocalZOrder(), 3);
    game.driver.wait(1.2 + kFrame);
    EXPECT_EQ(game.effects(kStir), 2);
    EXPECT_EQ(paste->getTag(), 3);

    game.driver.move(game.world(outside));
    EXPECT_EQ(paste->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(paste->getScaleX(), 1.0f);
    EXPECT_EQ(paste->getScaleY(), 1.0f);
    EXPECT_EQ(mixer->getLocalZOrder(), 10);
    game.driver.wait(1.0);
    EXPECT_EQ(game.effects(kStir), 2);
    EXPECT_EQ(paste->getTag(), 3);

    // Each return starts a whole new cycle: a partial one does not count.
    game.driver.move(game.world(inside));
    game.driver.wait(0.4);
    game.driver.move(game.world(outside));
    EXPECT_EQ(game.effects(kStir), 2);
    game.driver.move(game.world(inside));
    const double back = game.driver.time() - kFrame;
    game.driver.wait(1.8 + kFrame);
    const std::vector<double> stirs = game.effectTimes(kStir);
    ASSERT_EQ(stirs.size(), 5u);
    EXPECT_NEAR(stirs.back(), back + 1.8, kTolerance);
    EXPECT_EQ(paste->getTag(), HaldiMaking::kPasteReadyTag);
    EXPECT_EQ(game.view->getSelectedTool(), HaldiMaking::kNoTool);
    game.driver.up(game.world(inside));
    game.driver.wait(0.5);
    EXPECT_EQ(game.effects(kCue), 1);
    game.driver.wait(1.5 + kTolerance);
    EXPECT_EQ(game.driver.screenName(), "HaldiView");
}

// Let go in the bowl, the mixer goes home but the paste wobbles on and keeps counting; it is
// done at the end of a cycle once the mixer is held again.
TEST(HaldiMaking, ReleasedMixerLeavesTheWobbleRunningUntilTakenAgain) {
    Haldi game;
    ASSERT_NE(game.view, nullptr);
    game.ready();
    game.pourBoth();
    Sprite* paste = game.view->getPaste();
    const Vec2 inside = game.pasteAt() + kMixerOverPaste;
    game.take(kMixer, inside);
    game.driver.wait(0.3);
    game.driver.up(game.world(inside));
    EXPECT_EQ(game.view->getHandTool(kMixer)->getLocalZOrder(), 10);
    game.driver.wait(4.0);
    EXPECT_TRUE(game.parked(kMixer));
    EXPECT_EQ(game.view->getPanelTool(kMixer)->getOpacity(), 255);
    EXPECT_GE(paste->getTag(), HaldiMaking::kPasteReadyTag);
    EXPECT_EQ(game.effects(kStir), paste->getTag() - HaldiMaking::kPasteStartTag);
    EXPECT_EQ(paste->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(game.effects(kCue), 0);

    // Held again without moving: done at the next cycle end.
    game.driver.down(game.tool(kMixer));
    const double held = game.driver.time();
    const int before = game.effects(kStir);
    while (game.effects(kStir) == before && game.driver.time() < held + 1) {
        game.driver.frames(1);
    }
    EXPECT_LE(game.driver.time() - held, 0.6 + kTolerance);
    EXPECT_EQ(game.view->getSelectedTool(), HaldiMaking::kNoTool);
    EXPECT_EQ(paste->getNumberOfRunningActions(), 0u);
    game.driver.up(game.tool(kMixer));
    game.driver.wait(0.5);
    EXPECT_EQ(game.effects(kCue), 1);
    game.driver.wait(1.5 + kTolerance);
    EXPECT_EQ(game.driver.screenName(), "HaldiView");
}

// Menu tapped while the finished paste waits for its fade: the player goes to the level screen
// (with an interstitial when online), not on to the ceremony.
TEST(HaldiMaking, MenuDuringTheFinalWaitLeavesForTheLevelScreen) {
    for (bool online : {true, false}) {
        SCOPED_TRACE(online ? "online" : "offline");
        Haldi game(kTablet, 6, online);
        ASSERT_NE(game.view, nullptr);
        game.ready();
        game.pourBoth();
        const Vec2 inside = game.pasteAt() + kMixerOverPaste;
        game.take(kMixer, inside);
        game.driver.wait(3.0);
        game.driver.up(game.world(inside));
        ASSERT_EQ(game.effects(kStir), 5);
        const double done = game.effectTimes(kStir).back();
        // 0.2 s before the fade would start; Menu leaves 0.5 s after the tap.
        while (game.driver.time() < done + 1.8) {
            game.driver.frames(1);
        }
        game.driver.tap(GameDriver::worldCentre(game.view->getMenuButton()));
        bool sawCeremony = false;
        for (int i = 0; i < 60; ++i) {
            sawCeremony = sawCeremony || game.driver.screenName() == "HaldiView";
            game.driver.frames(1);
        }
        EXPECT_FALSE(sawCeremony);
        ASSERT_EQ(game.driver.screenName(), "LoadingScreen");
        auto* loading = game.driver.screenAs<LoadingScreen>();
        EXPECT_EQ(loading->getLevel(), 20);
        EXPECT_EQ(loading->getAdFlag(), online);
        EXPECT_EQ(loading->getLabel()->getString(), online ? "Ad is" : "Resources are");
        EXPECT_EQ(whichLevel, 6);
    }
}

}  // namespace
