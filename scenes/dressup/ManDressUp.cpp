/*
 * Dresses a blinking figure in one sprite per clothing category, driven by the item picker.
 * CreateCharacter builds the face, the blink overlay and the clothing on one layer, so that moving
 * or scaling the layer carries them all. changeItem then only swaps the picture of the category's
 * sprite, so it must run after CreateCharacter has filled the array.
 */
#include "scenes/dressup/ManDressUp.h"

#include "app/SceneHelpers.h"
#include "engine/actions/Actions.h"

using namespace engine;

namespace {

constexpr const char* kClothingPicture = "MDV_Use_%d_Item_%d.png";
constexpr Vec2 kFaceAt{271, 831};
constexpr float kFigureX = 100;

// The clothing layers in category order, with the item each starts as.
struct Clothing {
    Vec2 at;
    int startItem;
};
// The row index is the category, counted from 0, while picture names count from 1: category 0
// starts as MDV_Use_1_Item_8.png.
constexpr Clothing kClothing[ManDressUp::kCategories] = {
    {{280, 925}, 8},
    {{259, 420}, 7},
    {{256, 689}, 10},
};

// The blink overlay shows for 0.2 s every 3.7 s.
constexpr double kEyesOpenSeconds = 3.5;
constexpr double kBlinkSeconds = 0.2;

// In landscape the groom, laid out for the portrait height, is drawn at 3/4 size and centred,
// so that his head and his headwear stay on screen.
constexpr float kLandscapeFit = 0.75f;
constexpr Vec2 kLandscapeFigureAt{171, -96};

}  // namespace

ManDressUp::ManDressUp() : ItemPicker(FrameSettings{}) {}

std::unique_ptr<Scene> ManDressUp::createScene() {
    return makeScene<ManDressUp>();
}

PickerLayout ManDressUp::pickerLayout() const {
    PickerLayout p;
    p.background = "MDV_Bg.png";
    p.bottomShape = PanelShape::Upright;
    p.bottomAt = byOrientation(Vec2(80, 384), Vec2(80, 512));
    // The slots follow the category order from top to bottom, 200 apart around the panel's centre:
    // y 584, 384 and 184 in landscape.
    p.toolSlots = {{80, p.bottomAt.y + 200}, {80, p.bottomAt.y}, {80, p.bottomAt.y - 200}};
    p.sideHidden = {1300, 0};
    p.sideShape = PanelShape::Upright;
    p.sidePanelAt = byOrientation(Vec2(944, 384), Vec2(688, 512));
    p.toolPulse = 0.9f;
    p.itemPulse = 0.9f;
    p.categories = kCategories;
    return p;
}

std::string ManDressUp::toolPicture(int category) const {
    return numberedName("MDV_Panel_tool_%d.png", category + 1);
}

std::string ManDressUp::itemPicture(int category, int item) const {
    return numberedName("MDV_SidePanel_%d_Item_%d.png", category + 1, item);
}

void ManDressUp::CreateCharacter() {
    figure = addChild(Layer::create(), 0);
    figure->setPositionX(kFigureX);
    if (isLandscape()) {
        figure->setScale(kLandscapeFit);
        // Replaces the x set above, which holds for portrait only.
        figure->setPosition(kLandscapeFigureAt);
    }
    createSprite(figure, "MDV_Ch_Face.png", kFaceAt, 0, 1, 1);
    blink = createSprite(figure, "MDV_Ch_Face_Eb.png", kFaceAt, 0, 1, 1);
    // The zero-length fades switch the overlay at once. Starting with the fade out keeps the blink
    // hidden for the first 3.5 s.
    blink->runAction(
        RepeatForever::create(Sequence::create(FadeOut::create(0), Delay::create(kEyesOpenSeconds),
                                               FadeIn::create(0), Delay::create(kBlinkSeconds))));
    for (int c = 0; c < kCategories; ++c) {
        const Clothing& piece = kClothing[c];
        clothing[static_cast<std::size_t>(c)] = createSprite(
            figure, numberedName(kClothingPicture, c + 1, piece.startItem), piece.at, 0, 1, 1);
    }
}

Sprite* ManDressUp::changeItem(int category, int item) {
    // The sprite keeps its place and draw order; only its picture changes. The category must be 0
    // to 2, as the index is not checked.
    Sprite* layer = clothing[static_cast<std::size_t>(category)];
    layer->setPicture(numberedName(kClothingPicture, category + 1, item));
    return layer;
}
