/*
 * Runs a fixed series of steps in which a sliding panel offers one tool at a time. Some tools are
 * dragged as a carried picture onto an invisible mark, some play a full-screen picture when
 * tapped, and one opens a close-up whose cover is rubbed away. Each step ends by calling
 * setPanelItem with the number of the next. Whether the close-up or a full-screen picture is
 * showing is read from its position or scale, not from a flag. Item numbers start at 1, while
 * `selected` holds the index from 0.
 */
#include "scenes/ceremonies/WeddingView.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/SceneHelpers.h"
#include "engine/actions/Actions.h"
#include "engine/core/Random.h"
#include "engine/events/Touch.h"
#include "scenes/common/RubSound.h"

using namespace engine;

namespace {

constexpr Vec2 kBridePosition{215, 498};
constexpr Vec2 kGroomPosition{551, 578};
constexpr Vec2 kMarkA{564, 490};
constexpr Vec2 kMarkB{190, 433};
constexpr Vec2 kMark2{358, 449};
constexpr Vec2 kMark4{190, 748};
constexpr Vec2 kMark5{191, 525};
constexpr Vec2 kHavan{361, 103};
constexpr Vec2 kFire{341, 123};
// The tika and its outline lie on the face; the face stands at x 384 in portrait and 512 in
// landscape, and they move with it.
constexpr Vec2 kTika{354, 614};
// Where the close-up waits before its use; kClosedPopup is where it goes afterwards. isPopupOpen
// looks only at x, so it counts both as closed.
constexpr Vec2 kHiddenPopup{10000, 0};
constexpr Vec2 kClosedPopup{100000, 100000};
constexpr Vec2 kParked{100000, 100000};

// The tika's outline in the close-up, in popup coordinates.
constexpr Vec2 kCheckpointPositions[WeddingView::kCheckpoints] = {
    {349, 643.56f}, {358, 608.48f}, {358, 588.75f}, {353, 577.78f}, {353, 554.76f},
    {353, 537.22f}, {379, 569.01f}, {346, 599.71f}, {346, 602},
};

// What the carried item shows for the dragged items (index 0, 1 and 4).
constexpr const char* kItem1 = "WV_Use_1_Item_1.png";
constexpr const char* kItem2 = "WV_Use_2_Item_1.png";
constexpr const char* kItem5 = "WV_Use_5_Item_1.png";

constexpr int kFireFrames = 25;
constexpr double kFrameTime = 0.1;
constexpr double kSlideTime = 1;
constexpr float kSlideAway = 1000;
constexpr float kItemRise = 100;
// A tool is placed by a point a fifth of the way up its picture, so most of it stands above the
// plate's centre.
constexpr Vec2 kToolAnchor{0.5f, 0.2f};
constexpr int kPanelZ = 2;
// Plates draw above the panel, each under its own tool (same z, made first).
constexpr int kPlateZ = 2;
constexpr int kToolZ = 2;
constexpr int kMomentZ = 5;
constexpr int kPopupZ = 5;
// Above the panel and its tools (2) but below the close-up and the full-screen pictures (5).
constexpr int kCarriedZ = 4;
constexpr double kMomentGrow = 0.1;
constexpr double kMomentHold = 3;
constexpr double kMomentHoldSpread = 2;
constexpr double kCueDelay = 1;
constexpr int kVeilOpacity = 150;
constexpr float kVeilScale = 3;
constexpr float kBrushScale = 2;
constexpr double kRubInterval = 1.1;
constexpr const char* kBrush = "brush.png";
constexpr const char* kRubSound = "Rub Sound3.mp3";

Vec2 panelPosition() {
    return {byOrientation(512.0f, 384.0f), -phonePosChange / 3};
}

// A repeat-forever blink: the still picture for a drawn number of frames, then the blink frame.
int animateBlink(Sprite* sprite, const std::string& still, const std::string& blink) {
    const int frames = drawStillFrameCount();
    std::vector<std::string> pictures(static_cast<std::size_t>(frames), still);
    pictures.push_back(blink);
    sprite->runAction(
        RepeatForever::create(FrameAnimation::create(std::move(pictures), kFrameTime)));
    return frames;
}

}  // namespace

WeddingView::WeddingView()
    : ActivityFrame(FrameSettings{
          .registerDelay = 2.0f, .touchSwitch = TouchSwitch::Listener, .nextStartsHidden = false}) {
}

std::unique_ptr<Scene> WeddingView::createScene() {
    return makeScene<WeddingView>();
}

// Covers only the items that have a single mark. Item 1 has two, markA and markB, and items 3 and
// 6 show a full-screen picture, so callers must expect nullptr for them.
Sprite* WeddingView::getMark(int item) const {
    switch (item) {
        case 2:
            return mark2;
        case 4:
            return mark4;
        case 5:
            return mark5;
        default:
            return nullptr;
    }
}

