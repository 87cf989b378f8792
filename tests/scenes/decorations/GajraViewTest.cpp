#include "scenes/decorations/GajraView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Globals.h"
#include "tests/support/LevelFixture.h"

using namespace engine;
using namespace scenetest;

namespace {

constexpr Color3B kDimmed{150, 150, 150};
constexpr Color3B kPlain{255, 255, 255};

struct Gajra : LevelFixture<GajraView> {
    explicit Gajra(Size window = kTablet) : LevelFixture(16, levelOptions(window)) { ready(); }
};

// The background and its mirrored copies are dimmed; the bride, the panel and the tools are not.
TEST(GajraViewTest, BackgroundIsDimmedWithItsChildren) {
    for (Size window : {kTablet, kPhonePortrait}) {
        Gajra game(window);
        ASSERT_NE(game.view, nullptr);
        const Sprite* background = game.view->getBackground();
        EXPECT_EQ(background->getPicture(), "EV_BG.png");
        EXPECT_EQ(background->getColor(), kDimmed);
        ASSERT_EQ(background->getChildrenCount(), 2u);
        for (const auto& copy : background->getChildren()) {
            EXPECT_EQ(copy->getColor(), kDimmed);
        }
        EXPECT_EQ(game.view->getBride()->getColor(), kPlain);
        EXPECT_EQ(game.view->getPanel()->getColor(), kPlain);
        EXPECT_EQ(game.view->getTool(0)->getColor(), kPlain);
    }
}

// The garlands and the overlay between them sit in the bride's hair in every window: at the
// given points in portrait, moved with the bride in landscape. Garland 2 lies over the overlay,
// which lies over garland 1; before the first tap no garland shows.
TEST(GajraViewTest, GarlandsSitOnTheBride) {
    for (Size window : {kTablet, kTabletPortrait, kPhonePortrait, kPhoneLandscape}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(window.width)));
        Gajra game(window);
        ASSERT_NE(game.view, nullptr);
        const bool portrait = window.height > window.width;
        const Sprite* bride = game.view->getBride();
        // In landscape she stands 80 lower, so that her hair stays below the top edge.
        EXPECT_EQ(bride->getPosition(), portrait ? Vec2(384, 0) : Vec2(512, -80));
        EXPECT_EQ(bride->getAnchorPoint(), (Vec2{0.5f, 0}));
        const Node* overlay = game.driver.nodeByPicture("Gajra_Char_2.png");
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(game.view->getItem(0)->getPosition() - bride->getPosition(), (Vec2{0, 740}));
        EXPECT_EQ(overlay->getPosition() - bride->getPosition(), (Vec2{0, 773}));
        EXPECT_EQ(game.view->getItem(1)->getPosition() - bride->getPosition(), (Vec2{10, 754}));

        const Vec2 point = GameDriver::worldCentre(game.view->getItem(1));
        auto garlands = [&] {
            std::vector<std::string> shown;
            for (const std::string& p : game.picturesAt(point)) {
                if (p.rfind("Gajra_Char", 0) == 0 || p.rfind("Gajra_Use", 0) == 0) {
                    shown.push_back(p);
                }
            }
            return shown;
        };
        EXPECT_EQ(garlands(), (std::vector<std::string>{"Gajra_Char_1.png", "Gajra_Char_2.png"}));
        game.tap(game.view->getTool(1));
        game.tap(game.view->getTool(0));
        EXPECT_EQ(garlands(),
                  (std::vector<std::string>{"Gajra_Char_1.png", "Gajra_Use_1_Item_1.png",
                                            "Gajra_Char_2.png", "Gajra_Use_2_Item_1.png"}));
    }
}

// The panel and the two tools, lowered by a third of the phone margin.
TEST(GajraViewTest, PanelAndToolsArePlacedByOrientation) {
    for (Size window : {kTablet, kTabletPortrait, kPhonePortrait, kPhoneLandscape}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(window.width)));
        Gajra game(window);
        ASSERT_NE(game.view, nullptr);
        const bool portrait = window.height > window.width;
        const float lift = -phonePosChange / 3;
        EXPECT_EQ(game.view->getPanel()->getPosition(),
                  (Vec2{portrait ? 384.0f : 512.0f, 20 + lift}));
        EXPECT_EQ(game.view->getTool(0)->getPosition(), (Vec2{120, 160 + lift}));
        EXPECT_EQ(game.view->getTool(1)->getPosition(),
                  (Vec2{portrait ? 648.0f : 904.0f, 160 + lift}));
    }
}

}  // namespace
