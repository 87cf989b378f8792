/*
 * Draws a face from thirteen stacked sprites and keeps its eleven makeup choices in globals, which
 * lets another scene show the same face. build has to come first, as it creates the sprites that
 * the other methods change. After that, apply stores a choice and shows it, while restore reads
 * the globals back and shows what they hold. Both go through show, which keeps the two kinds of
 * bindi from being visible together.
 */
#include "scenes/dressup/BrideFace.h"

#include "app/Globals.h"
#include "app/SceneHelpers.h"

using namespace engine;

namespace {

constexpr const char* kFacePicture = "MV_UseItem_%d_%d.png";

// A makeup category: the part it changes and the global it is carried in.
struct Category {
    BrideFace::Part part;
    // Held as a pointer, so that apply can write the choice and restore reads its current value.
    std::int32_t* global;
};

// Index = category number - 1.
const Category kCategories[BrideFace::kCategories] = {
    {BrideFace::Hair, &WhichHairTouch},           {BrideFace::Eyes, &WhichEyeBallTouch},
    {BrideFace::EyeShadow, &WhichEyeShadowTouch}, {BrideFace::EyeLashes, &WhichEyeLashTouch},
    {BrideFace::Blush, &WhichBlushTouch},         {BrideFace::Lipstick, &WhichLipstickTouch},
    {BrideFace::FullBindi, &WhichFullBindi},      {BrideFace::Bindi, &WhichBindi},
    {BrideFace::NoseRing, &WhichNoseRingTouch},   {BrideFace::Earrings, &WhichEaringTouch},
    {BrideFace::Necklace, &WhichNecklaceTouch},
};

// Takes 1 to 11. DressupView's own dress category carries 0 and is handled before it gets here.
const Category& categoryOf(int category) {
    return kCategories[category - 1];
}

// The order in which carried choices are put back: the bindis first, so that the one chosen
// last is the one shown.
constexpr int kRestoreOrder[] = {7, 8, 9, 1, 2, 4, 5, 3, 10, 11, 6};

}  // namespace

void BrideFace::build(Node* parent, const Look& look) {
    struct Piece {
        const char* picture;
        Vec2 at;
        bool visible;
    };
    // A named string, because its c_str() goes into the table and must stay valid until the loop
    // below has created the sprites.
    const std::string hair = numberedName(kFacePicture, kHair, look.hairItem);
    // Indexed by Part, so the rows must follow the enum. That order is the drawing order and
    // differs from the category numbers: Lipstick (category 6) comes before Blush (category 5).
    const Piece pieces[kPartCount] = {
        {"SV_Character1.png", look.baseAt, true},
        {"MV_UseItem_2_0.png", {387.6f, 565}, true},
        {look.character, {379, 457}, true},
        {"MV_UseItem_3_1.png", {387.6f, 577.53f}, false},
        {"MV_UseItem_4_0.png", {387.6f, 575.27f}, true},
        {"MV_UseItem_6_1.png", {384, 430}, true},
        {"MV_UseItem_5_1.png", {386.4f, 473.87f}, false},
        {"MV_UseItem_7_1.png", {390, 628}, false},
        {"MV_UseItem_8_1.png", {388, 615}, false},
        {"MV_UseItem_11_1.png", look.necklaceAt, false},
        {hair.c_str(), {366, 501}, true},
        {"MV_UseItem_10_1.png", {387, 448}, false},
        {"MV_UseItem_9_1.png", {427, 463}, false},
    };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        parts[i] = createSprite(parent, pieces[i].picture, pieces[i].at, 0, 1, 1);
        parts[i]->setVisible(pieces[i].visible);
    }
}

Sprite* BrideFace::partOf(int category) const {
    return part(categoryOf(category).part);
}

Sprite* BrideFace::show(int category, int item) {
    Sprite* sprite = partOf(category);
    sprite->setPicture(numberedName(kFacePicture, category, item));
    sprite->setVisible(true);
    if (category == kFullBindi) {
        part(Bindi)->setVisible(false);
    } else if (category == kBindi) {
        part(FullBindi)->setVisible(false);
    }
    return sprite;
}

// Clearing the other bindi's global keeps restore from bringing it back. For example, apply(8, 3)
// sets WhichFullBindi to 0 and WhichBindi to 3, then shows "MV_UseItem_8_3.png".
Sprite* BrideFace::apply(int category, int item) {
    if (category == kFullBindi) {
        WhichBindi = 0;
    } else if (category == kBindi) {
        WhichFullBindi = 0;
    }
    *categoryOf(category).global = item;
    return show(category, item);
}

void BrideFace::restore() {
    for (int category : kRestoreOrder) {
        const std::int32_t item = *categoryOf(category).global;
        // A global at 0 leaves the part as build made it, so the hair keeps look.hairItem until
        // one is chosen.
        if (item > 0) {
            show(category, item);
        }
    }
}
