#include "scenes/dressup/ChuraView.h"

#include <gtest/gtest.h>

#include <string>

#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "app/SceneHelpers.h"
#include "tests/support/LevelFixture.h"

using namespace engine;
using namespace scenetest;

namespace {

struct Chura : LevelFixture<ChuraView> {
    explicit Chura(Size window = kTablet) : LevelFixture(11, levelOptions(window)) { ready(); }
    Sprite* chainTool() const { return view->getTool(0); }
    Sprite* bangleTool() const { return view->getTool(1); }
};

// Until the chain is on, the bangle tool is dimmed and a tap on it does nothing at all.
TEST(ChuraViewTest, BangleToolWaitsForTheChain) {
    Chura game;
    ASSERT_NE(game.view, nullptr);
    EXPECT_EQ(game.bangleTool()->getOpacity(), 150);
    for (int k = 0; k < 3; ++k) {
        game.tap(game.bangleTool());
        game.driver.wait(0.25);
    }
    EXPECT_EQ(game.effects("Tap Button.mp3"), 0);
    EXPECT_EQ(game.bangleTool()->getTag(), 0);
    EXPECT_EQ(game.bangleTool()->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(game.view->getItem(1)->getOpacity(), 0);
    EXPECT_EQ(GameDriver::particleSystems(game.view, "cloth_stars.plist"), 0);

    game.tap(game.chainTool());
    EXPECT_EQ(game.bangleTool()->getOpacity(), 255);
    EXPECT_EQ(game.view->getItem(0)->getPicture(), "GC_Chain_01.png");
    EXPECT_EQ(game.view->getItem(0)->getOpacity(), 255);
    game.tap(game.bangleTool());
    EXPECT_EQ(game.view->getItem(1)->getPicture(), "GC_Chura_01.png");
    EXPECT_TRUE(game.view->isComplete());
}

// The number part of a design follows a fixed 0: 01 to 09, then 010.
TEST(ChuraViewTest, DesignTenIsLookedUpWith010) {
    Chura game;
    ASSERT_NE(game.view, nullptr);
    for (int k = 1; k <= 9; ++k) {
        game.tap(game.chainTool());
        game.tap(game.bangleTool());
    }
    EXPECT_EQ(game.view->getItem(0)->getPicture(), "GC_Chain_09.png");
    EXPECT_EQ(game.view->getItem(1)->getPicture(), "GC_Chura_09.png");
    game.tap(game.chainTool());
    game.tap(game.bangleTool());
    EXPECT_EQ(game.view->getItem(0)->getPicture(), "GC_Chain_010.png");
    EXPECT_EQ(game.view->getItem(1)->getPicture(), "GC_Chura_010.png");
    EXPECT_TRUE(game.driver.nodesByPicture("GC_Chain_10.png").empty());
    // The placeholder art has the picture: the overlay is not empty.
    EXPECT_GT(game.view->getItem(0)->getContentSize().width, 0);
}

// The chain and the bangles keep their places on the hand in every window: in portrait at
// the given points, in landscape moved with the hand; on screen in both.
TEST(ChuraViewTest, OverlaysStayOnTheHand) {
    for (Size window : {kTablet, kTabletPortrait, kPhonePortrait, kPhoneLandscape}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(window.width)));
        Chura game(window);
        ASSERT_NE(game.view, nullptr);
        const bool portrait = window.height > window.width;
        const Sprite* hand = game.view->getHand();
        EXPECT_EQ(hand->getPosition(), portrait ? Vec2(384, 1044) : Vec2(512, 840));
        EXPECT_EQ(hand->getAnchorPoint(), (Vec2{0.5f, 1}));
        const Vec2 chainOnHand = Vec2(415, 720.71f) - Vec2(384, 1044);
        const Vec2 banglesOnHand = Vec2(420, 330.4f) - Vec2(384, 1044);
        EXPECT_LT(
            (game.view->getItem(0)->getPosition() - hand->getPosition()).distance(chainOnHand),
            1e-3f);
        EXPECT_LT(
            (game.view->getItem(1)->getPosition() - hand->getPosition()).distance(banglesOnHand),
            1e-3f);
        if (portrait) {
            EXPECT_EQ(game.view->getItem(0)->getPosition(), (Vec2{415, 720.71f}));
            EXPECT_EQ(game.view->getItem(1)->getPosition(), (Vec2{420, 330.4f}));
        }
        for (int c = 0; c < 2; ++c) {
            const Vec2 at = GameDriver::worldCentre(game.view->getItem(c));
            EXPECT_TRUE(Rect(Vec2{0, 0}, designSize()).containsPoint(at)) << c;
            EXPECT_TRUE(GameDriver::worldBox(hand).containsPoint(at)) << c;
        }
        // The bangles lie whole above the bottom edge, clear of the player's banner strip
        // (a 14th of the window's height).
        EXPECT_GT(GameDriver::worldBox(game.view->getItem(1)).getMinY(), designSize().height / 14)
            << "bangles";
    }
}

// Menu leaves for the level screen at any time, with an ad.
TEST(ChuraViewTest, MenuWorksBeforeCompletion) {
    Chura game(kPhonePortrait);
    ASSERT_NE(game.view, nullptr);
    game.tap(game.chainTool());
    game.tap(game.view->getMenuButton());
    game.driver.wait(0.5);
    auto* loading = game.driver.screenAs<LoadingScreen>();
    ASSERT_NE(loading, nullptr) << game.driver.screenName();
    EXPECT_EQ(loading->getLevel(), 20);
    EXPECT_TRUE(loading->getAdFlag());
}

}  // namespace
