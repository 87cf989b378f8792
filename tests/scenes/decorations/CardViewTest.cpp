#include "scenes/decorations/CardView.h"

#include <gtest/gtest.h>

#include <string>

#include "app/Globals.h"
#include "app/SceneHelpers.h"
#include "tests/support/LevelFixture.h"

using namespace engine;
using namespace scenetest;

namespace {

constexpr Color3B kPlain{255, 255, 255};
constexpr Color3B kLayer4Tint{130, 20, 5};

struct Card : LevelFixture<CardView> {
    explicit Card(Size window = kTablet) : LevelFixture(3, levelOptions(window)) { ready(); }
};

// A tool stands on the panel: it lies within the panel's width and its foot on the panel.
bool standsOn(const Rect& tool, const Rect& panel) {
    return tool.getMinX() >= panel.getMinX() && tool.getMaxX() <= panel.getMaxX() &&
           tool.getMinY() >= panel.getMinY() && tool.getMinY() <= panel.getMaxY();
}

std::string windowName(Size w) {
    return std::to_string(static_cast<int>(w.width)) + "x" +
           std::to_string(static_cast<int>(w.height));
}

// The layers hang at their places on the card, which is part of the centred background; the
// tools stand in a row on the panel, 185 apart. In portrait these are the given places; in
// landscape the layers and the row move with the background and the panel.
TEST(CardViewTest, LayersKeepTheirPlaceOnTheCardAndToolsStandOnThePanel) {
    // Each layer's place relative to the background's centre, from (384, 512) in portrait.
    const Vec2 onCard[] = {{21, 91}, {21, 93}, {21, -107}, {21, 138}};
    for (Size window : {kTablet, kTabletPortrait, kPhonePortrait, kPhoneLandscape}) {
        SCOPED_TRACE(windowName(window));
        Card game(window);
        ASSERT_NE(game.view, nullptr);
        const bool portrait = window.height > window.width;
        const Vec2 background = game.driver.nodeByPicture("Card_Bg.png")->getPosition();
        EXPECT_EQ(background, portrait ? Vec2(384, 512) : Vec2(512, 384));
        for (int c = 0; c < 4; ++c) {
            const Sprite* layer = game.view->getItem(c);
            EXPECT_EQ(layer->getPosition() - background, onCard[c]) << c;
            EXPECT_FALSE(layer->isVisible()) << c;
            EXPECT_EQ(layer->getColor(), c == 3 ? kLayer4Tint : kPlain) << c;
            const Vec2 centre = GameDriver::worldCentre(layer);
            EXPECT_LT(centre.y, designSize().height) << c;
        }

        const Sprite* panel = game.view->getPanel();
        EXPECT_EQ(game.view->getPanelLayer()->getPosition(), (Vec2{0, 40}));
        EXPECT_EQ(panel->getPosition(), (Vec2{portrait ? 384.0f : 512.0f, -phonePosChange / 3}));
        const Rect panelBox = GameDriver::worldBox(panel);
        float firstX = 0;
        for (int c = 0; c < 4; ++c) {
            const Sprite* tool = game.view->getTool(c);
            if (c == 0) {
                firstX = tool->getPosition().x;
            }
            EXPECT_EQ(tool->getPosition(),
                      (Vec2{firstX + 185.0f * static_cast<float>(c), panel->getPositionY() + 80}));
            EXPECT_TRUE(standsOn(GameDriver::worldBox(tool), panelBox)) << c;
        }
        EXPECT_EQ(firstX, portrait ? 104.0f : 232.0f);
    }
}

// The fourth layer keeps its tint on every design it shows.
TEST(CardViewTest, FourthLayerKeepsItsTint) {
    Card game;
    ASSERT_NE(game.view, nullptr);
    Sprite* layer = game.view->getItem(3);
    for (int k = 1; k <= 7; ++k) {
        game.tap(game.view->getTool(3));
        game.driver.wait(0.25);
        EXPECT_EQ(layer->getColor(), kLayer4Tint) << k;
        EXPECT_TRUE(layer->isVisible());
    }
    EXPECT_EQ(layer->getPicture(), "Card_Use_4_Item_1.png");
}

// A drag that starts on the card and runs over the tools changes nothing.
TEST(CardViewTest, DraggingOverTheSceneDoesNothing) {
    Card game;
    ASSERT_NE(game.view, nullptr);
    const Vec2 from = game.layer(GameDriver::worldCentre(game.view->getItem(2)));
    const Vec2 to = game.layer(GameDriver::worldCentre(game.view->getTool(3)));
    game.drag(from, to, 30, 0.6);
    game.driver.wait(0.5);
    EXPECT_TRUE(game.driver.effectsPlayed("Tap Button.mp3").empty());
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(game.view->getTool(c)->getTag(), 0);
        EXPECT_FALSE(game.view->getItem(c)->isVisible());
    }
}

}  // namespace