int WeddingView::rubbedCheckpoints() const {
    return static_cast<int>(std::count_if(checkpoints.begin(), checkpoints.end(),
                                          [](const Sprite* c) { return c->getTag() == kDone; }));
}

bool WeddingView::isPopupOpen() const {
    // Comparing with exactly 0 works because the popup is placed directly and not moved by an
    // action.
    return popup->getPositionX() == 0;
}

bool WeddingView::isMomentShowing() const {
    // Any scale other than 0 counts, so touches stay blocked while the picture grows and shrinks
    // as well as while it is held.
    return moment3->getScaleX() != 0 || moment6->getScaleX() != 0;
}

void WeddingView::buildScene() {
    const Vec2 at = designCentre();
    background = createSpriteBG(this, "WV_Bg_1.png", at, 0, 1, 1);
    buildCouple();

    // The marks are in place from the start with opacity 0. They act as drop targets first and
    // become the visible result when placeAt raises their opacity.
    const auto hiddenMark = [this](const char* picture, Vec2 position) {
        Sprite* mark = createSprite(this, picture, position, 0, 1, 1);
        mark->setOpacity(0);
        return mark;
    };
    markA = hiddenMark(kItem1, kMarkA);
    markB = hiddenMark(kItem1, kMarkB);
    mark2 = hiddenMark(kItem2, kMark2);
    moment3 = createSpriteBG(this, "WV_Use_3_Item_1.png", at, kMomentZ, 0, 0);
    mark4 = hiddenMark("WV_Use_4_Item_1.png", kMark4);
    mark5 = hiddenMark(kItem5, kMark5);
    moment6 = createSpriteBG(this, "WV_Use_6_Item_1.png", at, kMomentZ, 0, 0);

    buildHavan();
    buildPopup();
    createBottomPanel();
    // Needs the plates and tools from createBottomPanel; it slides the first pair in from the
    // right.
    setPanelItem(1);
    // One sprite serves all the dragged items; sceneTouchBegan gives it the right picture before a
    // move brings it on screen.
    carried = createSprite(this, "", kParked, kCarriedZ, 1, 1);
}

void WeddingView::buildCouple() {
    bride = createSprite(this, "WV_Girl_1.png", kBridePosition, 0, 1, 1);
    brideStill = animateBlink(bride, "WV_Girl_1.png", "WV_Girl_2.png");
    groom = createSprite(this, "WV_Boy_1.png", kGroomPosition, 0, 1, 1);
    groomStill = animateBlink(groom, "WV_Boy_1.png", "WV_Boy_2.png");
}

void WeddingView::buildHavan() {
    createSprite(this, "WV_Havan_1.png", kHavan, 0, 1, 1);
    // Made between the two havan pictures at the same z, so the flames rise behind the second and
    // in front of the first.
    fire = createSprite(this, "WV_Havan_Fire_1.png", kFire, 0, 1, 1);
    // The position fixes the bottom edge, so flame pictures of different heights keep the same
    // base.
    fire->setAnchorPoint({0.5f, 0});
    std::vector<std::string> flames;
    for (int i = 1; i <= kFireFrames; ++i) {
        flames.push_back(numberedName("WV_Havan_Fire_%d.png", i));
    }
    fire->runAction(RepeatForever::create(FrameAnimation::create(std::move(flames), kFrameTime)));
    createSprite(this, "WV_Havan_2.png", kHavan, 0, 1, 1);
}

void WeddingView::buildPopup() {
    const Vec2 at = designCentre();
    popup = addChild(Layer::create(), kPopupZ);

    // The scene's background tinted black at opacity 150 of 255 darkens what lies behind by about
    // 59 percent.
    Sprite* veil = createSprite(popup, "WV_Bg_1.png", at, 0, kVeilScale, kVeilScale);
    veil->setOpacity(kVeilOpacity);
    veil->setColor(Color3B::black());
    Sprite* face = createSprite(popup, "WV_Popup_Item_1.png",
                                byOrientation(Vec2{512, 512}, Vec2{384, 512}), 0, 1, 1);
    // The face stands 512 - 384 = 128 further right in landscape. The tika at x 354 then goes to
    // 482, and the first checkpoint from 349 to 477.
    const Vec2 onFace = byOrientation(Vec2{128, 0}, Vec2{0, 0});
    tika = createSprite(popup, "WV_Popup_Tika.png", kTika + onFace, 0, 1, 1);

    // A copy of the face over the tika, rubbed away where the finger paints.
    const Size design = designSize();
    cover = popup->addChild(
        RenderTarget::create(static_cast<int>(design.width), static_cast<int>(design.height)), 0);
    cover->setPosition(at);
    cover->clear(0, 0, 0, 0);
    cover->begin();
    // Only the face is drawn into the cover, not the tika, so rubbing a hole in it uncovers the
    // tika.
    cover->visitNode(face);
    cover->end();

    createSprite(popup, "WV_Popup_Item_3.png", at, 0, 1, 1);
    for (int i = 0; i < kCheckpoints; ++i) {
        // The brush picture gives each checkpoint a box of the brush's size, which is what rub
        // tests; its opacity of 0 keeps it out of sight.
        Sprite* checkpoint = createSprite(popup, kBrush, kCheckpointPositions[i] + onFace, 0, 1, 1);
        checkpoint->setOpacity(0);
        checkpoints[static_cast<std::size_t>(i)] = checkpoint;
    }
    // The children use popup coordinates, so moving this one node shows or hides the whole
    // close-up.
    popup->setPosition(kHiddenPopup);
}

