#include "scenes/decorations/DoliView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scenes/common/PickerSteps.h"

using namespace engine;
using namespace scenetest;

namespace {

using Doli = PickerFixture<DoliView>;

class DoliViewPlay : public ::testing::TestWithParam<Size> {};

// A player decorates the doli in all three categories; the third completes the scene once,
// and Next leads to the wedding without an ad.
TEST_P(DoliViewPlay, ThreeCategoriesCompleteAndNextOpensLevel19) {
    Doli game(18, levelOptions(GetParam()));
    ASSERT_NE(game.view, nullptr);
    const int items[3] = {4, 2, 5};
    for (int c : {1, 0, 2}) {
        EXPECT_EQ(game.cues(), 0);
        game.choose(c, items[c]);
        EXPECT_TRUE(game.view->getDoli(c)->isVisible());
        EXPECT_EQ(
            game.view->getDoli(c)->getPicture(),
            "Doli_Use_" + std::to_string(c + 1) + "_Item_" + std::to_string(items[c]) + ".png");
    }
    EXPECT_EQ(game.cues(), 1);
    game.expectNextOpens(19);
}

INSTANTIATE_TEST_SUITE_P(Windows, DoliViewPlay, ::testing::Values(kTablet, kPhonePortrait),
                         [](const auto& info) { return windowName(info.param); });

// At the start only the doli itself shows (design 1 of category 2); the side strip waits below
// the screen with no item on it.
TEST(DoliViewTest, StartState) {
    Doli game(18);
    ASSERT_NE(game.view, nullptr);
    EXPECT_FALSE(game.view->getDoli(0)->isVisible());
    EXPECT_TRUE(game.view->getDoli(1)->isVisible());
    EXPECT_FALSE(game.view->getDoli(2)->isVisible());
    EXPECT_EQ(game.view->getDoli(1)->getPicture(), "Doli_Use_2_Item_1.png");
    EXPECT_EQ(game.view->getSideContainer()->getPosition(), (Vec2{0, -1000}));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(game.shownItems(c), std::vector<int>{});
    }
    EXPECT_EQ(game.shownTools(), (std::vector<int>{0, 1, 2}));
    // Tool 1 in the middle, tool 2 left, tool 3 right.
    EXPECT_LT(game.tool(1)->getPositionX(), game.tool(0)->getPositionX());
    EXPECT_GT(game.tool(2)->getPositionX(), game.tool(0)->getPositionX());
}

// The strip slides up; five designs show 1 to 3 left to right, then 4 and 5 left and middle.
TEST(DoliViewTest, FiveDesignsSideBySide) {
    Doli game(18);
    ASSERT_NE(game.view, nullptr);
    game.chooseTool(2);
    EXPECT_EQ(game.view->getSideContainer()->getPosition(), (Vec2{0, 0}));
    EXPECT_EQ(game.shownItems(2), (std::vector<int>{1, 2, 3}));
    const float y = game.item(2, 1)->getPositionY();
    EXPECT_LT(game.item(2, 1)->getPositionX(), game.item(2, 2)->getPositionX());
    EXPECT_LT(game.item(2, 2)->getPositionX(), game.item(2, 3)->getPositionX());
    EXPECT_EQ(game.item(2, 3)->getPositionY(), y);
    game.tap(game.view->getSideNext());
    game.settle();
    EXPECT_EQ(game.shownItems(2), (std::vector<int>{4, 5}));
    EXPECT_EQ(game.item(2, 4)->getPosition(), game.item(2, 1)->getPosition());
    EXPECT_EQ(game.item(2, 5)->getPosition(), game.item(2, 2)->getPosition());
    EXPECT_EQ(game.view->getSideNext()->getOpacity(), 150);
}

// Categories 1 and 2, again and again, never complete.
TEST(DoliViewTest, TwoCategoriesNeverComplete) {
    Doli game(18);
    ASSERT_NE(game.view, nullptr);
    game.choose(0, 1);
    game.choose(1, 3);
    game.chooseItem(3);
    game.choose(0, 5);
    game.driver.wait(1);
    EXPECT_EQ(game.cues(), 0);
    EXPECT_EQ(game.view->getNextButton()->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(game.sparkles(), 4);
}

// The two decorations keep their place on the doli in both orientations, although the doli
// stands elsewhere in landscape.
TEST(DoliViewTest, DecorationsStayOnTheDoliInLandscape) {
    std::vector<Vec2> offsets;
    for (Size window : {kTabletPortrait, kTablet, kPhoneLandscape}) {
        Doli game(18, levelOptions(window));
        ASSERT_NE(game.view, nullptr);
        const Vec2 base = game.view->getDoli(1)->getPosition();
        offsets.push_back(game.view->getDoli(0)->getPosition() - base);
        offsets.push_back(game.view->getDoli(2)->getPosition() - base);
    }
    for (std::size_t i = 2; i < offsets.size(); ++i) {
        EXPECT_EQ(offsets[i], offsets[i % 2]) << i;
    }
}

}  // namespace
