#include "scenes/decorations/CardView.h"

#include "app/Globals.h"
#include "app/SceneHelpers.h"

using namespace engine;

namespace {

constexpr CycleCategory kCategories[] = {
    {10, "Card_Use_%d_Item_%d.png", 1},
    {10, "Card_Use_%d_Item_%d.png", 2},
    {10, "Card_Use_%d_Item_%d.png", 3},
    {6, "Card_Use_%d_Item_%d.png", 4},
};

// Where each layer sits on the card, in portrait. The card is part of the background, which
// is centred on the window, so in landscape the layers move with it.
constexpr Vec2 kLayerAt[] = {{405, 603}, {405, 605}, {405, 405}, {405, 650}};
constexpr Color3B kLayer4Tint{130, 20, 5};

// The tools' row, in portrait: it runs along the panel, so in landscape it moves with it.
constexpr float kFirstToolX = 104;
constexpr float kToolStep = 185;
constexpr float kToolRise = 80;
constexpr Vec2 kPanelLayerAt{0, 40};

Vec2 backgroundAt() {
    return byOrientation(Vec2(512, 384), Vec2(384, 512));
}

}  // namespace

CardView::CardView()
    : TapCycleView(CycleSettings{.frame = FrameSettings{}, .tapsDuringPulse = false}, kCategories) {
}

std::unique_ptr<Scene> CardView::createScene() {
    return makeScene<CardView>();
}

void CardView::buildScene() {
    createSpriteBG(this, "Card_Bg.png", backgroundAt(), 0, 1, 1);
    CreateCard();
    CreateBottomPanel();
}

void CardView::CreateCard() {
    cardLayer = addChild(Layer::create());
    const Vec2 shift = backgroundAt() - Vec2(384, 512);
    for (int c = 0; c < categoryCount(); ++c) {
        addItem(createSprite(cardLayer, designPicture(c, 1), kLayerAt[c] + shift, 0, 1, 1));
    }
    getItem(3)->setColor(kLayer4Tint);
    for (Sprite* item : items) {
        item->setVisible(false);
    }
}

void CardView::CreateBottomPanel() {
    panelLayer = addChild(Layer::create());
    panelLayer->setPosition(kPanelLayerAt);
    const float panelX = byOrientation(512.0f, 384.0f);
    panel = createMirroredPanel(panelLayer, {panelX, -phonePosChange / 3});

    const float firstX = kFirstToolX + (panelX - 384);
    for (int c = 0; c < categoryCount(); ++c) {
        const Vec2 at{firstX + kToolStep * static_cast<float>(c),
                      panel->getPositionY() + kToolRise};
        addTool(
            createSprite(panelLayer, numberedName("Card_PanelTool_%d.png", c + 1), at, 0, 1, 1));
    }
}
