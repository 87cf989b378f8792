/*
 * Plays the leg scene, level 12, through the game driver: one test takes a player from a first
 * pattern to the loading screen for level 13, the other checks layout and draw order on four
 * windows. Each builds a Fixture for a window, which opens the scene as `f.view`, and the strip
 * helpers then turn pages and tap thumbnails. `f.ready()` comes before the first tap, and the
 * waits of 2.1 s let a 2 s drying end before the opacities are read.
 */
#include "scenes/mehndi/LegMehndi.h"

#include <gtest/gtest.h>

#include <string>

#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "tests/scenes/mehndi/MehndiPlay.h"

using namespace engine;
using namespace mehnditest;
using scenetest::levelOptions;

namespace {

LegMehndi* legOf(const Fixture& f) {
    // The view is held as a MehndiStrip, so this is null when some other scene opened; the tests
    // assert it before they use the leg.
    return dynamic_cast<LegMehndi*>(f.view);
}

void expectAt(const Node* node, Vec2 at) {
    EXPECT_NEAR(node->getPosition().x, at.x, 1e-3);
    EXPECT_NEAR(node->getPosition().y, at.y, 1e-3);
}

class LegMehndiPlay : public ::testing::TestWithParam<Size> {};

// A player picks a pattern from the second page, then one from the last, and takes Next.
TEST_P(LegMehndiPlay, APatternCompletesAndNextOpensLevel13WithoutAd) {
    Fixture f(12, levelOptions(GetParam()));
    ASSERT_NE(legOf(f), nullptr);
    EXPECT_EQ(legOf(f)->getLeg()->getPicture(), "LM_Leg_big.png");
    EXPECT_EQ(f.view->getNextButton()->getScale(), 1.0f);
    f.ready();
    ASSERT_NE(f.view->getTouchListener(), nullptr);

    // Pattern 4 is on page (4 - 1) / 3 + 1 = 2, so the strip turns once before the tap.
    pick(f, 4);
    EXPECT_EQ(f.effects(kCue), 1);
    EXPECT_GT(f.view->getNextButton()->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(f.view->getBlackPattern()->getPicture(), "LM_BlackMehndi_4.png");
    EXPECT_EQ(f.view->getRedPattern()->getPicture(), "LM_RedMehndi_4.png");
    f.driver.wait(2.1);
    EXPECT_EQ(f.view->getBlackPattern()->getOpacity(), 0);
    EXPECT_EQ(f.view->getRedPattern()->getOpacity(), 255);
    EXPECT_EQ(f.view->getRedTop()->getOpacity(), 255);

    pick(f, 10);
    EXPECT_EQ(f.view->getRedPattern()->getPicture(), "LM_RedMehndi_10.png");
    EXPECT_EQ(GameDriver::particleSystems(f.view, "cloth_stars.plist"), 1);
    EXPECT_EQ(f.effects(kCue), 1);
    f.driver.wait(2.1);

    // Marked before the tap, so that the scan below covers just the host calls made from leaving
    // on.
    const std::size_t hostMark = f.driver.host().calls().size();
    LoadingScreen* loading = leaveBy(f, f.view->getNextButton());
    ASSERT_NE(loading, nullptr) << f.driver.screenName();
    EXPECT_EQ(loading->getLevel(), 13);
    EXPECT_FALSE(loading->getAdFlag());
    EXPECT_EQ(whichLevel, 13);
    // An ad call could come after the loading screen opens, so time passes before the scan.
    f.driver.wait(1.5);
    for (std::size_t i = hostMark; i < f.driver.host().calls().size(); ++i) {
        EXPECT_NE(f.driver.host().calls()[i].method, "ShowFullScreenAd");
    }
}

// The names come from the orientation alone and GoogleTest refuses duplicates, so a second
// landscape or portrait window here would need another naming.
INSTANTIATE_TEST_SUITE_P(Windows, LegMehndiPlay,
                         ::testing::Values(scenetest::kTablet, scenetest::kPhonePortrait),
                         [](const auto& info) { return windowName(info.param); });

// The leg, its patterns and its nails on every window kind. In portrait the patterns stay at
// their tablet places while the leg rises by phonePosChange on a phone. In landscape the leg
// does not rise (the squeeze runs along x) and the patterns keep their portrait offsets from
// it, so they lie on the leg and on screen.
TEST(LegMehndiTest, LegPatternsAndNailsOnEveryWindow) {
    using namespace scenetest;
    // On a tablet the offsets from the leg are (-0.2, 91.3) for the pattern and (0.8, 34.96) for
    // the tips: 454 + 91.3 = 545.3, and 582 + 91.3 = 673.3.
    struct Case {
        Size window;
        Vec2 leg;
        Vec2 pattern;
        Vec2 tips;
    };
    const Case cases[] = {
        {kTablet, {512, 454}, {511.8f, 545.3f}, {512.8f, 488.96f}},
        {kPhoneLandscape, {512, 454}, {511.8f, 545.3f}, {512.8f, 488.96f}},
        {kTabletPortrait, {384, 582}, {383.8f, 673.3f}, {384.8f, 616.96f}},
        {kPhonePortrait, {384, 582 + 128}, {383.8f, 673.3f}, {384.8f, 616.96f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.window.width)) + "x" +
                     std::to_string(int(c.window.height)));
        Fixture f(12, levelOptions(c.window));
        ASSERT_NE(legOf(f), nullptr);
        expectAt(legOf(f)->getLeg(), c.leg);
        expectAt(legOf(f)->getNails(), {c.leg.x, c.leg.y - 90});
        EXPECT_EQ(legOf(f)->getNails()->getPicture(), "LM_Leg_Nail.png");
        expectAt(f.view->getBlackPattern(), c.pattern);
        expectAt(f.view->getRedPattern(), c.pattern);
        expectAt(f.view->getBlackTop(), c.tips);
        expectAt(f.view->getRedTop(), c.tips);
        // Before a choice both sprites already hold a picture, each a different one, and only
        // opacity 0 hides them.
        EXPECT_EQ(f.view->getBlackPattern()->getPicture(), "LM_BlackMehndi_1.png");
        EXPECT_EQ(f.view->getRedPattern()->getPicture(), "LM_RedMehndi_6.png");
        EXPECT_EQ(f.view->getBlackTop()->getPicture(), "LM_BlackMehndi_Top.png");
        EXPECT_EQ(f.view->getRedTop()->getPicture(), "LM_RedMehndi_Top.png");
        EXPECT_EQ(f.view->getBlackPattern()->getOpacity(), 0);
        EXPECT_EQ(f.view->getRedPattern()->getOpacity(), 0);

        if (c.window.width > c.window.height) {
            for (const Node* n : {static_cast<const Node*>(f.view->getRedPattern()),
                                  static_cast<const Node*>(f.view->getRedTop())}) {
                const Rect box = GameDriver::worldBox(n);
                EXPECT_GE(box.getMinX(), 0);
                EXPECT_GE(box.getMinY(), 0);
                EXPECT_LE(box.getMaxX(), 1024);
                EXPECT_LE(box.getMaxY(), 768);
            }
        }

        // The nails draw over the dried pattern.
        f.ready();
        pick(f, 2);
        f.driver.wait(2.1);
        // The red pattern is fully opaque by now, so finding the nails at its centre proves the
        // order and not just a faded pattern.
        EXPECT_EQ(GameDriver::drawnAt(f.world(c.pattern)), legOf(f)->getNails());
    }
}

}  // namespace
