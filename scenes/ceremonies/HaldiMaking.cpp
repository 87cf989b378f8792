/*
 * Runs an ordered drag game in which the opacity of each panel picture is the state that says
 * whether its tool may be picked up. A touch on the ready tool brings its hand sprite to the
 * finger, and each move then tests for a pour or wobbles the paste. A pour takes the tool away
 * from the finger, and its last action makes the next tool ready. The mixer's wobble counts cycles
 * in the paste's tag, and enough of them lead on to HaldiView. The touch handlers use the sprites
 * made in buildScene, so that must have run first.
 */
#include "scenes/ceremonies/HaldiMaking.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/SceneHelpers.h"
#include "engine/actions/Actions.h"
#include "engine/runtime/Director.h"
#include "scenes/ceremonies/HaldiView.h"

using namespace engine;

namespace {

// Layout, landscape / portrait where they differ; the panel and its slots move down by a third
// of the phone margin (see panelToolPosition).
constexpr Vec2 kBackground[2] = {{512, 384}, {384, 512}};
constexpr Vec2 kTable[2] = {{512, 0}, {384, 0}};
constexpr Vec2 kBowl[2] = {{512, 500}, {384, 500}};
constexpr Vec2 kPaste[2] = {{512, 530}, {384, 530}};
constexpr float kPanelX[2] = {512, 384};
constexpr Vec2 kBottomAnchor{0.5f, 0};

// The pouring poses and their streams, shown in place of the hand tool while it pours.
struct Pour {
    const char* pose;
    Vec2 posePosition;
    float poseRotation;
    const char* streamFrames;  // with the frame number
    int frameCount;
    Vec2 streamPosition;
    int streamOpacity;  // while pouring
    const char* sound;
    double seconds;    // until the tool comes back into view
    bool raisesPaste;  // the paste rises in the bowl while it pours
};

// Powder, then water.
constexpr Pour kPours[2] = {
    {"HMake_UseTool_1.png",
     {501, 690},
     -40,
     "HMake_Anim_%d.png",
     5,
     {392, 575},
     255,
     "flour pour.mp3",
     1.5,
     true},
    {"HMake_UseTool_2.png",
     {493, 696},
     -110,
     "HMake_WaterAnim_%d.png",
     2,
     {402, 569},
     150,
     "water pour.mp3",
     2.5,
     false},
};
constexpr double kStreamFrame = 0.1;

// Panel slots before the phone margin is taken off their y.
constexpr Vec2 kPanelSlots[HaldiMaking::kTools] = {{153, 170}, {393, 184}, {620, 143}};

constexpr int kToolZ = 5;
constexpr int kHandZ = 10;
// Lies between the bowl's back and the paste (both 0) and the bowl's front (kFrontZ, 5), so a
// stirring mixer is drawn behind the front wall.
constexpr int kHandInBowlZ = 3;
constexpr int kFrontZ = 5;

constexpr float kPowderRaise = 50;
constexpr Vec2 kMixerTestInset{30, 30};
constexpr Size kStirSize{200, 100};
// Equal to the powder's 1.5 s in kPours, so the paste reaches full size just as the pouring pose
// disappears.
constexpr double kPasteRise = 1.5;
constexpr double kStirHalf = HaldiMaking::kStirCycle / 2;
constexpr float kSquash = 0.9f;
constexpr double kReturnTime = 0.5;
constexpr double kBeforeCeremony = 1.5;
constexpr double kFadeTime = 1.0;
constexpr const char* kStirSound = "food put in mixer.mp3";

// Index into the two-element layout arrays: 0 is landscape, 1 is portrait.
int orientation() {
    return isLandscape() ? 0 : 1;
}

// Frame numbers start at 1, so the powder gives HMake_Anim_1.png to HMake_Anim_5.png. buildScene
// takes the front of the list, so frameCount must be at least 1.
std::vector<std::string> frames(const Pour& pour) {
    std::vector<std::string> names;
    for (int i = 1; i <= pour.frameCount; ++i) {
        names.push_back(numberedName(pour.streamFrames, i));
    }
    return names;
}

// Used both to lay out the panel and as the target of a returning hand tool, so the two pictures
// meet exactly. With a phonePosChange of 90, the powder's slot at y 170 becomes 140.
Vec2 panelToolPosition(int k) {
    const Vec2 slot = kPanelSlots[k];
    return {slot.x, slot.y - phonePosChange / 3};
}

}  // namespace

HaldiMaking::HaldiMaking()
    : ActivityFrame(FrameSettings{2.0f, TouchSwitch::Listener, /*nextStartsHidden=*/true}) {}

std::unique_ptr<Scene> HaldiMaking::createScene() {
    return makeScene<HaldiMaking>();
}

// Centred on the paste's position with a fixed size, so the wobble's scaling does not change it.
// With the paste at (512, 530) it spans x 412 to 612 and y 480 to 580.
Rect HaldiMaking::stirArea() const {
    const Vec2 p = paste->getPosition();
    return {p.x - kStirSize.width / 2, p.y - kStirSize.height / 2, kStirSize.width,
            kStirSize.height};
}

