/*
 * Runs a face treatment in steps, in which tools are dragged from the panel over a field of drops.
 * sceneTouchBegan picks up an available tool and sceneTouchMoved calls the handler for its kind.
 * When the work is done, the brush, shower, drying and hold handlers call followUp, which records
 * progress and readies the next icons, and toolTouchEnd, which sends the tool home. The drops'
 * tags and opacity tell each tool what is left. buildScene must run before resetCounters, because
 * setPanel uses its sprites.
 */
#include "scenes/spa/SpaScene.h"

#include <algorithm>
#include <cmath>

#include "app/Globals.h"
#include "app/SceneHelpers.h"
#include "engine/actions/Actions.h"
#include "engine/platform/Audio.h"
#include "scenes/common/RubSound.h"

using namespace engine;

namespace {

using ToolKind = SpaScene::ToolKind;

// One tool of the panel. Positions of icons are in the panel's own coordinates.
struct ToolInfo {
    ToolKind kind;
    int step;
    const char* icon;
    Vec2 iconLandscape;
    Vec2 iconPortrait;
    const char* held;
    int mask = -1;                   // brushes and the showers after them: mask 1, 2, 3 as 0, 1, 2
    const char* rubSound = nullptr;  // brushes and drying tools
    // Handed to playRubSound with the sound; it stays 0 for tools that have none.
    double limiterDelay = 0;
};

constexpr const char* kShowerIcon = "Mehndi_PanelTool_2.png";
constexpr const char* kShowerHeld = "Mehndi_UseTool_2.png";
constexpr const char* kDryingIcon = "Mehndi_PanelTool_3.png";
constexpr const char* kDryingHeld = "Mehndi_UseTool_3.png";
constexpr const char* kDryingRub = "Rub Sound2.mp3";
constexpr double kDryingLimiter = 0.68;
constexpr const char* kSliceIcon = "SV_cucumberPlate.png";
constexpr const char* kSliceHeld = "SV_cucumberUSe.png";

constexpr Vec2 kBrushIcon{220, 150};
constexpr Vec2 kShowerAt{590, 150};
constexpr Vec2 kDryingAt{404.5f, 100};

// The row index is the tool number everywhere: in the icons, the held sprites, kStepInfo,
// kFollowUps and the constants below. Moving a row means changing all of them.
const ToolInfo kToolInfo[SpaScene::kTools] = {
    {ToolKind::Brush, 0, "BoySpa_SpaBrush1.png", kBrushIcon, kBrushIcon, "BoySpa_SpaBrush1.png", 0,
     "Rub Sound3.mp3", 1.1},
    {ToolKind::Shower, 0, kShowerIcon, kShowerAt, kShowerAt, kShowerHeld, 0},
    {ToolKind::Drying, 0, kDryingIcon, kDryingAt, kDryingAt, kDryingHeld, -1, kDryingRub,
     kDryingLimiter},
    {ToolKind::Brush, 1, "BoySpa_SpaBrush2.png", kBrushIcon, kBrushIcon, "BoySpa_SpaBrush2.png", 1,
     "Rub Sound4.mp3", 0.82},
    {ToolKind::Shower, 1, kShowerIcon, kShowerAt, kShowerAt, kShowerHeld, 1},
    {ToolKind::Drying, 1, kDryingIcon, kDryingAt, kDryingAt, kDryingHeld, -1, kDryingRub,
     kDryingLimiter},
    {ToolKind::Hold, 2, "BoySpa_PanelStimmer.png", {512, 159}, {384, 159}, "BoySpa_UseStimmer.png"},
    {ToolKind::Brush, 3, "BoySpa_SpaBrush3.png", kBrushIcon, kBrushIcon, "BoySpa_SpaBrush3.png", 2,
     "Rub Sound5.mp3", 4.0},
    {ToolKind::Shower, 3, kShowerIcon, kShowerAt, kShowerAt, kShowerHeld, 2},
    {ToolKind::Drying, 3, kDryingIcon, kDryingAt, kDryingAt, kDryingHeld, -1, kDryingRub,
     kDryingLimiter},
    {ToolKind::Cucumber, 4, kSliceIcon, {165, 115}, {165, 115}, kSliceHeld},
    {ToolKind::Cucumber, 4, kSliceIcon, {235, 115}, {235, 115}, kSliceHeld},
    {ToolKind::Shower, 4, kShowerIcon, kShowerAt, kShowerAt, kShowerHeld},
    {ToolKind::Drying,
     4,
     kDryingIcon,
     {415, 100},
     {415, 100},
     kDryingHeld,
     -1,
     kDryingRub,
     kDryingLimiter},
    {ToolKind::Hold, 5, "BoySpa_Powderuse.png", {256, 140}, {256, 140}, "BoySpa_Powderuse.png"},
    {ToolKind::Hold, 5, "BoySpa_Shineruse.png", {512, 140}, {512, 140}, "BoySpa_Shineruse.png"},
};

constexpr int kSteamer = 6;
constexpr int kSliceA = 10;
constexpr int kSliceB = 11;
constexpr int kRinse = 12;  // the shower of the cucumber step
constexpr int kPowder = 14;
constexpr int kShiner = 15;
constexpr int kDustDrier = 2;
constexpr int kDotsDrier = 5;

// Bowls, behind the brush (or the slices) of steps 0, 1, 3 and 4.
struct BowlInfo {
    const char* picture;
    Vec2 position;
    int step;
};
constexpr BowlInfo kBowls[4] = {
    {"BoySpa_panel_maskBottal1.png", {190, 120}, 0},
    {"BoySpa_panel_maskBottal2.png", {190, 120}, 1},
    {"BoySpa_panel_maskBottal3.png", {190, 120}, 3},
    {"BoySpa_panel_plate.png", {200, 100}, 4},
};

// What a step shows: its icons with their opacities (kUnchanged keeps the icon's own).
constexpr int kUnchanged = -1;
struct StepIcon {
    int tool;
    int opacity;
};
struct StepInfo {
    std::array<StepIcon, 4> icons;
    int count;
    int bowl;  // -1: none
};
// In the brushing steps only the first tool starts at 255; the others wait at 100 until followUp
// readies them. The bowl is an index into kBowls and not a step number: step 3 shows bowl 2.
constexpr StepInfo kStepInfo[SpaScene::kSteps] = {
    {{{{0, 255}, {1, 100}, {2, 100}}}, 3, 0},
    {{{{3, 255}, {4, 100}, {5, 100}}}, 3, 1},
    {{{{6, 255}}}, 1, -1},
    {{{{7, 255}, {8, 100}, {9, 100}}}, 3, 2},
    {{{{10, 255}, {11, 255}, {12, 100}, {13, 100}}}, 4, 3},
    {{{{14, kUnchanged}, {15, kUnchanged}}}, 2, -1},
};

// The step plan: what finishing a tool marks, and which icons change 0.6 s later.
struct FollowUpInfo {
    bool SpaScene::Marks::*mark;
    int dimmed;                // icon back to "not yet"; -1: none
    std::array<int, 2> ready;  // icons made available; -1: none
};
// Indexed by tool. In step 0, tool 0 dims itself and readies 1, tool 1 readies 2, and tool 2 sets
// dried0 and readies 0 again, so the step can be repeated.
const FollowUpInfo kFollowUps[SpaScene::kTools] = {
    {nullptr, 0, {1, -1}},
    {nullptr, 1, {2, -1}},
    {&SpaScene::Marks::dried0, 2, {0, -1}},
    {nullptr, 3, {4, -1}},
    {nullptr, 4, {5, -1}},
    {&SpaScene::Marks::dried1, 5, {3, -1}},
    {&SpaScene::Marks::steamed, -1, {-1, -1}},
    {nullptr, 7, {8, -1}},
    {nullptr, 8, {9, -1}},
    {&SpaScene::Marks::dried3, 9, {7, -1}},
    {nullptr, -1, {-1, -1}},  // the slices: see cucumberMoved
    {nullptr, -1, {-1, -1}},
    {nullptr, 12, {13, -1}},
    {&SpaScene::Marks::dried4, 13, {10, 11}},
    {&SpaScene::Marks::powdered, -1, {-1, -1}},
    {&SpaScene::Marks::shined, -1, {-1, -1}},
};

constexpr const char* kLimiterPicture = "Setting_Menu.png";
constexpr const char* kBackground = "Boy-spa-view_bg.png";
constexpr const char* kPanel = "Bottom_Panel.png";
constexpr const char* kArrow = "Bottom_Panel_Next.png";
constexpr const char* kDrop = "Drop.png";
constexpr const char* kBrush = "brush.png";
constexpr const char* kShowerSound = "Shower.mp3";
constexpr const char* kBlowerSound = "blower.mp3";
constexpr const char* kLightSound = "View Complate Particle.mp3";
constexpr const char* kSliceSound = "Color fill tap.mp3";

constexpr int kPanelZ = 5;
constexpr int kIconZ = 5;
constexpr int kDropZ = 5;
constexpr int kTargetZ = 3;
constexpr int kHeldZ = 10;
constexpr int kSliceOnEyeZ = 8;
constexpr int kStampZ = -100;
constexpr int kWaterZ = 11;
constexpr int kLightZ = 9;

constexpr float kDropScale = 0.2f;
constexpr double kArrowBounce = 0.2;
constexpr double kReturnTime = 0.5;
// Just under kReturnTime, so the icon reappears as the tool arrives. It must also stay below
// kFollowUpDelay, or this fade to 255 would undo the dimming that followUp applies.
constexpr double kIconBack = 0.49;
constexpr double kEyesOpen = 3.5;
constexpr double kEyesClosed = 0.2;
constexpr double kDropCycle = 1.0;
constexpr float kDropRun = 5;
constexpr double kSlicesLeave = 0.7;
constexpr float kSlicesDrop = 1500;
constexpr float kRinseReach = 100;
constexpr int kMaskRinse = 6;
constexpr int kMaskLeft = 16;
constexpr int kDirtDry = 2;
constexpr float kStampInset = 25;
constexpr Vec2 kWaterFromTool{-15, 65};
constexpr Vec2 kSteamFromTool{0, 20};
constexpr Vec2 kSliceOnPatch{0, 25};

const ToolInfo& toolInfo(int tool) {
    return kToolInfo[tool];
}

bool intersectsAny(const Rect& area, const std::vector<Sprite*>& sprites) {
    return std::any_of(sprites.begin(), sprites.end(),
                       [&](const Sprite* s) { return area.intersectsRect(s->getBoundingBox()); });
}

}  // namespace

