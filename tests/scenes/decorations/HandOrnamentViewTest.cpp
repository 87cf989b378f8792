#include "scenes/decorations/HandOrnamentView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Globals.h"
#include "tests/support/LevelFixture.h"

using namespace engine;
using namespace scenetest;

namespace {

// Level 10 opened with the mehndi pattern a player chose in level 9.
struct Hand : LevelFixture<HandOrnamentView> {
    explicit Hand(int mehndi, Size window = kTablet)
        : LevelFixture(10, levelOptions(window), [mehndi] { WhichMehndi = mehndi; }) {
        ready();
    }
    std::vector<std::string> atHand() const {
        return picturesAt(GameDriver::worldCentre(view->getHand()));
    }
};

std::string name(const char* pattern, int n) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, n);
    return text;
}

// The hand shows the pattern of WhichMehndi, red over black, under the nails; with no pattern
// chosen it shows no mehndi at all.
TEST(HandOrnamentViewTest, HandShowsThePatternChosenInLevel9) {
    struct Case {
        int mehndi;
        Size window;
    };
    for (const Case& c :
         {Case{0, kTablet}, Case{1, kTablet}, Case{7, kPhonePortrait}, Case{10, kTablet}}) {
        SCOPED_TRACE(c.mehndi);
        Hand game(c.mehndi, c.window);
        ASSERT_NE(game.view, nullptr);
        std::vector<std::string> expected{"HM_BG.png", "HMBack_Hand.png"};
        if (c.mehndi != 0) {
            expected.push_back(name("HMBack_BlackMehndi_%d.png", c.mehndi));
            expected.push_back(name("HMBack_RedMehndi_%d.png", c.mehndi));
        }
        expected.push_back("HMBack_Nail.png");
        EXPECT_EQ(game.atHand(), expected);
        for (int n = 1; n <= 10; ++n) {
            if (n != c.mehndi) {
                EXPECT_TRUE(game.driver.nodesByPicture(name("HMBack_RedMehndi_%d.png", n)).empty());
                EXPECT_TRUE(
                    game.driver.nodesByPicture(name("HMBack_BlackMehndi_%d.png", n)).empty());
            }
        }
        EXPECT_EQ(WhichMehndi, c.mehndi);  // read, never written
    }
}

// The ornaments lie centred on the hand: the nails' design replaces the plain nails, the
// third category lies over them and the first on top of everything.
TEST(HandOrnamentViewTest, OrnamentsLieOnTheHandInTheirOrder) {
    Hand game(3);
    ASSERT_NE(game.view, nullptr);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(game.view->getItem(c)->getPosition(), game.view->getHand()->getPosition());
    }
    game.tap(game.view->getTool(1));
    game.tap(game.view->getTool(2));
    game.tap(game.view->getTool(0));
    EXPECT_EQ(game.atHand(),
              (std::vector<std::string>{"HM_BG.png", "HMBack_Hand.png", "HMBack_BlackMehndi_3.png",
                                        "HMBack_RedMehndi_3.png", "HandOrn_Use_2_Item_1.png",
                                        "HandOrn_Use_3_Item_1.png", "HandOrn_Use_1_Item_1.png"}));
}

// The hand and the tools in both orientations: three tools 190 apart on the panel.
TEST(HandOrnamentViewTest, HandAndToolsArePlacedByOrientation) {
    for (Size window : {kTablet, kTabletPortrait, kPhonePortrait, kPhoneLandscape}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(window.width)));
        Hand game(0, window);
        ASSERT_NE(game.view, nullptr);
        const bool portrait = window.height > window.width;
        EXPECT_EQ(game.view->getHand()->getPosition(), portrait ? Vec2(384, 462) : Vec2(512, 334));
        const Sprite* panel = game.view->getPanel();
        EXPECT_EQ(panel->getPosition(), (Vec2{portrait ? 384.0f : 512.0f, -phonePosChange / 3}));
        const float xs[2][3] = {{322, 512, 702}, {194, 384, 574}};
        const Rect panelBox = GameDriver::worldBox(panel);
        for (int c = 0; c < 3; ++c) {
            const Sprite* tool = game.view->getTool(c);
            EXPECT_EQ(tool->getPosition(), (Vec2{xs[portrait][c], panel->getPositionY() + 150}));
            // Over the panel: within its width, above its lower edge.
            const Vec2 centre = GameDriver::worldCentre(tool);
            EXPECT_GT(centre.x, panelBox.getMinX());
            EXPECT_LT(centre.x, panelBox.getMaxX());
            EXPECT_GT(centre.y, panelBox.getMinY());
        }
    }
}

}  // namespace