void HaldiMaking::buildScene() {
    const int o = orientation();
    createSpriteBG(this, "HMake_Bg.png", kBackground[o], 0, 1, 1);
    Sprite* table = createSprite(this, "HMake_BGTable.png", kTable[o], 0, 1, 1);
    table->setAnchorPoint(kBottomAnchor);
    bowlBack = createSprite(this, "HMake_Bowl_0.png", kBowl[o], 0, 1, 1);
    bowlFront = createSprite(this, "HMake_Bowl_1.png", kBowl[o], kFrontZ, 1, 1);
    // Starts at scale 0, so the bowl looks empty until the powder pour scales the paste up. It
    // shares z 0 with the bowl's back and is made after it, so it draws on top.
    paste = createSprite(this, "HMake_Haldi_Bowl.png", kPaste[o], 0, 0, 0);
    paste->setTag(kPasteStartTag);

    for (std::size_t k = 0; k < poses.size(); ++k) {
        const Pour& pour = kPours[k];
        Sprite* pose = createSprite(this, pour.pose, pour.posePosition, 0, 1, 1);
        pose->setRotation(pour.poseRotation);
        pose->setOpacity(0);
        poses[k] = pose;
        const std::vector<std::string> names = frames(pour);
        Sprite* stream = createSprite(this, names.front(), pour.streamPosition, 0, 1, 1);
        stream->setOpacity(0);
        // The stream animates from the start while its opacity is 0; a pour only has to change the
        // opacity to show it.
        stream->runAction(RepeatForever::create(FrameAnimation::create(names, kStreamFrame)));
        streams[k] = stream;
    }

    bottomPanel =
        createSprite(this, "Bottom_Panel.png", {kPanelX[o], -phonePosChange / 3}, kToolZ, 1, 1);
    bottomPanel->setAnchorPoint(kBottomAnchor);
    // A mirrored copy below it fills the phone margin.
    Sprite* mirror = createSprite(bottomPanel, "Bottom_Panel.png",
                                  {bottomPanel->getContentSize().width / 2, 0}, 1, 1, -1);
    mirror->setAnchorPoint(kBottomAnchor);

    for (int k = 0; k < kTools; ++k) {
        Sprite* tool = createSprite(this, numberedName("HMake_PanelTool_%d.png", k + 1),
                                    panelToolPosition(k), kToolZ, 1, 1);
        // Only the powder starts ready. The others are dimmed, and sceneTouchBegan refuses them
        // until the step before has finished.
        tool->setOpacity(k == 0 ? kToolReady : kToolDimmed);
        panelTools[static_cast<std::size_t>(k)] = tool;
    }
    for (int k = 0; k < kTools; ++k) {
        handTools[static_cast<std::size_t>(k)] =
            createSprite(this, numberedName("HMake_UseTool_%d.png", k + 1), kParked, kHandZ, 1, 1);
    }
}

// Only the held tool is forgotten. The panel opacities and the stir count in the paste's tag are
// left as they are.
void HaldiMaking::resetCounters() {
    selectedTool = kNoTool;
}

void HaldiMaking::sceneTouchBegan(Touch*) {
    for (int k = 0; k < kTools; ++k) {
        Sprite* tool = getPanelTool(k);
        // The opacity must equal kToolReady exactly, so a dimmed tool (150) and one already picked
        // up (0) are both refused. A tool becomes ready again only in the last step of its return,
        // so no earlier move is still pulling at the hand sprite.
        if (tool->getBoundingBox().containsPoint(touchPoint) && tool->getOpacity() == kToolReady) {
            TapItem();
            tool->setOpacity(kToolPicked);
            getHandTool(k)->setPosition(touchPoint);
            selectedTool = k;
            return;
        }
    }
}

void HaldiMaking::sceneTouchMoved(Touch*) {
    if (selectedTool == kNoTool) {
        return;
    }
    Sprite* hand = getHandTool(selectedTool);
    hand->setPosition(touchPoint);
    switch (selectedTool) {
        case 0:
            // The raise comes before the pour test, so it is the raised box that has to cover the
            // bowl's centre. A finger at y 450 holds the powder at y 500.
            hand->setPositionY(touchPoint.y + kPowderRaise);
            pourIfOverBowl(0, hand);
            break;
        case 1:
            pourIfOverBowl(1, hand);
            break;
        default:
            moveMixer(hand);
            break;
    }
}

void HaldiMaking::sceneTouchEnded(Touch*) {
    // A pour or a finished paste has already cleared the selection and started its own return, so
    // lifting the finger must not start a second one.
    if (selectedTool == kNoTool) {
        return;
    }
    const int k = selectedTool;
    selectedTool = kNoTool;
    Sprite* hand = getHandTool(k);
    // The mixer may be let go inside the bowl, where moveMixer lowered it; it has to travel back
    // above the bowl and the panel.
    hand->setLocalZOrder(kHandZ);
    // The hand tool glides to its slot, jumps off screen, and only then does the panel picture
    // reappear. k is captured by value because selectedTool is already cleared.
    hand->runAction(
        Sequence::create(MoveTo::create(kReturnTime, panelToolPosition(k)), Place::create(kParked),
                         Call::create([this, k] { getPanelTool(k)->setOpacity(kToolReady); })));
}