SpaScene::SpaScene(const SpaFace& face, const FrameSettings& settings)
    : ActivityFrame(settings), face_(face) {}

SpaScene::ToolKind SpaScene::toolKind(int tool) {
    return toolInfo(tool).kind;
}

void SpaScene::buildScene() {
    // A parked sprite that is passed to playRubSound along with each tool's delay. Its actions are
    // stopped on every new finger and every pick-up.
    soundLimiter = createSprite(this, kLimiterPicture, kParked, 0, 1, 1);
    background =
        createSpriteBG(this, kBackground, byOrientation(Vec2{512, 384}, Vec2{384, 512}), 0, 1, 1);
    createCharacter();
    createPanel();

    const Size design = designSize();
    // As large as the design area and centred on it. At z 3 it lies over the masks at z 0 and
    // under the drops at z 5.
    renderTarget = addChild(
        RenderTarget::create(static_cast<int>(design.width), static_cast<int>(design.height)),
        kTargetZ);
    renderTarget->setPosition(designCentre());
    renderTarget->clear(0, 0, 0, 0);

    // Only ever drawn into the render target, where it takes away what lies under it.
    brushStamp = createSprite(this, kBrush, kParked, 0, 1, 1);
    brushStamp->setLocalZOrder(kStampZ);
    // The result is the target's colour times one minus the stamp's alpha: an opaque stamp pixel
    // clears the target and a half transparent one halves it.
    brushStamp->setBlendFunc({BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha});
}

