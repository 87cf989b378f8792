#include "scenes/dressup/ChuraView.h"

#include "app/SceneHelpers.h"

using namespace engine;

namespace {

// The fixed 0 before the design number gives "GC_Chain_010.png" for design 10.
constexpr CycleCategory kCategories[] = {
    {10, "GC_Chain_0%d.png", 0},
    {10, "GC_Chura_0%d.png", 0},
};

constexpr Vec2 kHandPortrait{384, 1044};
// Where the chain, the bangles and the hand's own chura sit on the hand in portrait; in
// landscape they move with it.
constexpr Vec2 kOverlayAt[] = {{415, 720.71f}, {420, 330.4f}};
constexpr Vec2 kHandChuraPortrait{404, 904};

// In landscape the hand hangs from a little above the top edge, so that the bangles near its
// lower end stay clear of the bottom edge and of the banner there.
Vec2 handAt() {
    return byOrientation(Vec2(512, 840), kHandPortrait);
}

}  // namespace

ChuraView::ChuraView()
    : TapCycleView(
          CycleSettings{.frame = FrameSettings{.nextStartsHidden = true}, .tapsDuringPulse = true},
          kCategories) {}

std::unique_ptr<Scene> ChuraView::createScene() {
    return makeScene<ChuraView>();
}

void ChuraView::buildScene() {
    createSpriteBG(this, "HM_BG.png", byOrientation(Vec2(512, 384), Vec2(384, 512)), 0, 1, 1);
    CreateHand();
    CreateBottomPanel();
}

void ChuraView::CreateHand() {
    handLayer = addChild(Layer::create());
    hand = createSprite(handLayer, "GC_Hand.png", handAt(), 0, 1, 1);
    hand->setAnchorPoint({0.5f, 1});
    const Vec2 shift = handAt() - kHandPortrait;
    createSprite(handLayer, "GC_hand_Chura.png", kHandChuraPortrait + shift, 0, 1, 1);
    for (int c = 0; c < categoryCount(); ++c) {
        Sprite* overlay =
            createSprite(handLayer, designPicture(c, 1), kOverlayAt[c] + shift, 0, 1, 1);
        overlay->setOpacity(0);
        addItem(overlay);
    }
}

void ChuraView::CreateBottomPanel() {
    Layer* panelLayer = addChild(Layer::create());
    // Above the top edge, upside down; on a phone it moves up with the top edge so that it never
    // shows behind Menu and Next.
    Sprite* panel = createSprite(
        panelLayer, "Bottom_Panel.png",
        byOrientation(Vec2(512, 768), Vec2(384, 1024)) + Vec2(0, topEdgeShift()), 0, 1, 1);
    panel->setAnchorPoint({0.5f, 0});
    panel->setFlippedY(true);
    const Vec2 toolAt[] = {{130, 170}, byOrientation(Vec2(894, 170), Vec2(638, 170))};
    for (int c = 0; c < categoryCount(); ++c) {
        addTool(
            createSprite(panelLayer, numberedName("GC_Thumb_%d.png", c + 1), toolAt[c], 0, 1, 1));
    }
    getTool(kBangles)->setOpacity(kDimmedOpacity);
}

void ChuraView::toolTapped(int) {
    getTool(kBangles)->setOpacity(255);
}