void HaldiMaking::pourIfOverBowl(int k, Sprite* hand) {
    if (!hand->getBoundingBox().containsPoint(bowlBack->getPosition())) {
        return;
    }
    // k must be 0 or 1: kPours has two entries, and the closing step lights panel tool k + 1.
    const Pour& pour = kPours[k];
    Sprite* pose = poses[static_cast<std::size_t>(k)];
    Sprite* stream = streams[static_cast<std::size_t>(k)];
    // Clearing the selection first makes the remaining moves of this drag, and its release, do
    // nothing. Otherwise the hidden hand tool would follow the finger and the pour would start
    // again on every move.
    selectedTool = kNoTool;
    hand->setOpacity(0);
    pose->setOpacity(255);
    stream->setOpacity(pour.streamOpacity);
    playSound(pour.sound);
    if (pour.raisesPaste) {
        paste->runAction(ScaleTo::create(kPasteRise, 1.0f));
    }
    // The hidden hand sprite serves as the timer for the pose and the stream. The powder takes 1.5
    // s of pouring and 0.5 s of return, so the water is ready after 2 s; the water takes 2.5 + 0.5
    // = 3 s before the mixer is ready.
    hand->runAction(Sequence::create(Delay::create(pour.seconds),
                                     Call::create([this, hand, pose, stream] {
                                         hand->setOpacity(255);
                                         pose->setOpacity(0);
                                         stream->setOpacity(0);
                                         setParticle(this, paste->getPosition(), false);
                                     }),
                                     MoveTo::create(kReturnTime, panelToolPosition(k)),
                                     Place::create(kParked), Call::create([this, k] {
                                         getPanelTool(k)->setOpacity(kToolDimmed);
                                         getPanelTool(k + 1)->setOpacity(kToolReady);
                                     })));
}

void HaldiMaking::moveMixer(Sprite* hand) {
    // The finger holds the mixer's upper-right corner; its blade is near the lower left.
    const Size size = hand->getContentSize();
    hand->setPosition(touchPoint - Vec2{size.width / 2, size.height / 2});
    // For a 200 by 240 picture and a finger at (700, 720), the centre goes to (600, 600), the box
    // starts at (500, 480) and the test point is (530, 510), which is inside the stir area of a
    // paste at (512, 530).
    const Vec2 test = hand->getBoundingBox().origin + kMixerTestInset;
    if (stirArea().containsPoint(test)) {
        hand->setLocalZOrder(kHandInBowlZ);
        // Moves arrive many times per cycle; starting a wobble only when none is running keeps
        // them from piling up and counting too fast.
        if (paste->getNumberOfRunningActions() == 0) {
            paste->runAction(RepeatForever::create(Sequence::create(
                ScaleTo::create(kStirHalf, kSquash, 1.0f),
                ScaleTo::create(kStirHalf, 1.0f, kSquash), Call::create([this] { stirStep(); }))));
        }
    } else {
        // Leaving the area drops the unfinished cycle without counting it. The tag keeps the
        // cycles already completed, so stirring resumes from there.
        paste->stopAllActions();
        paste->setScale(1.0f);
        hand->setLocalZOrder(kHandZ);
    }
}

void HaldiMaking::stirStep() {
    playSound(kStirSound);
    // The tag goes from 1 to 6, so five full cycles of 0.6 s, 3 s of stirring in all, make the
    // paste ready.
    paste->setTag(paste->getTag() + 1);
    // The paste is finished only while a tool is held. The wobble can run on and count after a
    // release, and because the test is "less than" and not equality, a later cycle with the mixer
    // in hand still ends the step.
    if (paste->getTag() < kPasteReadyTag || selectedTool == kNoTool) {
        return;
    }
    pasteDone();
}

void HaldiMaking::pasteDone() {
    setParticle(this, paste->getPosition(), false);
    // Without this the next move inside the bowl would start a new wobble, and the release would
    // send the mixer back a second time.
    selectedTool = kNoTool;
    // Keeps the squash of the last wobble.
    paste->stopAllActions();
    // One sequence on the mixer carries the whole ending: 0.5 s of return, the dimming and the
    // particles, then 1.5 s of waiting, so the fade begins about 2 s after the last stir.
    getHandTool(2)->runAction(Sequence::create(MoveTo::create(kReturnTime, panelToolPosition(2)),
                                               Place::create(kParked), Call::create([this] {
                                                   getPanelTool(2)->setOpacity(kToolDimmed);
                                                   setParticle(this, paste->getPosition(), true);
                                               }),
                                               Delay::create(kBeforeCeremony), Call::create([this] {
                                                   // A Menu tap during the wait has already chosen
                                                   // where the player goes.
                                                   if (!isLeaving()) {
                                                       director().replaceSceneWithFade(
                                                           HaldiView::createScene(), kFadeTime);
                                                   }
                                               })));
}