void SpaScene::resetCounters() {
    // Cleared first, so that setPanel does not try to send a tool home.
    heldTool = kNoTool;
    setPanel();
}

void SpaScene::createCharacter() {
    for (const SpaPicture& p : face_.layers) {
        characterLayers.push_back(createSprite(this, p.picture, p.position, 0, 1, 1));
    }
    // The z is set on the sprites only; characterLayers keeps the table's order, because the eyes
    // are fetched by index.
    for (std::size_t i = 0; i < face_.layers.size(); ++i) {
        characterLayers[i]->setLocalZOrder(face_.layers[i].z);
    }
    startEyeBlink();

    dust = createSprite(this, face_.dust.picture, face_.dust.position, 0, 1, 1);
    blackDots = createSprite(this, face_.blackDots.picture, face_.blackDots.position, 0, 1, 1);
    for (const SpaPicture& p : face_.eyePatches) {
        eyePatches.push_back(createSprite(this, p.picture, p.position, 0, 1, 1));
    }
    for (Vec2 home : face_.dropHomes) {
        Sprite* drop = createSprite(this, kDrop, home, kDropZ, kDropScale, kDropScale);
        // Drops start invisible but still serve as contact points: the brush and hold handlers
        // test their boxes whatever their opacity.
        drop->setOpacity(0);
        drops.push_back(drop);
    }
    // All masks share one position. They stay invisible until a brush is picked up.
    for (const char* picture : face_.masks) {
        Sprite* mask = createSprite(this, picture, face_.maskPosition, 0, 1, 1);
        mask->setOpacity(0);
        masks.push_back(mask);
    }
}

