#include "scenes/mehndi/LegMehndi.h"

#include "app/SceneHelpers.h"

using namespace engine;

namespace {

constexpr MehndiLook kLook{
    .thumbnail = "LM_PanelThumb_%d.png",
    .blackPattern = "LM_BlackMehndi_%d.png",
    .redPattern = "LM_RedMehndi_%d.png",
    .arrowRise = 30,
    .thumbnailZ = 0,
    .bounceScale = 0.8f,
    .tagHoldsPattern = false,
};

constexpr Vec2 kLegLandscape{512, 454};
constexpr Vec2 kLegPortrait{384, 582};
// At their places beside the leg on a portrait tablet. They do not follow the leg's rise on a
// portrait phone; in landscape they keep these offsets from the leg.
constexpr Vec2 kPattern{383.8f, 673.3f};
constexpr Vec2 kTop{384.8f, 616.96f};
constexpr Vec2 kSparkle{381, 497.75f};
constexpr float kNailDrop = 90;

}  // namespace

LegMehndi::LegMehndi() : MehndiStrip(FrameSettings{}, kLook) {}

std::unique_ptr<Scene> LegMehndi::createScene() {
    return makeScene<LegMehndi>();
}

void LegMehndi::buildScene() {
    background = createSpriteBG(this, "HM_BG.png", designCentre(), 0, 1, 1);
    // The leg rises with the squeeze only where it runs along y (portrait); in landscape the
    // rise would part it from its patterns and push it off the top.
    const Vec2 legAt = byOrientation(kLegLandscape, kLegPortrait) + Vec2{0, topEdgeShift()};
    leg = createSprite(this, "LM_Leg_big.png", legAt, 0, 1, 1);

    createPatterns(besideBody(kPattern, kLegPortrait, kLegLandscape), "LM_BlackMehndi_1.png",
                   "LM_RedMehndi_6.png", besideBody(kTop, kLegPortrait, kLegLandscape),
                   "LM_BlackMehndi_Top.png", "LM_RedMehndi_Top.png");
    sparklePoint = besideBody(kSparkle, kLegPortrait, kLegLandscape);
    nails = createSprite(this, "LM_Leg_Nail.png", {legAt.x, legAt.y - kNailDrop}, 0, 1, 1);
    CreateSidePanel();
}
