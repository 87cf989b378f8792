#include "scenes/dressup/MakeupView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Globals.h"
#include "tests/scenes/common/PickerSteps.h"

using namespace engine;
using namespace scenetest;

namespace {

using Makeup = PickerFixture<MakeupView>;

Sprite* facePart(const Makeup& game, BrideFace::Part part) {
    return game.view->getFace().part(part);
}

// The carried global of each makeup category, in category order (1 to 11).
std::vector<std::int32_t> makeupGlobals() {
    return {WhichHairTouch,     WhichEyeBallTouch,  WhichEyeShadowTouch, WhichEyeLashTouch,
            WhichBlushTouch,    WhichLipstickTouch, WhichFullBindi,      WhichBindi,
            WhichNoseRingTouch, WhichEaringTouch,   WhichNecklaceTouch};
}

// Where each category's layer of the figure stands, in category order (1 to 11): hair, eyes, eye
// shadow, eyelashes, blush, lipstick, full bindi, bindi, nose ring, earrings, necklace.
constexpr Vec2 kLayerAt[] = {
    {366, 501}, {387.6f, 565}, {387.6f, 577.53f}, {387.6f, 575.27f}, {386.4f, 473.87f}, {384, 430},
    {390, 628}, {388, 615},    {427, 463},        {387, 448},        {387, 198},
};

// The figure's sprite that stands at `at`.
const Sprite* layerAt(const Node* node, Vec2 at) {
    for (const auto& child : node->getChildren()) {
        const auto* sprite = dynamic_cast<const Sprite*>(child.get());
        if (sprite != nullptr && sprite->getPosition().distance(at) < 1e-3f &&
            sprite->getPicture().rfind("MV_UseItem_", 0) == 0) {
            return sprite;
        }
        if (const Sprite* found = layerAt(child.get(), at)) {
            return found;
        }
    }
    return nullptr;
}

class MakeupViewPlay : public ::testing::TestWithParam<Size> {};

// A player puts on all eleven kinds in turn; the eleventh completes the look, once, and Next
// (beside Menu) leads to the dress-up without an ad.
TEST_P(MakeupViewPlay, ElevenCategoriesCompleteAndNextOpensLevel15) {
    Makeup game(14, levelOptions(GetParam()));
    ASSERT_NE(game.view, nullptr);
    EXPECT_EQ(game.view->getNextButton()->getPositionX(), 150);
    EXPECT_EQ(game.view->getNextButton()->getScale(), 1.0f);

    const std::vector<int> chosen{3, 2, 4, 5, 6, 7, 8, 9, 10, 1, 2};
    for (int c = 0; c < 11; ++c) {
        SCOPED_TRACE("category " + std::to_string(c + 1));
        EXPECT_EQ(game.cues(), 0);
        const int sparkles = game.sparkles();
        game.choose(c, chosen[static_cast<std::size_t>(c)]);
        EXPECT_EQ(game.sparkles(), sparkles + 1);
        // The category's own layer shows the item.
        const Sprite* layer = layerAt(game.view, kLayerAt[c]);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->getPicture(), "MV_UseItem_" + std::to_string(c + 1) + "_" +
                                           std::to_string(chosen[static_cast<std::size_t>(c)]) +
                                           ".png");
        EXPECT_TRUE(layer->isVisible());
    }
    EXPECT_EQ(game.cues(), 1);
    EXPECT_GT(game.view->getNextButton()->getNumberOfRunningActions(), 0u);
    // The bindi came after the full bindi: only the bindi shows and is carried.
    std::vector<std::int32_t> expected(chosen.begin(), chosen.end());
    expected[6] = 0;
    EXPECT_EQ(makeupGlobals(), expected);
    EXPECT_FALSE(facePart(game, BrideFace::FullBindi)->isVisible());
    EXPECT_TRUE(facePart(game, BrideFace::Bindi)->isVisible());
    game.expectNextOpens(15);
}

INSTANTIATE_TEST_SUITE_P(Windows, MakeupViewPlay, ::testing::Values(kTablet, kPhonePortrait),
                         [](const auto& info) { return windowName(info.param); });

