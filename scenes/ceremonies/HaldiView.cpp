/*
 * Lets the player rub away a picture to reveal another one beneath it. The character, the paste
 * and a render target holding a copy of the character are stacked in that order, and each move of
 * a held tool erases a stroke from the copy. The same move marks the checkpoints under the tool
 * and tests whether all are passed. Stamp and catch area share brushOffset, so the spot that is
 * erased is also the spot that counts. Progress and the held state live in sprite tags, so lifting
 * the finger loses nothing.
 */
#include "scenes/ceremonies/HaldiView.h"

#include <algorithm>

#include "app/Globals.h"
#include "app/SceneHelpers.h"
#include "engine/actions/Actions.h"
#include "engine/events/Touch.h"
#include "scenes/common/RubSound.h"

using namespace engine;

namespace {

// The pictures and checkpoints of one variant. Checkpoints are listed before their move down
// by kCheckpointDrop.
struct Variant {
    const char* background;
    const char* character;
    const char* blink;
    const char* paste;
    const char* panelTool;
    const char* handTool;
    // Completion needs every one of these points to be passed. A shorter initialiser would still
    // compile and fill the rest with default points.
    Vec2 checkpoints[HaldiView::kCheckpoints];
};

const Variant kGroom{
    "HV_Boy_BG.png",
    "HV_Boy_Character1.png",
    "HV_Boy_Character2.png",
    "HV_Boy_Haldi.png",
    "HMake_UseTool_1.png",
    "HV_Boy_UseTool.png",
    {{324, 869}, {434, 871}, {398, 755}, {348, 753}, {371, 706}, {472, 733}, {514, 704}, {519, 646},
     {512, 595}, {507, 544}, {490, 491}, {282, 718}, {243, 694}, {239, 643}, {241, 593}, {241, 543},
     {272, 501}, {329, 491}, {381, 487}, {428, 487}, {306, 457}, {351, 450}, {407, 444}, {462, 441},
     {491, 400}, {549, 396}, {609, 374}, {449, 367}, {510, 356}, {573, 342}, {502, 304}, {441, 320},
     {404, 284}, {347, 280}, {301, 269}, {251, 260}, {282, 405}, {312, 376}, {245, 399}, {202, 388},
     {150, 352}, {198, 326}, {258, 334}, {319, 326}, {371, 329}},
};

const Variant kBride{
    "HV_Girl_BG.png",
    "HV_Girl_Character1.png",
    "HV_Girl_Character2.png",
    "HV_Girl_Haldi.png",
    "HV_Girl_PanelTool.png",
    "HV_Girl_UseTool.png",
    {{359, 911}, {338, 822}, {421, 828}, {409, 725}, {360, 722}, {293, 715}, {484, 708}, {486, 647},
     {485, 587}, {493, 513}, {502, 445}, {508, 363}, {284, 653}, {285, 578}, {276, 510}, {268, 452},
     {261, 393}, {258, 310}, {512, 308}, {424, 537}, {423, 476}, {421, 412}, {416, 355}, {425, 303},
     {431, 255}, {341, 527}, {341, 471}, {346, 404}, {349, 344}, {341, 287}, {332, 247}, {286, 606},
     {483, 550}, {258, 349}, {505, 404}, {345, 437}, {422, 444}, {400, 505}, {318, 490}, {364, 310},
     {408, 273}, {385, 709}, {280, 538}, {501, 476}, {272, 480}},
};

constexpr float kCheckpointDrop = 100;
constexpr float kCheckpointScale = 0.5f;
constexpr float kGroomBrushScale = 3;
constexpr float kBrideBrushScale = 1;
// The catch square goes with the brush: the groom has the large stamp and a side of 100, the bride
// the small stamp and a side of 50.
constexpr float kGroomCatchSide = 100;
constexpr float kBrideCatchSide = 50;
constexpr Vec2 kHandToolStart{-30, 50};
constexpr Vec2 kHandToolReturn{-50, 50};
constexpr double kReturnTime = 0.5;
constexpr double kRubInterval = 4;
constexpr double kPasteFade = 2;
constexpr double kBlinkShown = 0.2;
constexpr double kBlinkHidden = 3.5;
constexpr const char* kBrush = "brush.png";
constexpr const char* kRubSound = "Rub Sound5.mp3";
constexpr const char* kCheckpointPicture = "Drop.png";

Vec2 panelToolPosition() {
    return {650.4f, 158.51f - phonePosChange / 3};
}

}  // namespace

