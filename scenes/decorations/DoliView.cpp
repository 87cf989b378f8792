/*
 * Defines a three-category item picker whose figure is a doli sprite with two decoration sprites
 * on it. CreateDoli builds the three at matching places for either orientation and shows only the
 * doli; changeItem then reveals a sprite and swaps its picture. The dolis array is indexed by
 * category from 0, while picture names count from 1, and it holds null pointers until CreateDoli
 * has run.
 */
#include "scenes/decorations/DoliView.h"

#include "app/Globals.h"
#include "app/SceneHelpers.h"

using namespace engine;

namespace {

constexpr const char* kDoliPicture = "Doli_Use_%d_Item_%d.png";
constexpr int kBase = 1;  // category 2, the doli itself
constexpr float kBottomLayerY = 20;

// The two decorations as placed on the portrait doli at (384, 632); in landscape they keep the
// same place on the doli, which stands at (512, 504) there.
constexpr Vec2 kPortraitBaseAt{384, 632};
constexpr Vec2 kLandscapeBaseAt{512, 504};
constexpr Vec2 kDecorationAt[DoliView::kCategories] = {{380, 621}, kPortraitBaseAt, {392, 608}};
constexpr int kDecorationZ = 2;

}  // namespace

DoliView::DoliView() : ItemPicker(FrameSettings{}) {}

std::unique_ptr<Scene> DoliView::createScene() {
    return makeScene<DoliView>();
}

PickerLayout DoliView::pickerLayout() const {
    const float low = phonePosChange / 3;
    const float middle = byOrientation(512.0f, 384.0f);
    const float toolY = -low + 120;
    PickerLayout p;
    p.background = "Doli_bg.png";
    p.bottomShape = PanelShape::Strip;
    p.bottomLayerAt = {0, kBottomLayerY};
    p.bottomLayerZ = 2;
    p.bottomAt = {middle, -low};
    // The slots run middle, left, right: x 384, 134 and 634 in portrait.
    p.toolSlots = {{middle, toolY}, {middle - 250, toolY}, {middle + 250, toolY}};
    p.sideHidden = {0, -1000};
    p.sideShape = PanelShape::Lying;
    p.sidePanelAt = {middle, 240 - low};
    p.sidePanelFlipped = false;
    p.nextArrowX = byOrientation(974.0f, 718.0f);
    p.probeLimit = 5;
    p.toolPulse = 0.8f;
    p.itemPulse = 0.6f;
    p.categories = kCategories;
    return p;
}

std::string DoliView::toolPicture(int category) const {
    return numberedName("Doli_PanelTool_%d.png", category + 1);
}

std::string DoliView::itemPicture(int category, int item) const {
    return numberedName("Doli_Panel_%d_Item_%d.png", category + 1, item);
}

void DoliView::CreateDoli() {
    Layer* layer = addChild(Layer::create(), 0);
    const Vec2 base = byOrientation(kLandscapeBaseAt, kPortraitBaseAt);
    for (int c = 0; c < kCategories; ++c) {
        // The offset from the portrait doli is added to the current base. In landscape category 0
        // lands at (512 + 380 - 384, 504 + 621 - 632) = (508, 493); the doli's own offset is zero.
        const Vec2 at = base + (kDecorationAt[c] - kPortraitBaseAt);
        // Category 0 is created before the doli, so at an equal z it would be drawn under it.
        const int z = c == kBase ? 0 : kDecorationZ;
        Sprite* doli = createSprite(layer, numberedName(kDoliPicture, c + 1, 1), at, z, 1, 1);
        doli->setVisible(c == kBase);
        dolis[static_cast<std::size_t>(c)] = doli;
    }
}

Sprite* DoliView::changeItem(int category, int item) {
    Sprite* doli = dolis[static_cast<std::size_t>(category)];
    // A decoration stays hidden until its first choice; for the doli itself this changes nothing.
    doli->setVisible(true);
    doli->setPicture(numberedName(kDoliPicture, category + 1, item));
    return doli;
}
