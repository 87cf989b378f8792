#include "scenes/ceremonies/HaldiView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "driver/GameDriver.h"
#include "engine/runtime/Director.h"
#include "engine/scene/ParticleSystem.h"
#include "tests/support/LevelFixture.h"

using namespace engine;

namespace {

constexpr const char* kCue = "View Complate Particle.mp3";
constexpr const char* kRub = "Rub Sound5.mp3";
using scenetest::kTablet;
constexpr Size kPhone = scenetest::kPhonePortrait;

// The ceremony for `level`, opened the way the paste scene hands over to it, then waited
// `settle` seconds (by default until the scene takes touches).
struct Haldi : scenetest::LevelFixture<HaldiView> {
    explicit Haldi(int level, Size window = kTablet, bool online = true, double settle = 1.1)
        : LevelFixture(level, HaldiView::createScene, scenetest::levelOptions(window, online)) {
        driver.wait(settle);
    }

    Vec2 toolCentre() const { return GameDriver::worldCentre(view->getHandTool()); }
    // Takes the tool from the panel.
    void grab() { driver.down(toolCentre()); }
    // The finger point (layer coordinates) whose catch area is centred on `checkpoint`.
    Vec2 fingerFor(Vec2 checkpoint) const { return checkpoint - view->brushOffset(); }
    // One move of the finger to a point given in layer coordinates.
    void moveTo(Vec2 layerPoint) { driver.move(world(layerPoint)); }
    // Moves in steps of at most `step` units of the view, as a finger sliding there.
    void slideTo(Vec2 fromWorld, Vec2 toWorld, float step = 10) {
        const int n = std::max(1, static_cast<int>(std::ceil(toWorld.distance(fromWorld) / step)));
        for (int i = 1; i <= n; ++i) {
            driver.move(fromWorld +
                        (toWorld - fromWorld) * (static_cast<float>(i) / static_cast<float>(n)));
        }
    }

    std::vector<const AudioCall*> effectCalls(const std::string& file, std::size_t from = 0) const {
        return driver.effectsPlayed(file, from);
    }
    const Image& cover() const { return view->getCover()->image(); }
    // The cover's alpha under a point of the layer; -1 off the canvas.
    int alphaAt(Vec2 p) const {
        const Image& im = cover();
        const int i = static_cast<int>(std::floor(p.x));
        const int j = im.height() - 1 - static_cast<int>(std::floor(p.y));
        if (i < 0 || j < 0 || i >= im.width() || j >= im.height()) {
            return -1;
        }
        return im.at(i, j).a;
    }
};

// Distance from `p` to the segment a-b.
float segmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    const float len2 = ab.dot(ab);
    const float t = len2 > 0 ? std::clamp((p - a).dot(ab) / len2, 0.0f, 1.0f) : 0.0f;
    return p.distance(a + ab * t);
}

float polylineDistance(Vec2 p, const std::vector<Vec2>& line) {
    float d = p.distance(line.front());
    for (std::size_t i = 1; i < line.size(); ++i) {
        d = std::min(d, segmentDistance(p, line[i - 1], line[i]));
    }
    return d;
}

// Compares the cover with its earlier picture: pixels within `erased` of the stroke must be
// clear wherever the cover was opaque, pixels beyond `untouched` must be exactly as before.
void expectErasedAlong(const Image& before, const Image& after, const std::vector<Vec2>& stroke,
                       float erased, float untouched) {
    ASSERT_EQ(before.width(), after.width());
    ASSERT_EQ(before.height(), after.height());
    int clearedChecked = 0, wrongCleared = 0, wrongKept = 0;
    for (int j = 0; j < after.height(); ++j) {
        for (int i = 0; i < after.width(); ++i) {
            const Vec2 centre{i + 0.5f, after.height() - j - 0.5f};
            const float d = polylineDistance(centre, stroke);
            if (d <= erased && before.at(i, j).a == 255) {
                ++clearedChecked;
                wrongCleared += after.at(i, j).a != 0 ? 1 : 0;
            } else if (d > untouched) {
                wrongKept += after.at(i, j) == before.at(i, j) ? 0 : 1;
            }
        }
    }
    EXPECT_GT(clearedChecked, 1000);
    EXPECT_EQ(wrongCleared, 0) << "pixels on the stroke still covered";
    EXPECT_EQ(wrongKept, 0) << "pixels away from the stroke changed";
}

