#include "scenes/mehndi/HandMehndi.h"

#include <gtest/gtest.h>

#include <string>

#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "tests/scenes/mehndi/MehndiPlay.h"

using namespace engine;
using namespace mehnditest;
using scenetest::levelOptions;

namespace {

HandMehndi* handOf(const Fixture& f) {
    return dynamic_cast<HandMehndi*>(f.view);
}

bool askedForAd(const Fixture& f, std::size_t from) {
    const auto& calls = f.driver.host().calls();
    for (std::size_t i = from; i < calls.size(); ++i) {
        if (calls[i].method == "ShowFullScreenAd") {
            return true;
        }
    }
    return false;
}

class HandMehndiPlay : public ::testing::TestWithParam<Size> {};

// A player decorates the palm, goes on to the back of the hand, tries two patterns there and
// goes on to the hand ornaments with the last of them in WhichMehndi.
TEST_P(HandMehndiPlay, PalmThenBackThenOnToTheOrnaments) {
    Fixture f(8, levelOptions(GetParam()));
    ASSERT_NE(handOf(f), nullptr);
    WhichMehndi = 7;  // as if from an earlier visit to the back of the hand
    EXPECT_TRUE(handOf(f)->isPalm());
    EXPECT_EQ(handOf(f)->getHand()->getPicture(), "HM_Hand.png");
    EXPECT_EQ(f.view->getNextButton()->getScale(), 1.0f);  // a player may skip
    f.ready();
    ASSERT_NE(f.view->getTouchListener(), nullptr);

    pick(f, 5);
    EXPECT_EQ(f.effects(kCue), 1);
    EXPECT_EQ(f.view->getBlackPattern()->getPicture(), "HM_BlackMehndi_5.png");
    EXPECT_EQ(f.view->getRedPattern()->getPicture(), "HM_RedMehndi_5.png");
    f.driver.wait(2.1);
    EXPECT_EQ(f.view->getRedPattern()->getOpacity(), 255);
    EXPECT_EQ(f.view->getRedTop()->getOpacity(), 255);
    EXPECT_EQ(WhichMehndi, 7);  // the palm leaves it alone

    std::size_t hostMark = f.driver.host().calls().size();
    LoadingScreen* loading = leaveBy(f, f.view->getNextButton());
    ASSERT_NE(loading, nullptr) << f.driver.screenName();
    EXPECT_EQ(loading->getLevel(), 9);
    EXPECT_FALSE(loading->getAdFlag());
    EXPECT_EQ(whichLevel, 9);
    arrive(f);
    EXPECT_FALSE(askedForAd(f, hostMark));
    ASSERT_NE(handOf(f), nullptr) << f.driver.screenName();
    EXPECT_FALSE(handOf(f)->isPalm());
    EXPECT_EQ(handOf(f)->getHand()->getPicture(), "HMBack_Hand.png");
    EXPECT_EQ(WhichMehndi, 0);
    EXPECT_EQ(f.view->getBlackPattern()->getOpacity(), 0);
    EXPECT_EQ(f.view->getBlackPattern()->getTag(), 0);
    f.ready();

    const std::size_t audioMark = f.audioMark();
    pick(f, 10);
    EXPECT_EQ(WhichMehndi, 10);
    EXPECT_EQ(f.view->getBlackPattern()->getPicture(), "HMBack_BlackMehndi_10.png");
    EXPECT_EQ(f.effects(kCue, audioMark), 1);
    pick(f, 2);
    EXPECT_EQ(WhichMehndi, 2);
    EXPECT_EQ(f.view->getRedPattern()->getPicture(), "HMBack_RedMehndi_2.png");
    EXPECT_EQ(f.effects(kCue, audioMark), 1);
    f.driver.wait(2.1);

    hostMark = f.driver.host().calls().size();
    loading = leaveBy(f, f.view->getNextButton());
    ASSERT_NE(loading, nullptr) << f.driver.screenName();
    EXPECT_EQ(loading->getLevel(), 10);
    EXPECT_FALSE(loading->getAdFlag());
    EXPECT_EQ(whichLevel, 10);
    f.driver.wait(1.5);
    EXPECT_FALSE(askedForAd(f, hostMark));
    EXPECT_EQ(WhichMehndi, 2);
}

INSTANTIATE_TEST_SUITE_P(Windows, HandMehndiPlay,
                         ::testing::Values(scenetest::kTablet, scenetest::kPhonePortrait),
                         [](const auto& info) { return windowName(info.param); });

// Leaving the back of the hand without a pattern, by Next or by Menu, leaves WhichMehndi at 0
// whatever an earlier visit had put there.
TEST(HandMehndiTest, BackLeftWithoutAPatternLeavesWhichMehndiAtZero) {
    struct Case {
        const char* button;
        int level;
        bool ad;
    };
    for (const Case c : {Case{"Next", 10, false}, Case{"Menu", 20, true}}) {
        SCOPED_TRACE(c.button);
        // An earlier visit chose pattern 4; this one chooses none.
        Fixture f(9);
        f.ready();
        pick(f, 4);
        ASSERT_EQ(WhichMehndi, 4);
        open(f, 9);
        ASSERT_NE(f.view, nullptr);
        EXPECT_EQ(WhichMehndi, 0);
        f.ready();
        // A page turn is no choice.
        f.tap(f.view->getNextArrow());
        f.driver.wait(kPageTurn);
        const Node* button = std::string(c.button) == "Next"
                                 ? static_cast<const Node*>(f.view->getNextButton())
                                 : f.view->getMenuButton();
        LoadingScreen* loading = leaveBy(f, button);
        ASSERT_NE(loading, nullptr) << f.driver.screenName();
        EXPECT_EQ(loading->getLevel(), c.level);
        EXPECT_EQ(loading->getAdFlag(), c.ad);
        f.driver.wait(1.5);
        EXPECT_EQ(WhichMehndi, 0);
    }
}

// Each visit is built anew: back on the palm after the back of the hand, the hand is bare, the
// strip on page 1 and Next still.
TEST(HandMehndiTest, ReturningToThePalmStartsBare) {
    Fixture f(8);
    ASSERT_NE(f.view, nullptr);
    f.ready();
    pick(f, 7);
    open(f, 9);
    ASSERT_NE(f.view, nullptr);
    f.ready();
    pick(f, 3);
    open(f, 8);
    ASSERT_NE(handOf(f), nullptr);
    EXPECT_TRUE(handOf(f)->isPalm());
    EXPECT_EQ(f.view->getBlackPattern()->getTag(), 0);
    for (const Sprite* s : {f.view->getBlackPattern(), f.view->getRedPattern(),
                            f.view->getBlackTop(), f.view->getRedTop()}) {
        EXPECT_EQ(s->getOpacity(), 0);
    }
    EXPECT_EQ(f.view->getPage(), 1);
    EXPECT_EQ(f.view->getNextButton()->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(WhichMehndi, 3);
}

// Where the two visits place the hand, its patterns and its decorations. The palm's finger
// tips keep their place on the hand in landscape, where the hand stands further right; the
// back's nails draw above the dried pattern.
TEST(HandMehndiTest, PicturesLineUpWithTheHandInBothOrientations) {
    using namespace scenetest;
    for (Size window : {kTablet, kTabletPortrait, kPhoneLandscape, kPhonePortrait}) {
        for (int level : {8, 9}) {
            SCOPED_TRACE(std::to_string(int(window.width)) + "x" +
                         std::to_string(int(window.height)) + " level " + std::to_string(level));
            Fixture f(level, levelOptions(window));
            ASSERT_NE(handOf(f), nullptr);
            const bool landscape = window.width > window.height;
            const float x = landscape ? 512 : 384;
            const Vec2 hand{x, 426};
            EXPECT_EQ(handOf(f)->getHand()->getPosition(), hand);
            const Vec2 pattern = level == 8 ? Vec2{x, 459} : hand;
            // Portrait: (382.8, 693.58); landscape keeps its offset from the hand.
            const Vec2 tips = level == 8 ? Vec2{x - 1.2f, 693.58f} : hand;
            for (const Sprite* s : {f.view->getBlackPattern(), f.view->getRedPattern()}) {
                EXPECT_NEAR(s->getPosition().x, pattern.x, 1e-3);
                EXPECT_NEAR(s->getPosition().y, pattern.y, 1e-3);
            }
            for (const Sprite* s : {f.view->getBlackTop(), f.view->getRedTop()}) {
                EXPECT_NEAR(s->getPosition().x, tips.x, 1e-3);
                EXPECT_NEAR(s->getPosition().y, tips.y, 1e-3);
            }
            EXPECT_EQ(f.view->getBlackTop()->getPicture(),
                      level == 8 ? "HM_BlackMehndi_Top.png" : "HMBack_BlackMehndi_Top.png");
            EXPECT_EQ(f.view->getRedTop()->getPicture(),
                      level == 8 ? "HM_RedMehndi_Top.png" : "HMBack_RedMehndi_Top.png");

            std::vector<Vec2> decorations;
            const auto bangles = f.driver.nodesByPicture("HMBack_Bangle.png");
            const auto nails = f.driver.nodesByPicture("HMBack_Nail.png");
            if (level == 8) {
                ASSERT_EQ(bangles.size(), 2u);
                EXPECT_TRUE(nails.empty());
                decorations = {{8.4f, 187.67f}, {landscape ? 1015.6f : 759.6f, 187.67f}};
            } else {
                ASSERT_EQ(bangles.size(), 1u);
                ASSERT_EQ(nails.size(), 1u);
                EXPECT_EQ(nails[0]->getPosition(), hand);
                decorations = {{x, 163}};
            }
            if (level == 8) {
                // The side bangles lie whole on the screen, near its left and right edges.
                const float width = landscape ? 1024.0f : 768.0f;
                const Rect left = GameDriver::worldBox(bangles[0]);
                const Rect right = GameDriver::worldBox(bangles[1]);
                EXPECT_GE(left.getMinX(), 0);
                EXPECT_LT(left.getMinX(), width / 4);
                EXPECT_LE(right.getMaxX(), width);
                EXPECT_GT(right.getMaxX(), width * 3 / 4);
            }
            for (std::size_t i = 0; i < decorations.size(); ++i) {
                if (level == 9) {
                    EXPECT_NEAR(bangles[i]->getPosition().x, decorations[i].x, 1e-3);
                }
                EXPECT_NEAR(bangles[i]->getPosition().y, decorations[i].y, 1e-3);
            }

            if (level == 9) {
                f.ready();
                pick(f, 1);
                f.driver.wait(2.1);
                EXPECT_EQ(GameDriver::drawnAt(f.world(hand)), nails[0]);
            }
        }
    }
}

}  // namespace