void SpaScene::createPanel() {
    const bool landscape = isLandscape();
    panel = createSprite(this, kPanel, {landscape ? 512.0f : 384.0f, 15 - phonePosChange / 3},
                         kPanelZ, 1, 1);
    panel->setAnchorPoint({0.5f, 0});
    const Size size = panel->getContentSize();
    // The mirrored copy fills the space under the panel.
    Sprite* mirror = createSprite(panel, kPanel, {size.width / 2, 0}, 1, 1, -1);
    mirror->setAnchorPoint({0.5f, 0});

    previousArrow = createSprite(panel, kArrow, {50, size.height / 2 + 40}, 1, 1, 1);
    previousArrow->setFlippedX(true);
    nextArrow = createSprite(panel, kArrow, {size.width - 50, size.height / 2 + 40}, 1, 1, 1);

    for (int t = 0; t < kTools; ++t) {
        const ToolInfo& s = toolInfo(t);
        icons.push_back(createSprite(panel, s.icon, landscape ? s.iconLandscape : s.iconPortrait,
                                     kIconZ, 1, 1));
        // The bowls share this loop only because there are four of them; bowl t has no tie to tool
        // t.
        if (t < 4) {
            bowls.push_back(createSprite(panel, kBowls[t].picture, kBowls[t].position, 0, 1, 1));
        }
        // Held tools are children of the scene and not of the panel, so returning one needs
        // iconPositionInLayer.
        heldTools.push_back(createSprite(this, s.held, kParked, kHeldZ, 1, 1));
    }

    water = addChild(ParticleSystem::create("water1.plist"), kWaterZ);
    // The four particle systems are created once and stopped. pickUp positions and resets the one
    // it needs, and toolTouchEnd stops it again.
    water->stop();
    water->setStartSize(10);
    water->setAngleVar(70);
    water->setSpeedVar(100);
    water->setGravity({-500, -500});
    water->setPosVar({20, 20});
    steam = addChild(ParticleSystem::create("steam.plist"), kWaterZ);
    steam->stop();
    yellowLight = addChild(ParticleSystem::create("yellowlight1.plist"), kLightZ);
    yellowLight->stop();
    pinkLight = addChild(ParticleSystem::create("pinklight1.plist"), kLightZ);
    pinkLight->stop();

    currentStep = 0;
}

// Puts the current step back to its start: drops, masks, slices, icons and bowl. The marks and the
// opacity of the dirt and eye patches are left alone, so work finished in one step still counts
// after visiting another.
void SpaScene::setPanel() {
    // A tool still held (by another finger) goes back before the step changes under it.
    if (heldTool != kNoTool) {
        toolTouchEnd();
    }
    HoldTouchOFF(1);
    renderTarget->clear(0, 0, 0, 0);
    for (Sprite* mask : masks) {
        mask->setOpacity(0);
    }
    // A slice still on one eye means the pair was not finished, so both patches become free again.
    // Patches tagged kPatchCleared keep their tag.
    if (eyePatches[0]->getTag() == kSliceOnEye || eyePatches[1]->getTag() == kSliceOnEye) {
        for (Sprite* patch : eyePatches) {
            patch->setTag(kPatchFree);
        }
    }
    startEyeBlink();
    for (int slice : {kSliceA, kSliceB}) {
        // Covers slices resting on the eyes, falling away or travelling home, whose actions would
        // otherwise move them out of the parking place.
        getHeldToolSprite(slice)->stopAllActions();
        getHeldToolSprite(slice)->setPosition(kParked);
    }
    for (int i = 0; i < kDrops; ++i) {
        Sprite* drop = drops[static_cast<std::size_t>(i)];
        drop->stopAllActions();
        drop->setPosition(dropHome(i));
        // Neighbouring drops pulse out of step: even ones take 0.3 s down and 0.6 s up, odd ones
        // 0.6 s and 0.9 s. While they are invisible this only changes the boxes that the tools
        // test.
        const double j = i % 2 == 0 ? 1 : 2;
        drop->runAction(RepeatForever::create(Sequence::create(
            ScaleTo::create(0.3 * j, 0.95f), ScaleTo::create(0.3 * (j + 1), 1.0f))));
        drop->setTag(kDropReset);
        drop->setOpacity(0);
    }
    for (Sprite* icon : icons) {
        // Scale 0 hides the icon and also collapses the box that sceneTouchBegan tests, so tools
        // of other steps are out of reach.
        icon->setScale(0);
    }
    for (Sprite* bowl : bowls) {
        bowl->setScale(0);
        bowl->setOpacity(255);
    }
    const StepInfo& step = kStepInfo[currentStep];
    for (int k = 0; k < step.count; ++k) {
        const StepIcon& shown = step.icons[static_cast<std::size_t>(k)];
        getIcon(shown.tool)->setScale(1);
        if (shown.opacity != kUnchanged) {
            setIconOpacity(shown.tool, shown.opacity);
        }
    }
    if (step.bowl >= 0) {
        getBowl(step.bowl)->setScale(1);
    }
}

// Both sequences start together with the same delays and opposite opacities, so open and closed
// eyes alternate in a 3.7 s cycle. The old actions are stopped first, because a second pair
// running at another phase would break this.
void SpaScene::startEyeBlink() {
    Sprite* open = characterLayers[kOpenEyes];
    Sprite* closed = characterLayers[kClosedEyes];
    open->stopAllActions();
    closed->stopAllActions();
    open->setOpacity(255);
    closed->setOpacity(0);
    open->runAction(
        RepeatForever::create(Sequence::create(FadeTo::create(0, 255), Delay::create(kEyesOpen),
                                               FadeTo::create(0, 0), Delay::create(kEyesClosed))));
    closed->runAction(RepeatForever::create(
        Sequence::create(FadeTo::create(0, 0), Delay::create(kEyesOpen), FadeTo::create(0, 255),
                         Delay::create(kEyesClosed))));
}