struct PlayCase {
    int level;
    Size window;
};

class HaldiViewPlay : public ::testing::TestWithParam<PlayCase> {};

// A player takes the tool and rubs it over the whole body until every checkpoint is passed,
// then takes Next.
TEST_P(HaldiViewPlay, RubbingEveryCheckpointCompletesAndNextOpensTheFollowingLevelWithAd) {
    const PlayCase c = GetParam();
    Haldi game(c.level, c.window);
    ASSERT_NE(game.view, nullptr);
    ASSERT_NE(game.view->getTouchListener(), nullptr);
    EXPECT_EQ(game.view->isBride(), c.level == 7);
    Sprite* next = game.view->getNextButton();
    EXPECT_EQ(next->getScale(), 0.0f);

    // Next at scale 0 cannot be hit.
    game.driver.tap(GameDriver::worldCentre(next));
    EXPECT_EQ(game.view->getMenuButton()->getOpacity(), 255);

    const std::size_t start = game.audioMark();
    game.grab();
    EXPECT_EQ(game.effectCalls("Tap Button.mp3", start).size(), 1u);
    EXPECT_EQ(game.view->getPanelTool()->getTag(), HaldiView::kHeld);

    const Size design = director().getView().getDesignResolution();
    Vec2 at = game.toolCentre();
    double doneAt = -1;
    bool checkedFirstStroke = false;
    for (Sprite* checkpoint : game.view->getCheckpoints()) {
        Vec2 target = game.world(game.fingerFor(checkpoint->getPosition()));
        // The finger stays on the screen.
        target.x = std::clamp(target.x, 2.0f, design.width - 2);
        target.y = std::clamp(target.y, 2.0f, design.height - 2);
        const int n = std::max(1, static_cast<int>(std::ceil(target.distance(at) / 10)));
        for (int i = 1; i <= n && doneAt < 0; ++i) {
            const double before = game.driver.time();
            game.driver.move(at + (target - at) * (static_cast<float>(i) / static_cast<float>(n)));
            if (game.view->passedCheckpoints() == HaldiView::kCheckpoints) {
                doneAt = before;
            }
        }
        at = target;
        if (!checkedFirstStroke) {
            checkedFirstStroke = true;
            // The stamp lands where the variant paints, in the layer's own coordinates.
            const Vec2 stamp = game.view->convertToNodeSpace(target) + game.view->brushOffset();
            EXPECT_EQ(game.alphaAt(stamp), 0);
            EXPECT_EQ(checkpoint->getTag(), HaldiView::kPassed);
            EXPECT_EQ(game.effectCalls(kRub, start).size(), 1u);
            EXPECT_EQ(game.effectCalls(kCue, start).size(), 0u);
        }
    }
    ASSERT_GE(doneAt, 0) << game.view->passedCheckpoints() << " checkpoints passed";
    EXPECT_EQ(game.view->getPanelTool()->getTag(), 1);  // the tool goes back by itself

    EXPECT_EQ(game.effectCalls(kCue, start).size(), 1u);
    EXPECT_EQ(game.particles("longstar.plist"), 1);
    const Image& cover = game.cover();
    EXPECT_TRUE(std::all_of(cover.data(), cover.data() + cover.stride() * cover.height(),
                            [](std::uint8_t b) { return b == 0; }));

    // Next grows to 0.8 in 0.3 s, then pulses back to 1.0.
    game.driver.wait(0.3 - (game.driver.time() - doneAt));
    EXPECT_NEAR(next->getScale(), 0.8f, 0.02f);
    game.driver.wait(0.3);
    EXPECT_NEAR(next->getScale(), 1.0f, 0.02f);
    const Vec2 back = game.view->getPanelTool()->getPosition() + Vec2{-50, 50};
    EXPECT_EQ(game.view->getHandTool()->getPosition(), back);
    game.driver.up(at);

    // The paste fades out over 2 s.
    game.driver.wait(2.0 - (game.driver.time() - doneAt) - 0.1);
    EXPECT_GT(game.view->getPaste()->getOpacity(), 0);
    game.driver.wait(0.15);
    EXPECT_EQ(game.view->getPaste()->getOpacity(), 0);
    EXPECT_EQ(game.effectCalls(kCue, start).size(), 1u);

    const std::size_t hostCalls = game.driver.host().calls().size();
    game.driver.tap(GameDriver::worldCentre(next));
    game.driver.wait(0.5);
    auto* loading = game.driver.screenAs<LoadingScreen>();
    ASSERT_NE(loading, nullptr) << game.driver.screenName();
    const int expected = c.level == 7 ? 8 : 7;
    EXPECT_EQ(whichLevel, expected);
    EXPECT_EQ(loading->getLevel(), expected);
    EXPECT_TRUE(loading->getAdFlag());
    EXPECT_EQ(loading->getLabel()->getString(), "Ad is");
    game.driver.wait(1.2);
    int ads = 0;
    for (std::size_t i = hostCalls; i < game.driver.host().calls().size(); ++i) {
        ads += game.driver.host().calls()[i].method == "ShowFullScreenAd" ? 1 : 0;
    }
    EXPECT_EQ(ads, 1);
}