void WeddingView::createBottomPanel() {
    const Vec2 at = panelPosition();
    panel = createSprite(this, "Bottom_Panel.png", at, kPanelZ, 1, 1);
    panel->setAnchorPoint({0.5f, 0});
    // The mirrored copy hangs from the panel's bottom edge into the phone margin.
    Sprite* mirror =
        createSprite(panel, "Bottom_Panel.png", {panel->getContentSize().width / 2, 0}, 1, 1, -1);
    mirror->setAnchorPoint({0.5f, 0});

    // All pairs start one slide to the right of the panel's centre, outside their resting place.
    const Vec2 start{at.x + kSlideAway, at.y + kItemRise};
    for (int k = 1; k <= kItems; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        plates[i] = createSprite(this, "WV_PanelPlate.png", start, kPlateZ, 1, 1);
        tools[i] = createSprite(this, numberedName("WV_PanelTool_%d.png", k), start, kToolZ, 1, 1);
        tools[i]->setAnchorPoint(kToolAnchor);
    }
}

void WeddingView::setPanelItem(int n) {
    const Vec2 at = panelPosition();
    for (int k = 1; k <= kItems; ++k) {
        // Items before n go left, n goes to the centre and later ones wait on the right. With the
        // centre at x 512 and n = 3, items 1 and 2 go to -488, item 3 to 512 and item 4 to 1512.
        // Passing kItems + 1 sends them all left and empties the panel.
        const float shift = k < n ? -kSlideAway : (k == n ? 0 : kSlideAway);
        const Vec2 to{at.x + shift, at.y + kItemRise};
        const auto i = static_cast<std::size_t>(k - 1);
        plates[i]->runAction(MoveTo::create(kSlideTime, to));
        tools[i]->runAction(MoveTo::create(kSlideTime, to));
    }
}

void WeddingView::resetCounters() {
    selected = kNone;
}

bool WeddingView::sceneClaimsTouch() const {
    // A full-screen moment lets only Menu and Next through.
    return !isMomentShowing();
}

void WeddingView::sceneTouchBegan(Touch*) {
    selected = kNone;
    if (isPopupOpen()) {
        // The close-up takes every touch; painting is done while moving.
        return;
    }
    for (int k = 1; k <= kItems; ++k) {
        Sprite* tool = getTool(k);
        // A tool must be under the finger, fully opaque and at rest. The last condition refuses
        // tools during the 1 s slide, so a finished step cannot be started again while its tool is
        // leaving.
        if (!tool->getBoundingBox().containsPoint(touchPoint) || tool->getOpacity() != 255 ||
            tool->getNumberOfRunningActions() != 0) {
            continue;
        }
        TapItem();
        selected = k - 1;
        switch (k) {
            case 1:
                carried->setPicture(kItem1);
                break;
            case 2:
                carried->setPicture(kItem2);
                break;
            case 5:
                carried->setPicture(kItem5);
                break;
            case 3:
            case 6:
                // Items 3 and 6 are complete with the tap. Nothing is carried, so the selection is
                // cleared and the moves that follow do nothing.
                setParticle(this, {0, 0}, true);
                playMoment(k);
                selected = kNone;
                break;
            case 4:
                // An x of 0 is what makes isPopupOpen true; from here on moves paint in the
                // close-up instead of dragging.
                popup->setPosition(0, 0);
                selected = kNone;
                // Drops any timing of the rub sound still running on the background.
                background->stopAllActions();
                break;
            default:
                break;
        }
        return;
    }
}