HaldiView::HaldiView()
    : ActivityFrame(FrameSettings{1.0f, TouchSwitch::Listener, /*nextStartsHidden=*/true}) {}

std::unique_ptr<Scene> HaldiView::createScene() {
    return makeScene<HaldiView>();
}

void HaldiView::buildScene() {
    // Must be set first, because the picture choice, CreateBottomPanel, brushOffset and catchArea
    // all read it. Any level other than 7 gives the groom.
    bride = whichLevel == 7;
    const Variant& v = bride ? kBride : kGroom;
    const Vec2 at = designCentre();

    background = createSpriteBG(this, v.background, at, 0, 1, 1);
    character = createSprite(this, v.character, at, 0, 1, 1);
    // At z 5 it lies above the cover, so the blink stays visible over both rubbed and unrubbed
    // parts.
    blink = createSprite(this, v.blink, at, 5, 1, 1);
    blink->runAction(RepeatForever::create(Sequence::create(
        Show::create(), Delay::create(kBlinkShown), Hide::create(), Delay::create(kBlinkHidden))));
    paste = createSprite(this, v.paste, at, 0, 1, 1);

    const Size design = designSize();
    cover = addChild(
        RenderTarget::create(static_cast<int>(design.width), static_cast<int>(design.height)), 0);
    cover->setPosition(at);
    // The target is emptied to transparent and then receives the character alone, without the
    // paste, so a hole in it shows the paste sprite below.
    cover->clear(0, 0, 0, 0);
    cover->begin();
    cover->visitNode(character);
    cover->end();

    // Has to come before the checkpoints: for the bride, brushOffset reads the size of the hand
    // tool made here.
    CreateBottomPanel();

    // A checkpoint the catch area cannot reach with the finger on screen (the bride's corner
    // catch in landscape) is brought down to the highest line it can reach.
    const Vec2 catchShift = brushOffset();
    const float catchHalf = catchArea({0, 0}).size.height / 2;
    const float highestCatch = design.height + catchShift.y;
    checkpoints.clear();
    for (Vec2 p : v.checkpoints) {
        p.y -= kCheckpointDrop;
        // With a design height of 768 and a bride's tool 200 high, the catch centre reaches y 568
        // and its square 593. A checkpoint listed at 911 drops to 811 and is moved to 568, while
        // one at 590 stays. The groom has no offset, so his highest point, 771 after the drop, is
        // below the limit of 818.
        if (p.y > highestCatch + catchHalf) {
            p.y = highestCatch;
        }
        Sprite* drop =
            createSprite(this, kCheckpointPicture, p, 0, kCheckpointScale, kCheckpointScale);
        // The checkpoints are never seen; they serve as a position and a tag.
        drop->setOpacity(0);
        checkpoints.push_back(drop);
    }
}

void HaldiView::CreateBottomPanel() {
    const Variant& v = bride ? kBride : kGroom;
    const Vec2 at = panelToolPosition();
    panelTool = createSprite(this, v.panelTool, at, 0, 1, 1);
    handTool = createSprite(this, v.handTool, at + kHandToolStart, 10, 1, 1);
}

// Counting tags instead of keeping a counter means that rubbing a checkpoint twice still counts it
// once.
int HaldiView::passedCheckpoints() const {
    return static_cast<int>(std::count_if(checkpoints.begin(), checkpoints.end(),
                                          [](const Sprite* c) { return c->getTag() == kPassed; }));
}