INSTANTIATE_TEST_SUITE_P(Variants, HaldiViewPlay,
                         ::testing::Values(PlayCase{6, kTablet}, PlayCase{6, kPhone},
                                           PlayCase{7, kTablet}, PlayCase{7, kPhone}),
                         [](const auto& info) {
                             return std::string(info.param.level == 7 ? "Bride" : "Groom") +
                                    (info.param.window.width > info.param.window.height
                                         ? "LandscapeTablet"
                                         : "PortraitPhone");
                         });

// Passes every checkpoint with one jump of the finger each (no sliding in between).
void passAll(Haldi& game, int except = -1) {
    const auto& checkpoints = game.view->getCheckpoints();
    for (int i = 0; i < static_cast<int>(checkpoints.size()); ++i) {
        if (i != except) {
            game.moveTo(game.fingerFor(checkpoints[i]->getPosition()));
        }
    }
}

// Offline, Next still asks for an ad, but the loading screen has none to show.
TEST(HaldiViewTest, OfflineNextLoadsWithoutAd) {
    Haldi game(6, kTablet, /*online=*/false);
    ASSERT_NE(game.view, nullptr);
    game.grab();
    passAll(game);
    game.driver.up({0, 0});
    game.driver.wait(0.6);
    game.driver.tap(GameDriver::worldCentre(game.view->getNextButton()));
    game.driver.wait(0.5);
    auto* loading = game.driver.screenAs<LoadingScreen>();
    ASSERT_NE(loading, nullptr) << game.driver.screenName();
    EXPECT_EQ(loading->getLevel(), 7);
    EXPECT_FALSE(loading->getAdFlag());
    EXPECT_EQ(loading->getLabel()->getString(), "Resources are");
}

