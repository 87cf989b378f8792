#include "scenes/decorations/CarView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scenes/common/PickerSteps.h"

using namespace engine;
using namespace scenetest;

namespace {

using Car = PickerFixture<CarView>;

class CarViewPlay : public ::testing::TestWithParam<Size> {};

// A player gives the car a design of each category; the second completes the scene once, and
// Next leads to the doli without an ad.
TEST_P(CarViewPlay, BothCategoriesCompleteAndNextOpensLevel18) {
    Car game(17, levelOptions(GetParam()));
    ASSERT_NE(game.view, nullptr);
    game.choose(1, 5);
    EXPECT_EQ(game.view->getCar(1)->getPicture(), "Car_Use_2_Item_5.png");
    EXPECT_EQ(game.cues(), 0);
    game.choose(0, 3);
    EXPECT_EQ(game.view->getCar(0)->getPicture(), "Car_Use_1_Item_3.png");
    EXPECT_EQ(game.cues(), 1);
    EXPECT_GT(game.view->getNextButton()->getNumberOfRunningActions(), 0u);
    game.expectNextOpens(18);
}

INSTANTIATE_TEST_SUITE_P(Windows, CarViewPlay, ::testing::Values(kTablet, kPhonePortrait),
                         [](const auto& info) { return windowName(info.param); });

// At the start: design 1 of the car and design 0 of its decoration, no item on screen, the
// side panel off the left edge, the bottom arrows out of view.
TEST(CarViewTest, StartState) {
    Car game(17);
    ASSERT_NE(game.view, nullptr);
    EXPECT_EQ(game.view->getCar(0)->getPicture(), "Car_Use_1_Item_1.png");
    EXPECT_EQ(game.view->getCar(1)->getPicture(), "Car_Use_2_Item_0.png");
    EXPECT_TRUE(game.view->getCar(0)->isVisible());
    EXPECT_TRUE(game.view->getCar(1)->isVisible());
    EXPECT_EQ(game.view->getSideContainer()->getPosition(), (Vec2{-1000, 0}));
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(game.view->getItemIcons(c).size(), 5u);
        EXPECT_EQ(game.shownItems(c), std::vector<int>{});
    }
    EXPECT_EQ(game.shownTools(), (std::vector<int>{0, 1}));
    const Rect screen{0, 0, 1024, 768};
    for (const Sprite* arrow : {game.view->getBottomNext(), game.view->getBottomPrevious()}) {
        EXPECT_FALSE(GameDriver::worldBox(arrow).intersectsRect(screen));
    }
}

// Five designs: items 1 to 3, then 4 and 5 in the first two slots with the next arrow dimmed.
// Tools pulse to 0.8, items to 0.6.
TEST(CarViewTest, FiveDesignsOnTwoSidePages) {
    Car game(17);
    ASSERT_NE(game.view, nullptr);
    game.tap(game.tool(0));
    EXPECT_NEAR(game.scaleDuring(game.tool(0), 0.25).first, 0.8f, 0.01f);
    game.settle();
    EXPECT_EQ(game.view->getSideContainer()->getPosition(), (Vec2{0, 0}));
    EXPECT_EQ(game.shownItems(0), (std::vector<int>{1, 2, 3}));
    game.tap(game.view->getSideNext());
    game.settle();
    EXPECT_EQ(game.shownItems(0), (std::vector<int>{4, 5}));
    EXPECT_EQ(game.item(0, 4)->getPosition(), game.item(0, 1)->getPosition());
    EXPECT_EQ(game.item(0, 5)->getPosition(), game.item(0, 2)->getPosition());
    EXPECT_EQ(game.view->getSideNext()->getOpacity(), 150);
    EXPECT_EQ(game.view->getSidePrevious()->getOpacity(), 255);
    game.tap(game.item(0, 5));
    EXPECT_NEAR(game.scaleDuring(game.item(0, 5), 0.25).first, 0.6f, 0.01f);
    EXPECT_EQ(game.view->getCar(0)->getPicture(), "Car_Use_1_Item_5.png");
}

// The same design again re-applies it and sparkles, but counts once: the other category is
// still needed.
TEST(CarViewTest, SameDesignAgainCountsOnce) {
    Car game(17);
    ASSERT_NE(game.view, nullptr);
    game.choose(0, 2);
    game.chooseItem(2);
    game.chooseItem(2);
    EXPECT_EQ(game.sparkles(), 3);
    EXPECT_EQ(game.view->getCar(0)->getPicture(), "Car_Use_1_Item_2.png");
    EXPECT_EQ(game.cues(), 0);
    game.choose(1, 1);
    EXPECT_EQ(game.cues(), 1);
    game.choose(1, 2);
    EXPECT_EQ(game.cues(), 1);
}

// Next leaves before completion too; once it is tapped, the tools no longer react.
TEST(CarViewTest, NextLeavesBeforeCompletion) {
    Car game(17);
    ASSERT_NE(game.view, nullptr);
    game.tap(game.view->getNextButton());
    const std::size_t mark = game.audioMark();
    game.tap(game.tool(0));
    game.driver.wait(0.1);
    EXPECT_EQ(game.audioMark(), mark);
    EXPECT_EQ(game.view->getSideContainer()->getPosition(), (Vec2{-1000, 0}));
    game.driver.wait(0.4);
    auto* loading = game.driver.screenAs<LoadingScreen>();
    ASSERT_NE(loading, nullptr) << game.driver.screenName();
    EXPECT_EQ(loading->getLevel(), 18);
    EXPECT_EQ(whichLevel, 18);
}

}  // namespace