// Freezes the eyes open or closed until startEyeBlink is called again.
void SpaScene::stopEyeBlink(bool open) {
    Sprite* openEyes = characterLayers[kOpenEyes];
    Sprite* closedEyes = characterLayers[kClosedEyes];
    openEyes->stopAllActions();
    closedEyes->stopAllActions();
    openEyes->setOpacity(open ? 255 : 0);
    closedEyes->setOpacity(open ? 0 : 255);
}

// Offset from the finger to the held sprite's centre. A brush or shower hangs with its lower right
// corner at the finger: a 100 by 200 brush gives (-50, 100) plus the phone shift. Other tools are
// centred on the finger, apart from the shift. heldTool must be a real tool here.
Vec2 SpaScene::adjustPosition() const {
    const Size size = getHeldToolSprite(heldTool)->getContentSize();
    const ToolKind kind = toolKind(heldTool);
    if (kind == ToolKind::Brush || kind == ToolKind::Shower) {
        return {-size.width / 2, size.height / 2 + phonePosChange / 3};
    }
    return {0, phonePosChange / 3};
}

void SpaScene::drawTexture(Touch* touch, Vec2 offset) {
    const Vec2 cur = convertToNodeSpace(touch->getLocation());
    const Vec2 prev = convertToNodeSpace(touch->getPreviousLocation());
    const float d = cur.distance(prev);
    // A move of one unit or less lays no stamp, which also keeps the division by d below away from
    // zero. The stamp then stays where it was.
    if (!(d > 1)) {
        return;
    }
    eraseStroke(*renderTarget, kBrush, brushStamp->getScale(), prev, cur, offset);
    // The stamp stays where the last one was laid, nearest the previous point.
    const float last = std::ceil(d) - 1;
    // For a move of 4.5 units last is 4, so the stamp ends 4/4.5, about 0.89, of the way back from
    // the current point. brushMoved tests the drops against this place.
    brushStamp->setPosition(offset + cur + (prev - cur) * (last / d));
}

// Copies the face as it stands, without the masks, into the target above them. The copy hides a
// mask that is already opaque, and erasing the copy with the brush uncovers the mask bit by bit.
void SpaScene::reSetDraw() {
    renderTarget->clear(0, 0, 0, 0);
    renderTarget->begin();
    for (std::size_t i = 0; i <= kOpenEyes; ++i) {
        renderTarget->visitNode(characterLayers[i]);
    }
    renderTarget->visitNode(dust);
    renderTarget->visitNode(blackDots);
    for (Sprite* patch : eyePatches) {
        renderTarget->visitNode(patch);
    }
    renderTarget->end();
}

void SpaScene::toolTouchEnd() {
    playSFX("");
    // Tested before the check for a held tool, so it also runs when a finger lifts with nothing in
    // hand. cueDone keeps the cue to a single time.
    if (marks.complete() && !marks.cueDone) {
        marks.cueDone = true;
        setParticle(this, {0, 0}, true);
        setParticle(this, {0, 0}, true);
        startNextPulse();
    }
    if (heldTool == kNoTool) {
        return;
    }
    // A local copy, because heldTool is cleared at the end of this method.
    const int t = heldTool;
    HoldTouchOFF(0.5);
    Sprite* held = getHeldToolSprite(t);
    // Also cancels a running hold timer, so lifting the finger early earns nothing.
    held->stopAllActions();
    getIcon(t)->runAction(Sequence::create(Delay::create(kIconBack), FadeTo::create(0, 255)));
    held->runAction(Sequence::create(MoveTo::create(kReturnTime, iconPositionInLayer(t)),
                                     Place::create(kParked)));
    if (ParticleSystem* particles = particlesOf(t)) {
        particles->stop();
    }
    heldTool = kNoTool;
}

void SpaScene::onExit() {
    // A tool's looping sound must not outlive the scene (a second finger took Menu or Next).
    if (heldTool != kNoTool) {
        playSFX("");
    }
    ActivityFrame::onExit();
}

void SpaScene::touchBeganFirst(Touch*) {
    // Any new finger, even one on Menu or Next, stops the held tool's looping sound.
    playSFX("");
    soundLimiter->stopAllActions();
}

