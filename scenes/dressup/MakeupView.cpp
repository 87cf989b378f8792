/*
 * Supplies the item picker with the layout, pictures and figure of a face close-up, and leaves the
 * face itself to a BrideFace. The picker counts categories from 0, while the picture names and the
 * face count them from 1. A chosen item passes through changeItem to the face, and the sprite the
 * face returns goes back to the picker; InitMaintain passes on to the face's restore.
 */
#include "scenes/dressup/MakeupView.h"

#include "app/Globals.h"
#include "app/SceneHelpers.h"

using namespace engine;

namespace {

// Next stands beside Menu.
constexpr float kNextX = 150;

FrameSettings frameSettings() {
    FrameSettings settings;
    settings.nextX = kNextX;
    return settings;
}

}  // namespace

MakeupView::MakeupView() : ItemPicker(frameSettings()) {}

std::unique_ptr<Scene> MakeupView::createScene() {
    return makeScene<MakeupView>();
}

PickerLayout MakeupView::pickerLayout() const {
    // A third of the phone shift lowers the strip and both tool slots together: at a shift of 60
    // the strip drops from y 30 to 10 and the slots from 50 to 30.
    const float low = phonePosChange / 3;
    PickerLayout p;
    p.background = "Girl_MV_Bg.png";
    p.bottomShape = PanelShape::Strip;
    p.bottomAt = {byOrientation(512.0f, 384.0f), 30 - low};
    p.nextArrowX = byOrientation(974.0f, 718.0f);
    p.toolSlots = {{250, 50 - low}, {byOrientation(774.0f, 518.0f), 50 - low}};
    p.toolAnchor = {0.5f, 0};
    p.bottomInLayer = false;
    p.singlePage = false;
    p.perPage = 2;
    p.sideHidden = {1300, 50};
    p.sideShown = {0, 50};
    p.sideShape = PanelShape::Upright;
    p.sidePanelAt = byOrientation(Vec2(944, 434), Vec2(688, 562));
    p.itemGrowPeriod = 0.8f;
    p.readyFromHalf = false;
    p.categories = BrideFace::kCategories;
    return p;
}

std::string MakeupView::toolPicture(int category) const {
    return numberedName("MV_panel_tools_%d.png", category + 1);
}

std::string MakeupView::itemPicture(int category, int item) const {
    return numberedName("MV_panelItem_%d_%d.png", category + 1, item);
}

void MakeupView::CreateCharacter() {
    Layer* figure = addChild(Layer::create(), 0);
    face.build(figure, {"Girl_MV_Chr.png", {387.6f, 567.39f}, {387, 198}, 1});
}

Sprite* MakeupView::changeItem(int category, int item) {
    return face.apply(category + 1, item);
}

void MakeupView::InitMaintain() {
    face.restore();
}
