/*
 * Sets up the thumbnail strip for one of two hand pictures and places the hand, its patterns and
 * its bangles. The level decides the visit once, in the constructor, and buildScene then chooses
 * pictures and positions from that. Touches, paging and drying belong to the base class, which
 * calls patternApplied when a pattern goes on; only the back of the hand records the number in the
 * WhichMehndi global.
 */
#include "scenes/mehndi/HandMehndi.h"

#include <algorithm>

#include "app/Globals.h"
#include "app/SceneHelpers.h"

using namespace engine;

namespace {

// The pictures of one visit.
struct Visit {
    const char* hand;
    const char* blackTop;
    const char* redTop;
    MehndiLook look;
};

constexpr Visit kPalm{
    "HM_Hand.png",
    "HM_BlackMehndi_Top.png",
    "HM_RedMehndi_Top.png",
    {.thumbnail = "HM_PanelThumb_%d.png",
     .blackPattern = "HM_BlackMehndi_%d.png",
     .redPattern = "HM_RedMehndi_%d.png",
     .arrowRise = 20,
     .thumbnailZ = 3,
     .bounceScale = 0.9f,
     .tagHoldsPattern = true},
};

constexpr Visit kBack{
    "HMBack_Hand.png",
    "HMBack_BlackMehndi_Top.png",
    "HMBack_RedMehndi_Top.png",
    {.thumbnail = "HM_PanelThumb_%d.png",
     .blackPattern = "HMBack_BlackMehndi_%d.png",
     .redPattern = "HMBack_RedMehndi_%d.png",
     .arrowRise = 20,
     .thumbnailZ = 3,
     .bounceScale = 0.9f,
     .tagHoldsPattern = true},
};

constexpr Vec2 kHandLandscape{512, 426};
constexpr Vec2 kHandPortrait{384, 426};
constexpr Vec2 kPalmPatternLandscape{512, 459};
constexpr Vec2 kPalmPatternPortrait{384, 459};
// The palm's finger tips and the later patterns' sparkle, at their portrait places.
constexpr Vec2 kPalmTop{382.8f, 693.58f};
constexpr Vec2 kSparkle{381, 497.75f};
constexpr const char* kBangle = "HMBack_Bangle.png";

// The visit is the palm's only in level 8; Next treats every other level as the back's.
bool palmVisit() {
    return whichLevel == 8;
}

}  // namespace

// The base is constructed before palm exists, so the level is tested once for each. Afterwards
// palm holds the answer, and a later change of whichLevel does not switch the pictures of a built
// scene.
HandMehndi::HandMehndi()
    : MehndiStrip(FrameSettings{}, palmVisit() ? kPalm.look : kBack.look), palm(palmVisit()) {}

std::unique_ptr<Scene> HandMehndi::createScene() {
    return makeScene<HandMehndi>();
}

void HandMehndi::buildScene() {
    const Visit& v = palm ? kPalm : kBack;
    background = createSpriteBG(this, "HM_BG.png", designCentre(), 0, 1, 1);
    const Vec2 handAt = byOrientation(kHandLandscape, kHandPortrait);
    hand = createSprite(this, v.hand, handAt, 0, 1, 1);
    // In landscape the point keeps its offset from the hand: (381, 497.75) is (-3, 71.75) from the
    // portrait hand, so it becomes (509, 497.75).
    sparklePoint = besideBody(kSparkle, kHandPortrait, handAt);

    if (palm) {
        createPatterns(byOrientation(kPalmPatternLandscape, kPalmPatternPortrait),
                       "HM_BlackMehndi_1.png", "HM_RedMehndi_1.png",
                       besideBody(kPalmTop, kHandPortrait, handAt), v.blackTop, v.redTop);
        // One bangle at each side edge, kept whole on the screen: its inner side at least a
        // half width from the edge.
        Sprite* left = createSprite(this, kBangle, {8.4f, 187.67f}, 0, 1, 1);
        Sprite* right = createSprite(
            this, kBangle, byOrientation(Vec2{1015.6f, 187.67f}, Vec2{759.6f, 187.67f}), 0, 1, 1);
        // With a bangle 60 wide, half is 30: the left one moves from x 8.4 to 30, and on a design
        // 1024 wide the right one from 1015.6 to 994.
        const float half = left->getContentSize().width / 2;
        left->setPositionX(std::max(left->getPositionX(), half));
        right->setPositionX(std::min(right->getPositionX(), designSize().width - half));
    } else {
        // Forgets the choice of an earlier visit, so the global stays 0 until a pattern is applied
        // in this one.
        WhichMehndi = 0;
        createPatterns(handAt, "HMBack_BlackMehndi_1.png", "HMBack_RedMehndi_1.png", handAt,
                       v.blackTop, v.redTop);
        createSprite(this, "HMBack_Nail.png", handAt, 0, 1, 1);
        createSprite(this, kBangle, byOrientation(Vec2{512, 163}, Vec2{384, 163}), 0, 1, 1);
    }
    CreateSidePanel();
}

void HandMehndi::patternApplied(int n) {
    if (!palm) {
        WhichMehndi = n;
    }
}