void SpaScene::sceneTouchBegan(Touch*) {
    // The arrows and icons are children of the panel, so their boxes are compared in its
    // coordinates.
    const Vec2 p = panel->convertToNodeSpace(convertToWorldSpace(touchPoint));
    // Arrows are tested before the check for a held tool, so a second finger can change the step
    // while a tool is out; setPanel then sends it home.
    for (Sprite* arrow : {previousArrow, nextArrow}) {
        if (!arrow->getBoundingBox().containsPoint(p)) {
            continue;
        }
        arrow->runAction(Sequence::create(ScaleTo::create(kArrowBounce, 1.1f),
                                          ScaleTo::create(kArrowBounce, 1.0f)));
        TapButton();
        if (arrow == previousArrow) {
            // The steps form a ring: back from step 0 goes to the last one, and forward from the
            // last one to step 0.
            currentStep = currentStep == 0 ? kSteps - 1 : currentStep - 1;
        } else {
            currentStep = currentStep == kSteps - 1 ? 0 : currentStep + 1;
        }
        setPanel();
        return;
    }
    if (heldTool != kNoTool) {
        return;
    }
    for (int t = 0; t < kTools; ++t) {
        Sprite* icon = getIcon(t);
        // The opacity doubles as the lock: a dimmed icon, or that of a tool in use, does not
        // react.
        if (icon->getBoundingBox().containsPoint(p) && icon->getOpacity() == kAvailable) {
            pickUp(t);
            return;
        }
    }
}

void SpaScene::pickUp(int t) {
    TapItem();
    setIconOpacity(t, kInUse);
    // Must be set before placeHeldTool, which looks up the sprite and its offset through heldTool.
    heldTool = t;
    Sprite* held = getHeldToolSprite(t);
    // The tool may still be on its way home; that movement would pull it away from the finger and
    // then park it.
    held->stopAllActions();
    placeHeldTool();
    soundLimiter->stopAllActions();

    switch (toolKind(t)) {
        case ToolKind::Brush: {
            // An interrupted brushing goes on with the copy as it was left.
            Sprite* mask = masks[static_cast<std::size_t>(toolInfo(t).mask)];
            if (mask->getOpacity() != 255) {
                // The mask becomes opaque at once but is covered by the copy drawn next, so
                // nothing seems to change until the brush moves.
                mask->setOpacity(255);
                reSetDraw();
            }
            break;
        }
        case ToolKind::Shower:
            SFX = audio().playEffect(kShowerSound, true, 1.0f, 0.0f, 1.0f);
            // Positioned before the restart, so that the water starts at the tool and not where it
            // was last used.
            water->setPosition(held->getPosition() + kWaterFromTool);
            water->reset();
            break;
        case ToolKind::Hold: {
            const char* sound = t == kSteamer ? kBlowerSound : kLightSound;
            SFX = audio().playEffect(sound, true, 1.0f, 0.0f, 1.0f);
            // Not null here: particlesOf has a system for each tool of the Hold kind.
            ParticleSystem* particles = particlesOf(t);
            particles->setPosition(held->getPosition());
            particles->reset();
            break;
        }
        case ToolKind::Drying:
        // These two do nothing until the finger moves.
        case ToolKind::Cucumber:
            break;
    }
}

void SpaScene::placeHeldTool() {
    Sprite* held = getHeldToolSprite(heldTool);
    held->setPosition(touchPoint + adjustPosition());
    held->setLocalZOrder(kHeldZ);
}

void SpaScene::sceneTouchMoved(Touch* touch) {
    if (heldTool == kNoTool) {
        return;
    }
    // Comes before the handlers, which read the tool's position from its sprite.
    placeHeldTool();
    switch (toolKind(heldTool)) {
        case ToolKind::Brush:
            brushMoved(touch);
            break;
        case ToolKind::Shower:
            showerMoved();
            break;
        case ToolKind::Drying:
            dryingMoved();
            break;
        case ToolKind::Hold:
            holdMoved();
            break;
        case ToolKind::Cucumber:
            cucumberMoved();
            break;
    }
}

void SpaScene::sceneTouchEnded(Touch*) {
    playSFX("");
    toolTouchEnd();
}

void SpaScene::brushMoved(Touch* touch) {
    // Kept because toolTouchEnd clears heldTool before followUp needs the number.
    const int t = heldTool;
    const ToolInfo& s = toolInfo(t);
    const Size size = getHeldToolSprite(t)->getContentSize();
    // The eraser follows a point just inside the brush's upper-left corner.
    drawTexture(touch, {kStampInset - size.width, size.height - kStampInset + phonePosChange / 3});

    const Rect stamp = brushStamp->getBoundingBox();
    // A drop counts as soon as the stamp's box touches its box, so the player need not uncover
    // every part of the mask.
    for (Sprite* drop : drops) {
        if (stamp.intersectsRect(drop->getBoundingBox())) {
            drop->setTag(kDropBrushed);
            playRubSound(soundLimiter, s.rubSound, s.limiterDelay);
        }
    }
    // Drops left wet by an earlier round are not brushed either, so a repeated step has to cover
    // all of them again.
    if (std::any_of(drops.begin(), drops.end(),
                    [](const Sprite* d) { return d->getTag() != kDropBrushed; })) {
        return;
    }
    playSFX("");
    sparkle();
    toolTouchEnd();
    // Removes what is left of the copy, so the whole mask shows even where the brush did not pass.
    renderTarget->clear(0, 0, 0, 0);
    HoldTouchOFF(1);
    followUp(t);
}

