/*
 * Defines a two-category item picker whose figure is a car made of two sprites placed at the same
 * point. CreateCar fills the cars array and changeItem later swaps the picture of one entry in
 * place, so the figure has to be built before a choice is applied. Categories count from 0 in the
 * code and from 1 in the picture names, hence the + 1 wherever a name is built.
 */
#include "scenes/decorations/CarView.h"

#include "app/Globals.h"
#include "app/SceneHelpers.h"

using namespace engine;

namespace {

constexpr const char* kCarPicture = "Car_Use_%d_Item_%d.png";
constexpr float kCarScale = 0.85f;
constexpr Vec2 kCarLayerAt{57, -70};
constexpr Vec2 kCarAt{414, 525.7f};
// The design each category starts with: the car itself, and no decoration.
constexpr int kStartDesign[CarView::kCategories] = {1, 0};

}  // namespace

CarView::CarView() : ItemPicker(FrameSettings{}) {}

std::unique_ptr<Scene> CarView::createScene() {
    return makeScene<CarView>();
}

PickerLayout CarView::pickerLayout() const {
    // The same third of the phone shift comes off the panel and the tools, so the tools keep their
    // place 130 above the panel's position.
    const float low = phonePosChange / 3;
    const float panelX = byOrientation(512.0f, 384.0f);
    PickerLayout p;
    p.background = "Car_bg.png";
    p.bottomShape = PanelShape::Strip;
    p.bottomAt = {panelX, 20 - low};
    p.toolSlots = {{panelX - 150, 150 - low}, {panelX + 150, 150 - low}};
    p.sideHidden = {-1000, 0};
    p.sideShape = PanelShape::Upright;
    p.sidePanelAt = byOrientation(Vec2(80, 384), Vec2(80, 512));
    p.sidePanelFlipped = false;
    p.probeLimit = 5;
    p.toolPulse = 0.8f;
    p.itemPulse = 0.6f;
    p.categories = kCategories;
    return p;
}

std::string CarView::toolPicture(int category) const {
    return numberedName("Car_PanelTool_%d.png", category + 1);
}

std::string CarView::itemPicture(int category, int item) const {
    return numberedName("Car_Panel_%d_Item_%d.png", category + 1, item);
}

void CarView::CreateCar() {
    carLayer = addChild(Layer::create(), 0);
    carLayer->setScale(kCarScale);
    carLayer->setPosition(kCarLayerAt);
    for (int c = 0; c < kCategories; ++c) {
        cars[static_cast<std::size_t>(c)] = createSprite(
            carLayer, numberedName(kCarPicture, c + 1, kStartDesign[c]), kCarAt, 0, 1, 1);
    }
}

Sprite* CarView::changeItem(int category, int item) {
    Sprite* car = cars[static_cast<std::size_t>(category)];
    // Category 0 with item 3 gives "Car_Use_1_Item_3.png".
    car->setPicture(numberedName(kCarPicture, category + 1, item));
    return car;
}