// The scene as built: pictures, places, hidden checkpoints, the blink, registration after 1 s.
TEST(HaldiViewTest, LayoutCheckpointsBlinkAndRegistration) {
    struct Case {
        int level;
        Size window;
        Vec2 centre;
        float panelY;
        const char* panelPicture;
        const char* handPicture;
        Vec2 firstCheckpoint;
    };
    const float phoneShift = 128.0f / 3;
    const Case cases[] = {
        {6, kTablet, {512, 384}, 158.51f, "HMake_UseTool_1.png", "HV_Boy_UseTool.png", {324, 769}},
        {6,
         kPhone,
         {384, 512},
         158.51f - phoneShift,
         "HMake_UseTool_1.png",
         "HV_Boy_UseTool.png",
         {324, 769}},
        // Beyond the reach of the bride's corner catch in landscape: brought down to y 608.
        {7,
         kTablet,
         {512, 384},
         158.51f,
         "HV_Girl_PanelTool.png",
         "HV_Girl_UseTool.png",
         {359, 608}},
        {7,
         kPhone,
         {384, 512},
         158.51f - phoneShift,
         "HV_Girl_PanelTool.png",
         "HV_Girl_UseTool.png",
         {359, 811}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " " +
                     std::to_string(int(c.window.width)));
        Haldi game(c.level, c.window, true, /*settle=*/0.9);
        ASSERT_NE(game.view, nullptr);
        EXPECT_EQ(game.view->getTouchListener(), nullptr);
        const char* who = c.level == 7 ? "Girl" : "Boy";
        EXPECT_EQ(game.view->getBackground()->getPicture(), std::string("HV_") + who + "_BG.png");
        EXPECT_EQ(game.view->getCharacter()->getPicture(),
                  std::string("HV_") + who + "_Character1.png");
        EXPECT_EQ(game.view->getPaste()->getPicture(), std::string("HV_") + who + "_Haldi.png");
        EXPECT_EQ(game.view->getBlink()->getPicture(),
                  std::string("HV_") + who + "_Character2.png");
        for (const Node* n : {static_cast<const Node*>(game.view->getCharacter()),
                              static_cast<const Node*>(game.view->getPaste()),
                              static_cast<const Node*>(game.view->getCover())}) {
            EXPECT_EQ(n->getPosition(), c.centre);
        }
        EXPECT_EQ(game.view->getCover()->getContentSize(),
                  director().getView().getDesignResolution());
        EXPECT_EQ(game.view->getBlink()->getLocalZOrder(), 5);
        EXPECT_EQ(game.view->getPanelTool()->getPicture(), c.panelPicture);
        EXPECT_NEAR(game.view->getPanelTool()->getPositionX(), 650.4f, 1e-3f);
        EXPECT_NEAR(game.view->getPanelTool()->getPositionY(), c.panelY, 1e-3f);
        EXPECT_EQ(game.view->getHandTool()->getPicture(), c.handPicture);
        EXPECT_EQ(game.view->getHandTool()->getPosition(),
                  game.view->getPanelTool()->getPosition() + Vec2(-30, 50));
        EXPECT_EQ(game.view->getHandTool()->getLocalZOrder(), 10);

        const auto& checkpoints = game.view->getCheckpoints();
        ASSERT_EQ(checkpoints.size(), 45u);
        EXPECT_EQ(checkpoints[0]->getPosition(), c.firstCheckpoint);
        EXPECT_EQ(checkpoints[44]->getPosition(), c.level == 7 ? Vec2(272, 380) : Vec2(371, 229));
        for (const Sprite* cp : checkpoints) {
            EXPECT_EQ(cp->getPicture(), "Drop.png");
            EXPECT_EQ(cp->getOpacity(), 0);
            EXPECT_EQ(cp->getScale(), 0.5f);
            EXPECT_NE(cp->getTag(), HaldiView::kPassed);
        }
        // The cover starts as the character: opaque on the body, clear beside it.
        EXPECT_EQ(game.alphaAt(c.centre), 255);
        EXPECT_TRUE(game.view->getCover()->image() == [&] {
            RenderTarget copy(static_cast<int>(game.view->getCover()->getContentSize().width),
                              static_cast<int>(game.view->getCover()->getContentSize().height));
            copy.begin();
            copy.visitNode(game.view->getCharacter());
            copy.end();
            return copy.image();
        }());

        game.driver.wait(0.15);
        EXPECT_NE(game.view->getTouchListener(), nullptr);
    }

    // Blink: shown 0.2 s, hidden 3.5 s, again.
    Haldi game(6, kTablet, true, 0);
    Sprite* blink = game.view->getBlink();
    EXPECT_TRUE(blink->isVisible());
    game.driver.wait(0.15);
    EXPECT_TRUE(blink->isVisible());
    game.driver.wait(0.1);
    EXPECT_FALSE(blink->isVisible());
    game.driver.wait(3.4);
    EXPECT_FALSE(blink->isVisible());
    game.driver.wait(0.1);
    EXPECT_TRUE(blink->isVisible());
}

// Strokes clear the cover along their path and nowhere else. The groom's stamp is centred on
// the finger at scale 3; the bride's is at the tool's lower-left corner at scale 1.
TEST(HaldiViewTest, StrokesEraseTheCoverAlongThePathOnly) {
    {
        SCOPED_TRACE("groom");
        Haldi game(6);
        ASSERT_NE(game.view, nullptr);
        const Image before = game.cover();
        const Vec2 t = game.toolCentre();
        game.grab();
        game.driver.move({300, 400});
        game.driver.move({500, 400});
        EXPECT_EQ(game.view->getHandTool()->getPosition(), Vec2(500, 400));
        // The stamp is 120 units square: cleared within 55 of the path, untouched beyond 60 *
        // sqrt 2.
        expectErasedAlong(before, game.cover(), {t, {300, 400}, {500, 400}}, 55, 86);
    }
    {
        SCOPED_TRACE("bride");
        Haldi game(7);
        ASSERT_NE(game.view, nullptr);
        const Image before = game.cover();
        const Vec2 t = game.toolCentre();
        const Vec2 finger{613, 573};
        game.grab();
        game.driver.move(finger);
        const Rect tool = game.view->getHandTool()->getBoundingBox();
        EXPECT_EQ(tool.getMaxX(), finger.x);  // the finger holds the upper-right corner
        EXPECT_EQ(tool.getMaxY(), finger.y);
        const Vec2 corner{tool.getMinX(), tool.getMinY()};
        EXPECT_EQ(game.alphaAt(corner), 0);
        EXPECT_EQ(game.alphaAt(finger), 255);
        // The 40-unit stamp, offset by the tool's size.
        expectErasedAlong(before, game.cover(), {t - Vec2(120, 160), corner}, 18, 30);
    }
}