void SpaScene::showerMoved() {
    const int t = heldTool;
    const Vec2 tool = getHeldToolSprite(t)->getPosition();
    water->setPosition(tool + kWaterFromTool);

    // The water falls below and to the left of the shower head.
    const Rect wet{tool.x - 125, tool.y - 50, 50, 50};
    Sprite* mask =
        toolInfo(t).mask >= 0 ? masks[static_cast<std::size_t>(toolInfo(t).mask)] : nullptr;
    for (int i = 0; i < kDrops; ++i) {
        Sprite* drop = drops[static_cast<std::size_t>(i)];
        // Each drop is wetted once per round, so holding the shower still neither restarts its
        // animation nor rinses the mask further.
        if (drop->getTag() == kDropWet || !wet.intersectsRect(drop->getBoundingBox())) {
            continue;
        }
        drop->setTag(kDropWet);
        // Ends the pulse from setPanel, which would fight the running animation over the scale.
        drop->stopAllActions();
        drop->setPosition(dropHome(i));
        drop->setOpacity(255);
        // Each round falls 5 twice and then jumps up 10, so the drop does not drift. It ends at
        // scale 0, and the first second of the next round grows it back to 0.2.
        drop->setScale(kDropScale);
        // A drop that runs down, shrinks away and starts again.
        drop->runAction(RepeatForever::create(
            Sequence::create(Spawn::create(ScaleTo::create(kDropCycle, kDropScale),
                                           MoveBy::create(kDropCycle, {0, -kDropRun})),
                             Spawn::create(ScaleTo::create(kDropCycle, 0.0f),
                                           MoveBy::create(kDropCycle, {0, -kDropRun})),
                             MoveBy::create(0, {0, 2 * kDropRun}))));
        if (mask != nullptr) {
            // Each newly wet drop takes 6 from the mask: three drops bring 255 to 237. Below 16 it
            // goes straight to 0, so the value cannot turn negative.
            mask->setOpacity(mask->getOpacity() >= kMaskLeft ? mask->getOpacity() - kMaskRinse : 0);
        }
    }

    // Brushed and untouched drops both count as pending; only the wet tag satisfies the shower.
    bool pending = std::any_of(drops.begin(), drops.end(),
                               [](const Sprite* d) { return d->getTag() != kDropWet; });
    // The rinse after the slices also ends once the finger reaches the face centre.
    if (t == kRinse && touchPoint.distance(masks[2]->getPosition()) < kRinseReach) {
        pending = false;
    }
    if (pending) {
        return;
    }
    // The drops alone need not bring the mask down to 0, so the remainder is removed here.
    for (Sprite* m : masks) {
        m->setOpacity(0);
    }
    playSFX("");
    sparkle();
    // Comes before toolTouchEnd, so that the icon's return and the later dimming start together
    // and the dimming lands last.
    followUp(t);
    if (t == kRinse) {
        // The slices have kept the eyes shut since cucumberMoved; blinking resumes as they fall
        // off the face.
        startEyeBlink();
        for (int slice : {kSliceA, kSliceB}) {
            getHeldToolSprite(slice)->runAction(MoveBy::create(kSlicesLeave, {0, -kSlicesDrop}));
        }
    }
    toolTouchEnd();
    HoldTouchOFF(1);
}

void SpaScene::dryingMoved() {
    const int t = heldTool;
    const Vec2 tool = getHeldToolSprite(t)->getPosition();
    // Reaches 30 to each side, 30 below and 40 above the tool's position.
    const Rect dry{tool.x - 30, tool.y - 30, 60, 70};
    // Only the dryers of the first two steps remove dirt; the others just dry the drops.
    Sprite* dirt = t == kDustDrier ? dust : (t == kDotsDrier ? blackDots : nullptr);
    for (Sprite* drop : drops) {
        // Opacity 255 marks a drop that is wet and not yet dried. Drops that a shortened rinse
        // left out stay invisible, so they do not hold up the drying.
        if (drop->getOpacity() != 255 || !dry.intersectsRect(drop->getBoundingBox())) {
            continue;
        }
        drop->setOpacity(0);
        playRubSound(soundLimiter, kDryingRub, kDryingLimiter);
        if (dirt != nullptr && dirt->getOpacity() > 0) {
            // Each dried drop takes 2 from the dirt, so it pales a little during the work: ten
            // drops bring 255 to 235. The rest goes at the end.
            dirt->setOpacity(std::max(0, dirt->getOpacity() - kDirtDry));
        }
    }
    if (std::any_of(drops.begin(), drops.end(),
                    [](const Sprite* d) { return d->getOpacity() == 255; })) {
        return;
    }
    playSFX("");
    sparkle();
    if (dirt != nullptr) {
        dirt->setOpacity(0);
    }
    // Must precede toolTouchEnd: it sets the mark, and toolTouchEnd then tests whether the marks
    // are complete and starts the cue.
    followUp(t);
    toolTouchEnd();
    HoldTouchOFF(1);
}

