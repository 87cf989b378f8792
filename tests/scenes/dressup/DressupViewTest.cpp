#include "scenes/dressup/DressupView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/SceneHelpers.h"
#include "scenes/dressup/MakeupView.h"
#include "tests/scenes/common/PickerSteps.h"

using namespace engine;
using namespace scenetest;

namespace {

using Dressup = PickerFixture<DressupView>;

Sprite* facePart(const DressupView* view, BrideFace::Part part) {
    return view->getFace().part(part);
}

class DressupViewPlay : public ::testing::TestWithParam<Size> {};

// A player picks a dress, hair and all five kinds of jewellery; the seventh category completes
// the scene once, and Next leads to level 16 without an ad.
TEST_P(DressupViewPlay, SevenCategoriesCompleteAndNextOpensLevel16) {
    Dressup game(15, levelOptions(GetParam()));
    ASSERT_NE(game.view, nullptr);
    struct Step {
        int category;
        int item;
        const Sprite* changed;
        const char* picture;
    };
    const DressupView* v = game.view;
    const Step steps[] = {
        {0, 4, v->getDress(), "DV_UseItem_1_4.png"},
        {1, 8, facePart(v, BrideFace::Hair), "MV_UseItem_1_8.png"},
        {3, 2, facePart(v, BrideFace::Bindi), "MV_UseItem_8_2.png"},
        {2, 10, facePart(v, BrideFace::FullBindi), "MV_UseItem_7_10.png"},
        {4, 5, facePart(v, BrideFace::NoseRing), "MV_UseItem_9_5.png"},
        {5, 6, facePart(v, BrideFace::Earrings), "MV_UseItem_10_6.png"},
        {6, 7, facePart(v, BrideFace::Necklace), "MV_UseItem_11_7.png"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("category " + std::to_string(s.category));
        EXPECT_EQ(game.cues(), 0);
        game.choose(s.category, s.item);
        EXPECT_TRUE(s.changed->isVisible());
        EXPECT_EQ(s.changed->getPicture(), s.picture);
        // The sparkle bursts on the changed picture, on the small head for the head's items.
        const Vec2 burst = game.lastBurstAt();
        const Vec2 changedAt = GameDriver::worldCentre(s.changed);
        EXPECT_NEAR(burst.x, changedAt.x, 0.5f);
        EXPECT_NEAR(burst.y, changedAt.y, 0.5f);
    }
    EXPECT_EQ(game.cues(), 1);
    EXPECT_FALSE(facePart(v, BrideFace::Bindi)->isVisible());
    EXPECT_EQ(WhichDressTouch, 4);
    EXPECT_EQ(WhichHairTouch, 8);
    EXPECT_EQ(WhichFullBindi, 10);
    EXPECT_EQ(WhichBindi, 0);
    EXPECT_EQ(WhichNoseRingTouch, 5);
    EXPECT_EQ(WhichEaringTouch, 6);
    EXPECT_EQ(WhichNecklaceTouch, 7);
    game.expectNextOpens(16);
}

INSTANTIATE_TEST_SUITE_P(Windows, DressupViewPlay, ::testing::Values(kTablet, kPhonePortrait),
                         [](const auto& info) { return windowName(info.param); });

// With nothing carried the bride wears dress 10 and hair 6, the eyes, lashes and lips she
// starts with, and no jewellery or other makeup.
TEST(DressupViewTest, OpensWithTheStartingLook) {
    Dressup game(15);
    ASSERT_NE(game.view, nullptr);
    EXPECT_EQ(game.view->getDress()->getPicture(), "DV_UseItem_1_10.png");
    struct Shown {
        BrideFace::Part part;
        const char* picture;
    };
    for (const Shown& s : {Shown{BrideFace::Hair, "MV_UseItem_1_6.png"},
                           Shown{BrideFace::Eyes, "MV_UseItem_2_0.png"},
                           Shown{BrideFace::EyeLashes, "MV_UseItem_4_0.png"},
                           Shown{BrideFace::Lipstick, "MV_UseItem_6_1.png"},
                           Shown{BrideFace::Character, "DV_Char_Face.png"}}) {
        EXPECT_TRUE(facePart(game.view, s.part)->isVisible()) << s.picture;
        EXPECT_EQ(facePart(game.view, s.part)->getPicture(), s.picture);
    }
    for (BrideFace::Part hidden :
         {BrideFace::EyeShadow, BrideFace::Blush, BrideFace::FullBindi, BrideFace::Bindi,
          BrideFace::NoseRing, BrideFace::Earrings, BrideFace::Necklace}) {
        EXPECT_FALSE(facePart(game.view, hidden)->isVisible()) << hidden;
    }
    EXPECT_EQ(game.shownTools(), (std::vector<int>{0, 1}));
}

// The bride's choices go from the makeup to the dress-up and back; the title screen clears
// them all.
TEST(DressupViewTest, ChoicesCarryBetweenMakeupAndDressupUntilTheTitleScreen) {
    PickerFixture<MakeupView> makeup(14);
    ASSERT_NE(makeup.view, nullptr);
    makeup.choose(7, 4);  // bindi
    makeup.choose(2, 3);  // eye shadow, which the dress-up does not offer
    makeup.choose(0, 9);  // hair

    auto* dressup = dynamic_cast<DressupView*>(makeup.driver.openLevel(15));
    ASSERT_NE(dressup, nullptr);
    EXPECT_TRUE(facePart(dressup, BrideFace::Bindi)->isVisible());
    EXPECT_EQ(facePart(dressup, BrideFace::Bindi)->getPicture(), "MV_UseItem_8_4.png");
    EXPECT_TRUE(facePart(dressup, BrideFace::EyeShadow)->isVisible());
    EXPECT_EQ(facePart(dressup, BrideFace::EyeShadow)->getPicture(), "MV_UseItem_3_3.png");
    EXPECT_EQ(facePart(dressup, BrideFace::Hair)->getPicture(), "MV_UseItem_1_9.png");
    EXPECT_FALSE(facePart(dressup, BrideFace::FullBindi)->isVisible());
    for (int c = 0; c < DressupView::kCategories; ++c) {
        EXPECT_FALSE(dressup->isApplied(c)) << c;
    }

    // A full bindi and a dress chosen here.
    makeup.follow(dressup);
    makeup.settle();
    makeup.choose(2, 5);
    EXPECT_EQ(WhichFullBindi, 5);
    EXPECT_EQ(WhichBindi, 0);
    makeup.choose(0, 2);
    EXPECT_EQ(WhichDressTouch, 2);

    auto* again = dynamic_cast<MakeupView*>(makeup.driver.openLevel(14));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->getFace().part(BrideFace::FullBindi)->isVisible());
    EXPECT_EQ(again->getFace().part(BrideFace::FullBindi)->getPicture(), "MV_UseItem_7_5.png");
    EXPECT_FALSE(again->getFace().part(BrideFace::Bindi)->isVisible());
    EXPECT_EQ(again->getFace().part(BrideFace::Hair)->getPicture(), "MV_UseItem_1_9.png");

    // The title screen.
    ASSERT_NE(makeup.driver.openLevel(0), nullptr);
    EXPECT_EQ(makeup.driver.screenName(), "MainScreen");
    for (std::int32_t g :
         {WhichDressTouch, WhichHairTouch, WhichEyeBallTouch, WhichEyeShadowTouch,
          WhichEyeLashTouch, WhichBlushTouch, WhichLipstickTouch, WhichFullBindi, WhichBindi,
          WhichNoseRingTouch, WhichEaringTouch, WhichNecklaceTouch, WhichMehndi}) {
        EXPECT_EQ(g, 0);
    }
    auto* fresh = dynamic_cast<DressupView*>(makeup.driver.openLevel(15));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getDress()->getPicture(), "DV_UseItem_1_10.png");
    EXPECT_EQ(facePart(fresh, BrideFace::Hair)->getPicture(), "MV_UseItem_1_6.png");
    EXPECT_FALSE(facePart(fresh, BrideFace::FullBindi)->isVisible());
    EXPECT_FALSE(facePart(fresh, BrideFace::EyeShadow)->isVisible());
}