// The bride's tool catches checkpoints under its lower-left corner, not under the finger.
TEST(HaldiViewTest, BrideCatchesAtTheToolsLowerLeftCorner) {
    Haldi game(7);
    ASSERT_NE(game.view, nullptr);
    const auto& cps = game.view->getCheckpoints();
    game.grab();
    game.moveTo(cps[19]->getPosition());  // the finger right on checkpoint 19
    EXPECT_NE(cps[19]->getTag(), HaldiView::kPassed);
    EXPECT_EQ(game.view->passedCheckpoints(), 0);
    game.moveTo(cps[9]->getPosition() + Vec2(120, 160));
    EXPECT_EQ(cps[9]->getTag(), HaldiView::kPassed);
    EXPECT_EQ(game.view->passedCheckpoints(), 1);
    // A corner 26 units off in either direction is outside the 50-unit catch square.
    game.driver.up({0, 0});
    game.driver.wait(0.6);
    game.grab();
    game.moveTo(cps[8]->getPosition() + Vec2(120 + 26, 160));
    game.moveTo(cps[8]->getPosition() + Vec2(120, 160 - 26));
    EXPECT_NE(cps[8]->getTag(), HaldiView::kPassed);
    game.moveTo(cps[8]->getPosition() + Vec2(120 + 25, 160 - 25));
    EXPECT_EQ(cps[8]->getTag(), HaldiView::kPassed);
}

// Moves of 1 unit or less paint nothing but still pass the checkpoints under the catch area.
TEST(HaldiViewTest, ShortMovesMarkCheckpointsWithoutPainting) {
    struct Case {
        float fromX;
        bool paints;
    };
    // Checkpoint 9 of the groom lies at (507, 444); the catch square reaches 50 to the side.
    for (const Case c : {Case{456, false}, Case{456.5f, false}, Case{455.5f, true}}) {
        SCOPED_TRACE(c.fromX);
        Haldi game(6);
        ASSERT_NE(game.view, nullptr);
        Sprite* cp = game.view->getCheckpoints()[9];
        ASSERT_EQ(cp->getPosition(), Vec2(507, 444));
        game.grab();
        game.driver.move({c.fromX, 444});
        EXPECT_NE(cp->getTag(), HaldiView::kPassed);
        const Image before = game.cover();
        game.driver.move({457, 444});
        EXPECT_EQ(cp->getTag(), HaldiView::kPassed);
        EXPECT_EQ(game.cover() == before, !c.paints);
    }
}

// Without the tool in hand, rubbing the body does nothing.
TEST(HaldiViewTest, TouchingTheBodyWithoutTheToolPaintsNothing) {
    Haldi game(6);
    ASSERT_NE(game.view, nullptr);
    const Image before = game.cover();
    const Vec2 toolAt = game.view->getHandTool()->getPosition();
    const std::size_t start = game.audioMark();
    game.driver.drag({507, 444}, {240, 300}, 30, 0.5);
    EXPECT_EQ(game.cover(), before);
    EXPECT_EQ(game.view->passedCheckpoints(), 0);
    EXPECT_EQ(game.view->getHandTool()->getPosition(), toolAt);
    EXPECT_TRUE(game.effectCalls(kRub, start).empty());
    EXPECT_TRUE(game.effectCalls("Tap Button.mp3", start).empty());
}