void SpaScene::holdMoved() {
    const int t = heldTool;
    Sprite* held = getHeldToolSprite(t);
    const Vec2 tool = held->getPosition();
    Rect sensing = held->getBoundingBox();
    if (t == kSteamer) {
        steam->setPosition(tool + kSteamFromTool);
        // The upper half of the steamer, where the steam comes out.
        const Size size = held->getContentSize();
        // The sprite's position is its centre, so a box starting at tool.y covers the upper half:
        // at (500, 300) and 80 by 200 it spans x 460 to 540 and y 300 to 400.
        sensing = Rect{tool.x - size.width / 2, tool.y, size.width, size.height / 2};
    } else {
        particlesOf(t)->setPosition(tool);
    }
    if (!intersectsAny(sensing, drops)) {
        // Off the face: the 5 s start again.
        held->stopAllActions();
        return;
    }
    // The timer is already running; without this test each move would add another one.
    if (held->getNumberOfRunningActions() != 0) {
        return;
    }
    // The timer runs on the held sprite itself, so stopping that sprite's actions cancels it. t is
    // captured by value, and followUp comes before toolTouchEnd so that the cue sees the new mark.
    held->runAction(Sequence::create(Delay::create(kHoldTime), Call::create([this, t] {
                                         playSFX("");
                                         followUp(t);
                                         sparkle();
                                         toolTouchEnd();
                                     })));
}

// Lays a slice on an eye patch once its centre lies inside the patch's box. The slice is then let
// go by clearing heldTool without toolTouchEnd, so it stays put and its icon remains in use until
// the dryer of this step readies it again.
void SpaScene::cucumberMoved() {
    Sprite* slice = getHeldToolSprite(heldTool);
    for (Sprite* patch : eyePatches) {
        // A patch that already has a slice is passed over, so the second slice must go to the
        // other eye.
        if (patch->getTag() == kSliceOnEye ||
            !patch->getBoundingBox().containsPoint(slice->getPosition())) {
            continue;
        }
        playSound(kSliceSound);
        stopEyeBlink(false);
        patch->setTag(kSliceOnEye);
        slice->setLocalZOrder(kSliceOnEyeZ);
        slice->setPosition(patch->getPosition() + kSliceOnPatch);
        // The slice stays on the eye.
        heldTool = kNoTool;
        break;
    }
    // With one slice on, or none, there is nothing more to do yet.
    if (eyePatches[0]->getTag() != kSliceOnEye || eyePatches[1]->getTag() != kSliceOnEye) {
        return;
    }
    playSFX("");
    for (Sprite* patch : eyePatches) {
        // kPatchCleared differs from kSliceOnEye, so setPanel leaves finished patches alone and a
        // later pair of slices can be laid again.
        patch->setTag(kPatchCleared);
        patch->setOpacity(0);
    }
    HoldTouchOFF(1);
    sparkle();
    // The slices have no follow-up row that readies a tool, so the rinse is unlocked here, at
    // once.
    setIconOpacity(kRinse, kAvailable);
}

void SpaScene::sparkle() {
    setParticle(this, designCentre(), false);
}

void SpaScene::followUp(int finished) {
    const FollowUpInfo& f = kFollowUps[finished];
    if (f.mark != nullptr) {
        // Set at once and before the early return, because the steamer, powder and shiner have a
        // mark but no icon to dim.
        marks.*f.mark = true;
    }
    if (f.dimmed < 0) {
        return;
    }
    // Runs on the background and not on the tool, whose actions toolTouchEnd stops. The lambda
    // holds its own copy of the row.
    background->runAction(Sequence::create(Delay::create(kFollowUpDelay), Call::create([this, f] {
                                               setIconOpacity(f.dimmed, kNotYet);
                                               for (int t : f.ready) {
                                                   if (t >= 0) {
                                                       setIconOpacity(t, kAvailable);
                                                   }
                                               }
                                           })));
}

// Returns null for kinds without particles, which toolTouchEnd tests for. A Hold tool that is
// neither powder nor shiner gets the steam.
ParticleSystem* SpaScene::particlesOf(int tool) const {
    switch (toolKind(tool)) {
        case ToolKind::Shower:
            return water;
        case ToolKind::Hold:
            if (tool == kPowder) {
                return pinkLight;
            }
            return tool == kShiner ? yellowLight : steam;
        case ToolKind::Brush:
        case ToolKind::Drying:
        case ToolKind::Cucumber:
            break;
    }
    return nullptr;
}

Vec2 SpaScene::iconPositionInLayer(int tool) const {
    // Goes through world coordinates, because the icon lives in the panel and the held sprite in
    // the scene.
    return convertToNodeSpace(panel->convertToWorldSpace(getIcon(tool)->getPosition()));
}