// The small head sits on the dress the same way in every window, and the whole bride is on
// screen: in landscape too, where the dress stands in the middle.
TEST(DressupViewTest, HeadStaysOnTheDressAndOnScreenInEveryWindow) {
    struct Seat {
        float x, y;  // the face's centre within the dress's box, 0 to 1
    };
    std::vector<Seat> seats;
    for (Size window : {kTabletPortrait, kPhonePortrait, kTablet, kPhoneLandscape}) {
        SCOPED_TRACE(std::to_string(int(window.width)) + "x" + std::to_string(int(window.height)));
        Dressup game(15, levelOptions(window));
        ASSERT_NE(game.view, nullptr);
        const Rect dress = GameDriver::worldBox(game.view->getDress());
        const Rect face = GameDriver::worldBox(facePart(game.view, BrideFace::Base));
        const Rect hair = GameDriver::worldBox(facePart(game.view, BrideFace::Hair));
        const Size design = designSize();
        for (const Rect& r : {dress, face, hair}) {
            EXPECT_GE(r.getMinY(), -1.0f);
            EXPECT_LE(r.getMaxY(), design.height + 1);
            EXPECT_GE(r.getMinX(), 0.0f);
            EXPECT_LE(r.getMaxX(), design.width);
        }
        seats.push_back({(face.getMidX() - dress.getMinX()) / dress.size.width,
                         (face.getMidY() - dress.getMinY()) / dress.size.height});
    }
    for (const Seat& s : seats) {
        EXPECT_NEAR(s.x, seats.front().x, 0.01f);
        EXPECT_NEAR(s.y, seats.front().y, 0.01f);
    }
}

}  // namespace