// The rub sound starts at most every 4 s while rubbing; lifting stops it at once; the tool glides
// back in 0.5 s and cannot be taken meanwhile; taking it again resets the timer.
TEST(HaldiViewTest, RubSoundTimerReleaseAndGlideBack) {
    Haldi game(6);
    ASSERT_NE(game.view, nullptr);
    const std::size_t start = game.audioMark();
    game.grab();
    const double t0 = game.driver.time();
    // Back and forth over checkpoint 9 every frame for 4.5 s.
    for (int i = 0; game.driver.time() < t0 + 4.5; ++i) {
        game.driver.move({507, i % 2 == 0 ? 444.0f : 447.0f});
    }
    auto rubs = game.effectCalls(kRub, start);
    ASSERT_EQ(rubs.size(), 2u);
    EXPECT_NEAR(rubs[1]->time - rubs[0]->time, 4.0, 1.5 / 60);
    const unsigned rubId = rubs[1]->id;

    const std::size_t beforeUp = game.audioMark();
    game.driver.up({507, 447});
    const auto& calls = game.driver.audio().calls();
    bool stopped = false;
    for (std::size_t i = beforeUp; i < calls.size(); ++i) {
        stopped = stopped || (calls[i].op == "stopEffect" && calls[i].id == rubId);
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(game.view->getPanelTool()->getTag(), 1);

    // Halfway back the tool cannot be taken.
    Sprite* hand = game.view->getHandTool();
    game.driver.wait(0.2);
    const std::size_t midway = game.audioMark();
    game.driver.down(GameDriver::worldCentre(hand));
    EXPECT_TRUE(game.effectCalls("Tap Button.mp3", midway).empty());
    EXPECT_NE(game.view->getPanelTool()->getTag(), HaldiView::kHeld);
    game.driver.move({507, 444});
    game.driver.up({507, 444});
    game.driver.wait(0.3);
    EXPECT_EQ(hand->getPosition(), game.view->getPanelTool()->getPosition() + Vec2(-50, 50));
    EXPECT_EQ(hand->getNumberOfRunningActions(), 0u);

    // Taken again within 4 s of the last rub sound: the timer starts afresh.
    ASSERT_LT(game.driver.time() - rubs[1]->time, 4.0);
    const std::size_t again = game.audioMark();
    game.grab();
    EXPECT_EQ(game.effectCalls("Tap Button.mp3", again).size(), 1u);
    game.driver.move({507, 444});
    EXPECT_EQ(game.effectCalls(kRub, again).size(), 1u);
}

// Completion needs each of the 45; passing the same ones again changes nothing. After it, taking
// the tool again only clears the cover and puts the tool back.
TEST(HaldiViewTest, CompletionNeedsAllCheckpointsAndPlaysOnce) {
    Haldi game(6);
    ASSERT_NE(game.view, nullptr);
    const std::size_t start = game.audioMark();
    Sprite* last = game.view->getCheckpoints()[8];  // (512, 495): no other catch reaches it
    game.grab();
    passAll(game, 8);
    passAll(game, 8);
    EXPECT_EQ(game.view->passedCheckpoints(), 44);
    EXPECT_NE(last->getTag(), HaldiView::kPassed);
    EXPECT_TRUE(game.effectCalls(kCue, start).empty());
    EXPECT_EQ(game.view->getNextButton()->getScale(), 0.0f);
    EXPECT_EQ(game.view->getPaste()->getNumberOfRunningActions(), 0u);
    game.driver.cancel({0, 0});  // a cancelled touch puts the tool back as a lifted one does
    EXPECT_EQ(game.view->getPanelTool()->getTag(), 1);
    game.driver.wait(0.6);

    game.grab();
    game.moveTo(last->getPosition());
    EXPECT_EQ(game.view->passedCheckpoints(), 45);
    EXPECT_EQ(game.effectCalls(kCue, start).size(), 1u);
    EXPECT_EQ(game.view->getPanelTool()->getTag(), 1);
    game.driver.up({0, 0});
    game.driver.wait(2.1);
    EXPECT_EQ(game.view->getPaste()->getOpacity(), 0);

    // Taken again: the first move sends the tool back, with no second cue or fade.
    game.grab();
    EXPECT_EQ(game.view->getPanelTool()->getTag(), HaldiView::kHeld);
    game.moveTo({300, 400});
    EXPECT_EQ(game.effectCalls(kCue, start).size(), 1u);
    EXPECT_EQ(game.view->getPanelTool()->getTag(), 1);
    EXPECT_GT(game.view->getHandTool()->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(game.view->getPaste()->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(game.view->getPaste()->getOpacity(), 0);
    game.driver.move({320, 420});
    EXPECT_NE(game.view->getHandTool()->getPosition(), Vec2(320, 420));
}

}  // namespace
