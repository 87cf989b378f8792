/*
 * Builds a tap-to-cycle scene with two garlands on a bride, seen against a darkened background.
 * The background comes first, then the character layer, then the panel and its tools, so that
 * later pieces are drawn over earlier ones. Items and tools are paired by index, so both are added
 * in the order of kCategories.
 */
#include "scenes/decorations/GajraView.h"

#include "app/Globals.h"
#include "app/SceneHelpers.h"

using namespace engine;

namespace {

// The base class keeps a span over this table, not a copy, so the table must outlive the scene.
constexpr CycleCategory kCategories[] = {
    {10, "Gajra_Use_%d_Item_%d.png", 1},
    {10, "Gajra_Use_%d_Item_%d.png", 2},
};

constexpr Color3B kDimmed{150, 150, 150};
constexpr Vec2 kBridePortrait{384, 0};
// The garlands and the overlay between them sit in the bride's hair, in portrait; in landscape
// they move with her, and she stands lower so that her hair stays below the top edge.
constexpr Vec2 kGarland1At{384, 740};
constexpr Vec2 kOverlayAt{384, 773};
constexpr Vec2 kGarland2At{394, 754};

Vec2 brideAt() {
    return byOrientation(Vec2(512, -80), kBridePortrait);
}

}  // namespace

GajraView::GajraView()
    : TapCycleView(CycleSettings{.frame = FrameSettings{}, .tapsDuringPulse = true}, kCategories) {}

std::unique_ptr<Scene> GajraView::createScene() {
    return makeScene<GajraView>();
}

void GajraView::buildScene() {
    background =
        createSpriteBG(this, "EV_BG.png", byOrientation(Vec2(512, 384), Vec2(384, 512)), 0, 1, 1);
    background->setColor(kDimmed);
    // The tint is also set on the direct children, so that they match the sprite they belong to.
    for (const auto& child : background->getChildren()) {
        child->setColor(kDimmed);
    }
    CreateChar();

    const float lift = -phonePosChange / 3;
    panel = createMirroredPanel(this, {byOrientation(512.0f, 384.0f), 20 + lift});
    // Both tools stand 120 in from their side: 904 is 1024 - 120 and 648 is 768 - 120.
    const Vec2 toolAt[] = {{120, 160 + lift}, {byOrientation(904.0f, 648.0f), 160 + lift}};
    for (int c = 0; c < categoryCount(); ++c) {
        addTool(
            createSprite(this, numberedName("Gajra_PanelTool_%d.png", c + 1), toolAt[c], 0, 1, 1));
    }
}

void GajraView::CreateChar() {
    charLayer = addChild(Layer::create());
    bride = createSprite(charLayer, "Gajra_Char_1.png", brideAt(), 0, 1, 1);
    bride->setAnchorPoint({0.5f, 0});
    // In landscape the shift is (512 - 384, -80 - 0) = (128, -80), which takes the first garland
    // from (384, 740) to (512, 660).
    const Vec2 shift = brideAt() - kBridePortrait;
    addItem(createSprite(charLayer, "Gajra_Use_1_Item_1.png", kGarland1At + shift, 0, 1, 1));
    // Not added as an item: it would take index 1 and push the second garland out of step with its
    // tool.
    createSprite(charLayer, "Gajra_Char_2.png", kOverlayAt + shift, 0, 1, 1);
    addItem(createSprite(charLayer, "Gajra_Use_2_Item_2.png", kGarland2At + shift, 0, 1, 1));
    for (Sprite* garland : items) {
        garland->setOpacity(0);
    }
}