void WeddingView::playMoment(int item) {
    Sprite* moment = getMoment(item);
    // A draw of 0.5 gives 3 + 2 * 0.5 = 4 s at full size, besides 0.1 s each for growing and
    // shrinking.
    const double hold =
        kMomentHold + kMomentHoldSpread * static_cast<double>(engine::random().uniform());
    const Vec2 at = designCentre();
    if (item == 3) {
        // The callback runs after this function has returned, so it captures `at` by value. The
        // panel moves on only once the picture has shrunk away.
        moment->runAction(Sequence::create(ScaleTo::create(kMomentGrow, 1), Delay::create(hold),
                                           ScaleTo::create(kMomentGrow, 0), Call::create([=, this] {
                                               setParticle(this, at, false);
                                               setPanelItem(4);
                                           })));
        return;
    }
    // The last picture empties the panel, and the 1 s wait before the cue matches the slide time,
    // so the cue starts when the tools have left.
    moment->runAction(Sequence::create(ScaleTo::create(kMomentGrow, 1), Delay::create(hold),
                                       ScaleTo::create(kMomentGrow, 0), Call::create([=, this] {
                                           setParticle(this, at, false);
                                           setPanelItem(kItems + 1);
                                       }),
                                       Delay::create(kCueDelay),
                                       Call::create([this] { playCompletionCue(); })));
}

void WeddingView::sceneTouchMoved(Touch* touch) {
    if (isPopupOpen()) {
        // The cover and the checkpoints live in the popup, so both ends of the stroke are
        // converted to its space.
        const Vec2 cur = popup->convertToNodeSpace(touch->getLocation());
        const Vec2 prev = popup->convertToNodeSpace(touch->getPreviousLocation());
        eraseCover(prev, cur);
        rub(cur);
        return;
    }
    if (selected == kNone) {
        return;
    }
    carried->setPosition(touchPoint);
    dropOnMark();
}

void WeddingView::dropOnMark() {
    const Rect box = carried->getBoundingBox();
    switch (selected) {
        case 0: {
            Sprite* tool = getTool(1);
            // Item 1 is used twice. Until the tool is tagged only markA accepts it, and after that
            // only markB, so the order of the two drops is fixed.
            const bool first = tool->getTag() != kDone;
            Sprite* target = first ? markA : markB;
            if (!box.containsPoint(target->getPosition())) {
                return;
            }
            if (first) {
                tool->setTag(kDone);
            }
            placeAt(target);
            // After the first drop markB is still hidden, so the tool stays in the panel to be
            // picked up again. The second drop makes both visible and brings in item 2.
            if (markA->getOpacity() == 255 && markB->getOpacity() == 255) {
                setPanelItem(2);
            }
            return;
        }
        case 1:
            if (box.containsPoint(mark2->getPosition())) {
                placeAt(mark2);
                setPanelItem(3);
            }
            return;
        case 4:
            if (box.containsPoint(mark5->getPosition())) {
                placeAt(mark5);
                setPanelItem(6);
            }
            return;
        default:
            return;
    }
}

// Clearing the selection makes the rest of the drag do nothing; otherwise the next move would
// fetch the parked picture back to the finger.
void WeddingView::placeAt(Sprite* mark) {
    parkCarried();
    mark->setOpacity(255);
    setParticle(this, mark->getPosition(), false);
    selected = kNone;
}

void WeddingView::eraseCover(Vec2 prev, Vec2 cur) {
    eraseStroke(*cover, kBrush, kBrushScale, prev, cur);
}

void WeddingView::rub(Vec2 point) {
    for (Sprite* checkpoint : checkpoints) {
        // Boxes can overlap, as with the checkpoints at y 599.71 and 602, so one point may mark
        // several and the loop goes on after a hit.
        if (!checkpoint->getBoundingBox().containsPoint(point)) {
            continue;
        }
        checkpoint->setTag(kDone);
        // The background times the rub sound.
        playRubSound(background, kRubSound, kRubInterval);
    }
    if (rubbedCheckpoints() != kCheckpoints) {
        return;
    }
    playSFX("");
    setParticle(this, designCentre(), false);
    // The mark in the main scene takes over as the lasting result of the close-up, and the next
    // item slides in.
    mark4->setOpacity(255);
    setPanelItem(5);
    // Moves the popup's x away from 0, so the remaining moves of this drag no longer paint.
    // Nothing is selected, so they do not drag anything either.
    popup->setPosition(kClosedPopup);
}

void WeddingView::sceneTouchEnded(Touch*) {
    playSFX("");
    // Reached with a selection only when the item was let go without touching its mark. The tool
    // never left the panel, so the player can simply try again.
    if (selected != kNone) {
        parkCarried();
        selected = kNone;
    }
}

void WeddingView::parkCarried() {
    carried->setPosition(kParked);
}
