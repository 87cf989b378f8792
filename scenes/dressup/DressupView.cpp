#include "scenes/dressup/DressupView.h"

#include "app/Globals.h"
#include "app/SceneHelpers.h"

using namespace engine;

namespace {

constexpr const char* kDressPicture = "DV_UseItem_1_%d.png";
constexpr int kStartDress = 10;
constexpr int kStartHair = 6;

// The figure as laid out for portrait: the dress, and the head layer that draws the makeup's
// face at 0.3 of its size on it.
constexpr Vec2 kDressAt{384, 433};
constexpr Vec2 kHeadAt{3, 350};
constexpr float kHeadScale = 0.3f;

// In landscape the portrait figure is drawn at 3/4 size below the landscape dress's x, so that
// the head stays on the dress and the whole bride fits the lower screen.
constexpr float kLandscapeFit = 0.75f;
Vec2 fitToLandscape(Vec2 portraitPoint) {
    return {512 + (portraitPoint.x - kDressAt.x) * kLandscapeFit, portraitPoint.y * kLandscapeFit};
}

// One category of the picker: its pictures, and the makeup category it shares (0 for the
// dress, which is this scene's own).
struct Category {
    const char* tool;
    const char* item;
    int makeupCategory;
};

const Category kCategories[DressupView::kCategories] = {
    {"DV_Panel_item_1.png", "DV_SidePanel1_Item%d.png", 0},
    {"MV_panel_tools_1.png", "MV_panelItem_1_%d.png", BrideFace::kHair},
    {"MV_panel_tools_7.png", "MV_panelItem_7_%d.png", BrideFace::kFullBindi},
    {"MV_panel_tools_8.png", "MV_panelItem_8_%d.png", BrideFace::kBindi},
    {"MV_panel_tools_9.png", "MV_panelItem_9_%d.png", BrideFace::kNoseRing},
    {"MV_panel_tools_10.png", "MV_panelItem_10_%d.png", BrideFace::kEarrings},
    {"MV_panel_tools_11.png", "MV_panelItem_11_%d.png", BrideFace::kNecklace},
};

const Category& categoryAt(int index) {
    return kCategories[index];
}

}  // namespace

DressupView::DressupView() : ItemPicker(FrameSettings{}) {}

std::unique_ptr<Scene> DressupView::createScene() {
    return makeScene<DressupView>();
}

PickerLayout DressupView::pickerLayout() const {
    PickerLayout p;
    p.background = "DV_BG.png";
    p.bottomShape = PanelShape::Upright;
    p.bottomAt = byOrientation(Vec2(80, 384), Vec2(80, 512));
    p.toolSlots = {{80, p.bottomAt.y + 150}, {80, p.bottomAt.y - 150}};
    p.bottomInLayer = false;
    p.singlePage = false;
    p.perPage = 2;
    p.sideHidden = {1300, 0};
    p.sideShape = PanelShape::Upright;
    p.sidePanelAt = byOrientation(Vec2(944, 384), Vec2(688, 512));
    p.itemGrowPeriod = 0.8f;
    p.readyFromHalf = false;
    p.categories = kCategories;
    return p;
}

std::string DressupView::toolPicture(int category) const {
    return categoryAt(category).tool;
}

std::string DressupView::itemPicture(int category, int item) const {
    return numberedName(categoryAt(category).item, item);
}

void DressupView::CreateCharacter() {
    const bool landscape = isLandscape();
    const Vec2 dressAt = landscape ? fitToLandscape(kDressAt) : kDressAt;
    dress = createSprite(this, numberedName(kDressPicture, kStartDress), dressAt, 0, 1, 1);
    head = addChild(Layer::create(), 0);
    head->setScale(kHeadScale);
    head->setPosition(kHeadAt);
    if (landscape) {
        // A plain layer scales about the window's centre: place the head so that each of its
        // points lands where the fitted portrait figure has it.
        const float s = kHeadScale * kLandscapeFit;
        const Vec2 portraitCentre{384, 512};
        dress->setScale(kLandscapeFit);
        head->setScale(s);
        head->setPosition(fitToLandscape(portraitCentre + kHeadAt) - portraitCentre * s -
                          designCentre() * (1 - s));
    }
    face.build(head, {"DV_Char_Face.png", {387.6f, 567}, {384, 243.57f}, kStartHair});
}

Sprite* DressupView::changeItem(int category, int item) {
    const int makeup = categoryAt(category).makeupCategory;
    if (makeup != 0) {
        return face.apply(makeup, item);
    }
    dress->setPicture(numberedName(kDressPicture, item));
    WhichDressTouch = item;
    return dress;
}

void DressupView::InitMaintain() {
    if (WhichDressTouch > 0) {
        dress->setPicture(numberedName(kDressPicture, WhichDressTouch));
    }
    face.restore();
}
