/*
 * Builds a tap-to-cycle scene of a hand with three ornament sprites and a row of three tools.
 * CreateHand stacks the hand, an optional mehndi and the ornaments at one shared point, and
 * CreateBottomPanel adds the tools. Item c, tool c and row c of kCategories belong together, so
 * kOrnaments must keep the same order and length as kCategories.
 */
#include "scenes/decorations/HandOrnamentView.h"

#include "app/Globals.h"
#include "app/SceneHelpers.h"

using namespace engine;

namespace {

constexpr CycleCategory kCategories[] = {
    {10, "HandOrn_Use_%d_Item_%d.png", 1},
    {10, "HandOrn_Use_%d_Item_%d.png", 2},
    {10, "HandOrn_Use_%d_Item_%d.png", 3},
};

// Each ornament sprite's picture before its first tap, its z in the hand layer, and whether
// it shows from the start (the plain nails do).
struct Ornament {
    const char* picture;
    // Ornament 1 is created before the other two, so it needs the higher z to be drawn over them.
    int z;
    bool shown;
};
constexpr Ornament kOrnaments[] = {
    {"HandOrn_Use_1_Item_8.png", 2, false},
    {"HMBack_Nail.png", 0, true},
    {"HandOrn_Use_3_Item_7.png", 0, false},
};

constexpr float kToolStep = 190;
constexpr float kToolRise = 150;

}  // namespace

HandOrnamentView::HandOrnamentView()
    : TapCycleView(CycleSettings{.frame = FrameSettings{}, .tapsDuringPulse = false}, kCategories) {
}

std::unique_ptr<Scene> HandOrnamentView::createScene() {
    return makeScene<HandOrnamentView>();
}

void HandOrnamentView::buildScene() {
    createSpriteBG(this, "HM_BG.png", byOrientation(Vec2(512, 384), Vec2(384, 512)), 0, 1, 1);
    CreateHand();
    CreateBottomPanel();
}

void HandOrnamentView::CreateHand() {
    handLayer = addChild(Layer::create());
    const Vec2 at = byOrientation(Vec2(512, 334), Vec2(384, 462));
    hand = createSprite(handLayer, "HMBack_Hand.png", at, 0, 1, 1);
    // WhichMehndi is read once, while the layer is built; 0 leaves the hand bare. Otherwise two
    // pictures with the same number are stacked, the red one over the black one.
    if (WhichMehndi != 0) {
        createSprite(handLayer, numberedName("HMBack_BlackMehndi_%d.png", WhichMehndi), at, 0, 1,
                     1);
        createSprite(handLayer, numberedName("HMBack_RedMehndi_%d.png", WhichMehndi), at, 0, 1, 1);
    }
    for (const Ornament& ornament : kOrnaments) {
        // The shared point means that each picture has to be drawn to line up with the hand around
        // its own centre.
        Sprite* item = createSprite(handLayer, ornament.picture, at, ornament.z, 1, 1);
        item->setOpacity(ornament.shown ? 255 : 0);
        addItem(item);
    }
}

void HandOrnamentView::CreateBottomPanel() {
    Layer* panelLayer = addChild(Layer::create());
    const float panelX = byOrientation(512.0f, 384.0f);
    panel = createMirroredPanel(panelLayer, {panelX, -phonePosChange / 3});

    for (int c = 0; c < categoryCount(); ++c) {
        // Tool 1 sits on the panel's centre line with the others 190 to each side: x 194, 384 and
        // 574 in portrait. The y is read from the panel, so the tools follow its phone shift.
        const Vec2 at{panelX - kToolStep + kToolStep * static_cast<float>(c),
                      panel->getPositionY() + kToolRise};
        addTool(createSprite(panelLayer, numberedName("HandOrn_Panel_%d.png", c + 1), at, 0, 1, 1));
    }
}