// A first visit since the title screen: hair 1, lips 1, eyes and eyelashes of item 0, nothing
// else; page 0 shows the hair and eye tools and the side panel waits off screen.
TEST(MakeupViewTest, FirstVisitShowsTheStartingLook) {
    Makeup game(14);
    ASSERT_NE(game.view, nullptr);
    struct Shown {
        BrideFace::Part part;
        const char* picture;
    };
    for (const Shown& s : {Shown{BrideFace::Hair, "MV_UseItem_1_1.png"},
                           Shown{BrideFace::Lipstick, "MV_UseItem_6_1.png"},
                           Shown{BrideFace::Eyes, "MV_UseItem_2_0.png"},
                           Shown{BrideFace::EyeLashes, "MV_UseItem_4_0.png"},
                           Shown{BrideFace::Character, "Girl_MV_Chr.png"}}) {
        EXPECT_TRUE(facePart(game, s.part)->isVisible()) << s.picture;
        EXPECT_EQ(facePart(game, s.part)->getPicture(), s.picture);
    }
    for (BrideFace::Part hidden :
         {BrideFace::EyeShadow, BrideFace::Blush, BrideFace::FullBindi, BrideFace::Bindi,
          BrideFace::NoseRing, BrideFace::Earrings, BrideFace::Necklace}) {
        EXPECT_FALSE(facePart(game, hidden)->isVisible()) << hidden;
    }
    EXPECT_EQ(game.shownTools(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(game.view->isSideShown());
    EXPECT_EQ(game.view->getSideContainer()->getPosition(), (Vec2{1300, 50}));
}

// The two bindis take each other off, in the globals too; a later visit shows the one chosen
// last.
TEST(MakeupViewTest, BindisExcludeEachOtherAndTheLastOneIsCarried) {
    Makeup game(14);
    ASSERT_NE(game.view, nullptr);
    game.choose(7, 3);  // bindi
    EXPECT_EQ(WhichBindi, 3);
    game.choose(6, 5);  // full bindi
    EXPECT_EQ(WhichFullBindi, 5);
    EXPECT_EQ(WhichBindi, 0);
    EXPECT_TRUE(facePart(game, BrideFace::FullBindi)->isVisible());
    EXPECT_FALSE(facePart(game, BrideFace::Bindi)->isVisible());
    EXPECT_EQ(facePart(game, BrideFace::FullBindi)->getPicture(), "MV_UseItem_7_5.png");

    auto* again = dynamic_cast<MakeupView*>(game.driver.openLevel(14));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->getFace().part(BrideFace::FullBindi)->isVisible());
    EXPECT_FALSE(again->getFace().part(BrideFace::Bindi)->isVisible());
    EXPECT_EQ(again->getFace().part(BrideFace::FullBindi)->getPicture(), "MV_UseItem_7_5.png");
}

// Choices carried in from an earlier visit are shown but not counted: the eleven categories
// must each be applied again, the two bindis included, although only one bindi shows.
TEST(MakeupViewTest, CompletionNeedsEveryCategoryInThisVisit) {
    Makeup game(14, levelOptions(kTablet), [] {
        WhichHairTouch = 4;
        WhichEyeBallTouch = 2;
        WhichEyeShadowTouch = 3;
        WhichEyeLashTouch = 1;
        WhichBlushTouch = 6;
        WhichLipstickTouch = 7;
        WhichBindi = 8;
        WhichNoseRingTouch = 2;
        WhichEaringTouch = 9;
        WhichNecklaceTouch = 10;
    });
    ASSERT_NE(game.view, nullptr);
    EXPECT_EQ(facePart(game, BrideFace::Hair)->getPicture(), "MV_UseItem_1_4.png");
    EXPECT_EQ(facePart(game, BrideFace::Necklace)->getPicture(), "MV_UseItem_11_10.png");
    EXPECT_TRUE(facePart(game, BrideFace::Necklace)->isVisible());
    EXPECT_EQ(facePart(game, BrideFace::Bindi)->getPicture(), "MV_UseItem_8_8.png");
    EXPECT_TRUE(facePart(game, BrideFace::Bindi)->isVisible());
    EXPECT_FALSE(facePart(game, BrideFace::FullBindi)->isVisible());
    for (int c = 0; c < 11; ++c) {
        EXPECT_FALSE(game.view->isApplied(c)) << c;
    }

    // Everything but the full bindi, with the bindi applied twice.
    for (int c : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 7}) {
        game.choose(c, 1);
    }
    EXPECT_EQ(game.cues(), 0);
    EXPECT_EQ(game.view->getNextButton()->getNumberOfRunningActions(), 0u);
    game.choose(6, 2);
    EXPECT_EQ(game.cues(), 1);
    // Later changes sparkle but never cue again.
    const std::size_t mark = game.audioMark();
    const int sparkles = game.sparkles();
    game.choose(7, 4);
    game.choose(0, 9);
    EXPECT_EQ(game.cues(mark), 0);
    EXPECT_EQ(game.sparkles(), sparkles + 2);
}

}  // namespace