Vec2 HaldiView::brushOffset() const {
    if (!bride) {
        return {0, 0};
    }
    const Size tool = handTool->getContentSize();
    // The bride's tool hangs to the lower left of the finger, so a full width and height away is
    // its lower-left corner, where the stamp lands.
    return {-tool.width, -tool.height};
}

float HaldiView::brushScale() const {
    return bride ? kBrideBrushScale : kGroomBrushScale;
}

// For the bride, with a tool of 120 by 200 and a finger at (500, 600), the centre is (380, 400)
// and the square starts at (355, 375) with a side of 50.
Rect HaldiView::catchArea(Vec2 touch) const {
    const float side = bride ? kBrideCatchSide : kGroomCatchSide;
    const Vec2 c = touch + brushOffset();
    return {c.x - side / 2, c.y - side / 2, side, side};
}

void HaldiView::sceneTouchBegan(Touch*) {
    const bool onTool = handTool->getBoundingBox().containsPoint(touchPoint) ||
                        panelTool->getBoundingBox().containsPoint(touchPoint);
    // Either picture of the tool can be grabbed, but not while the hand tool is still gliding
    // back, since that move would fight with the finger.
    if (onTool && handTool->getNumberOfRunningActions() == 0) {
        TapItem();
        background->stopAllActions();
        panelTool->setTag(kHeld);
    }
}

void HaldiView::sceneTouchMoved(Touch* touch) {
    if (panelTool->getTag() != kHeld) {
        return;
    }
    placeHandTool();
    // The previous location is converted because touchPoint is already in layer coordinates and
    // both ends of the stroke must share one space.
    drawStroke(convertToNodeSpace(touch->getPreviousLocation()), touchPoint);
    markCheckpoints();
    // Runs last, so the move that passes the final checkpoint also completes the scene, and the
    // cover is cleared after the last stroke has been drawn.
    completeIfDone(touch);
}

void HaldiView::sceneTouchEnded(Touch*) {
    playSFX("");
    if (panelTool->getTag() == kHeld) {
        // Any value other than kHeld ends the hold, and moves are ignored until the tool is picked
        // up again.
        panelTool->setTag(1);
        handTool->runAction(MoveTo::create(kReturnTime, panelToolPosition() + kHandToolReturn));
    }
}

void HaldiView::placeHandTool() {
    if (!bride) {
        handTool->setPosition(touchPoint);
        return;
    }
    // The finger holds the upper-right corner.
    const Size tool = handTool->getContentSize();
    handTool->setPosition(touchPoint - Vec2{tool.width / 2, tool.height / 2});
}

void HaldiView::drawStroke(Vec2 prev, Vec2 cur) {
    eraseStroke(*cover, kBrush, brushScale(), prev, cur, brushOffset());
}

void HaldiView::markCheckpoints() {
    const Rect area = catchArea(touchPoint);
    // The loop does not stop at the first hit, since one move can pass several checkpoints. Those
    // already passed are hit again, so rubbing a finished area still asks for the sound.
    for (Sprite* c : checkpoints) {
        if (!area.containsPoint(c->getPosition())) {
            continue;
        }
        c->setTag(kPassed);
        // The background times the rub sound.
        playRubSound(background, kRubSound, kRubInterval);
    }
}

void HaldiView::completeIfDone(Touch* touch) {
    if (passedCheckpoints() != kCheckpoints) {
        return;
    }
    // Checkpoints only sample the figure; clearing the cover also uncovers the patches between
    // them.
    cover->clear(0, 0, 0, 0);
    // The tags stay passed, so picking up the tool again leads back here. The cue and the fade
    // start only while Next has no action running.
    if (nextButton->getNumberOfRunningActions() == 0) {
        paste->runAction(FadeOut::create(kPasteFade));
        playCompletionCue();
    }
    // Ends the hold as if the finger had been lifted, so the tool glides back and the rest of this
    // drag does nothing. The real release then finds the tag already changed.
    sceneTouchEnded(touch);
}
