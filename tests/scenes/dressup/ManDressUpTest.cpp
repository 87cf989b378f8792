#include "scenes/dressup/ManDressUp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SceneHelpers.h"
#include "tests/scenes/common/PickerSteps.h"

using namespace engine;
using namespace scenetest;

namespace {

using Groom = PickerFixture<ManDressUp>;

class ManDressUpPlay : public ::testing::TestWithParam<Size> {};

// A player dresses the groom in the three categories; the third completes the scene once, and
// Next leads to the bride's makeup without an ad.
TEST_P(ManDressUpPlay, ThreeCategoriesCompleteAndNextOpensLevel14) {
    Groom game(13, levelOptions(GetParam()));
    ASSERT_NE(game.view, nullptr);
    const int items[3] = {3, 9, 5};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(game.cues(), 0);
        game.choose(c, items[c]);
        EXPECT_EQ(
            game.view->getClothing(c)->getPicture(),
            "MDV_Use_" + std::to_string(c + 1) + "_Item_" + std::to_string(items[c]) + ".png");
    }
    EXPECT_EQ(game.cues(), 1);
    EXPECT_GT(game.view->getNextButton()->getNumberOfRunningActions(), 0u);
    game.expectNextOpens(14);
}

INSTANTIATE_TEST_SUITE_P(Windows, ManDressUpPlay, ::testing::Values(kTablet, kPhonePortrait),
                         [](const auto& info) { return windowName(info.param); });

// The groom starts in items 8, 7 and 10; all three tools are shown and no page arrow is in
// view.
TEST(ManDressUpTest, StartsDressedWithThreeToolsAndNoArrows) {
    Groom game(13);
    ASSERT_NE(game.view, nullptr);
    EXPECT_EQ(game.view->getClothing(0)->getPicture(), "MDV_Use_1_Item_8.png");
    EXPECT_EQ(game.view->getClothing(1)->getPicture(), "MDV_Use_2_Item_7.png");
    EXPECT_EQ(game.view->getClothing(2)->getPicture(), "MDV_Use_3_Item_10.png");
    EXPECT_EQ(game.shownTools(), (std::vector<int>{0, 1, 2}));
    const Rect screen{0, 0, 1024, 768};
    for (const Sprite* arrow : {game.view->getBottomNext(), game.view->getBottomPrevious()}) {
        EXPECT_FALSE(GameDriver::worldBox(arrow).intersectsRect(screen));
    }
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(game.view->getItemIcons(c).size(), 10u);
    }
}

// The overlay shows for 0.2 s every 3.7 s, first 3.5 s after the scene opens, whatever the
// player does meanwhile.
TEST(ManDressUpTest, BlinksEvery3Point7Seconds) {
    Groom game(13);
    ASSERT_NE(game.view, nullptr);
    const Sprite* blink = game.view->getBlink();
    EXPECT_EQ(blink->getPicture(), "MDV_Ch_Face_Eb.png");
    struct Moment {
        double at;
        int opacity;
    };
    bool tapped = false;
    for (const Moment& m : {Moment{3.4, 0}, Moment{3.6, 255}, Moment{3.8, 0}, Moment{7.1, 0},
                            Moment{7.3, 255}, Moment{7.5, 0}, Moment{10.9, 255}}) {
        game.until(m.at);
        EXPECT_EQ(blink->getOpacity(), m.opacity) << m.at;
        if (!tapped) {
            game.tap(game.tool(1));  // the side panel comes in, touch pauses
            tapped = true;
        }
    }
}

// Many items of one category never complete; the press pulse (to 0.9 and back in 0.2 s) is the
// only feedback on tools and items.
TEST(ManDressUpTest, OneCategoryAgainAndAgainNeverCompletes) {
    Groom game(13);
    ASSERT_NE(game.view, nullptr);
    game.tap(game.tool(2));
    const auto [toolLow, toolEnd] = game.scaleDuring(game.tool(2), 0.25);
    EXPECT_NEAR(toolLow, 0.9f, 0.01f);
    EXPECT_EQ(toolEnd, 1.0f);
    game.settle();
    for (int n : {1, 2, 3, 2, 1}) {
        game.chooseItem(n);
    }
    game.choose(0, 4);
    game.choose(0, 6);
    EXPECT_EQ(game.sparkles(), 7);
    EXPECT_EQ(game.cues(), 0);
    game.tap(game.tool(1));
    game.settle();
    game.tap(game.item(1, 2));
    const auto [itemLow, itemEnd] = game.scaleDuring(game.item(1, 2), 0.25);
    EXPECT_NEAR(itemLow, 0.9f, 0.01f);
    EXPECT_EQ(itemEnd, 1.0f);
    EXPECT_EQ(game.cues(), 1);
}

// In landscape the groom, laid out for the portrait height, keeps his head and his headwear on
// screen, right of the tool panel.
TEST(ManDressUpTest, GroomStaysOnScreenInLandscape) {
    for (Size window : {kTablet, kPhoneLandscape, kTabletPortrait, kPhonePortrait}) {
        SCOPED_TRACE(std::to_string(int(window.width)) + "x" + std::to_string(int(window.height)));
        Groom game(13, levelOptions(window));
        ASSERT_NE(game.view, nullptr);
        const Size design = designSize();
        const Rect face = GameDriver::worldBox(game.view->getBlink());
        EXPECT_GE(face.getMinY(), 0.0f);
        EXPECT_LE(face.getMaxY(), design.height);
        for (int c = 0; c < 3; ++c) {
            const Vec2 at = GameDriver::worldCentre(game.view->getClothing(c));
            EXPECT_GT(at.y, 0.0f) << c;
            EXPECT_LT(at.y, design.height) << c;
            EXPECT_GT(at.x, GameDriver::worldBox(game.view->getBottomPanel()).getMaxX()) << c;
            EXPECT_LT(at.x, design.width) << c;
        }
    }
}

}  // namespace
