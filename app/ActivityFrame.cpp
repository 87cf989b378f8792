/*
 * Builds the Menu and Next buttons around an activity scene and shares touches between them and
 * the scene. A new touch goes to touchBeganFirst(), then to Menu, then to Next, and reaches the
 * scene only if sceneClaimsTouch() agrees. The ids of touches the scene took are kept in
 * sceneTouches_, which decides whether later moves and ends are passed on. The menu button's
 * opacity doubles as the "leaving" flag: anything but 255 keeps new touches from the buttons and
 * the scene.
 */
#include "app/ActivityFrame.h"

#include <algorithm>

#include "app/Globals.h"
#include "app/LevelRouter.h"
#include "app/LoadingScreen.h"
#include "app/SceneHelpers.h"
#include "engine/actions/Actions.h"

using namespace engine;

bool ActivityFrame::init() {
    applyPhoneSqueeze();
    buildScene();
    const float y = byOrientation(713.0f, 969.0f) + topEdgeShift();
    menuButton = createSprite(this, "Setting_Menu.png", {50, y}, 100, 1, 1);
    // A negative nextX selects the default for the orientation; 0 counts as a real position.
    const float nextX = settings_.nextX >= 0 ? settings_.nextX : byOrientation(974.0f, 718.0f);
    nextButton = createSprite(this, "Setting_next.png", {nextX, y}, 100, 1, 1);
    if (settings_.nextStartsHidden) {
        // Hidden by scale, so the first ScaleTo of startNextPulse() makes the button grow into
        // view.
        nextButton->setScale(0);
    }
    resetCounters();
    scheduleTouchRegister(settings_.registerDelay);
    return true;
}

// Stays on the current level when the next one is not an activity, whereas nextRouteLevel()
// returns that next one unfiltered. Tapping Next then loads the route while whichLevel keeps its
// value.
int ActivityFrame::nextLevel() const {
    const int next = levels::nextOf(whichLevel);
    return levels::isActivity(next) ? next : whichLevel;
}

int ActivityFrame::nextRouteLevel() const {
    return levels::nextOf(whichLevel);
}

bool ActivityFrame::adOnNext() const {
    return levels::adOnNextOf(whichLevel);
}

bool ActivityFrame::onTouchBegan(Touch* touch, Event*) {
    updateTouchPoint(touch);
    // A new touch with this id: whatever the old one was, it is over.
    std::erase(sceneTouches_, touch->getId());
    touchBeganFirst(touch);
    // touchBeganFirst() has already run, so it sees touches even while leaving. Returning true
    // without recording the id keeps the touch from the scene.
    if (menuButton->getOpacity() != 255) {
        return true;
    }
    if (menuButton->getBoundingBox().containsPoint(touchPoint)) {
        // Dimmed at once, not after the delay, so a second tap within the half second cannot queue
        // another transition.
        menuButton->setOpacity(kLeavingOpacity);
        TapEffect(menuButton);
        TapButton();
        menuButton->runAction(Sequence::create(Delay::create(0.5), Call::create([] {
                                                   LoadingScreen::goTo(levels::kLevelScreen, true);
                                               })));
        return true;
    }
    if (nextButton->getBoundingBox().containsPoint(touchPoint)) {
        // Next dims Menu too, because the check above reads only the menu button's opacity.
        menuButton->setOpacity(kLeavingOpacity);
        TapEffect(nextButton);
        TapButton();
        nextButton->runAction(Sequence::create(Delay::create(0.5), Call::create([this] {
                                                   // All are read before whichLevel changes.
                                                   const int level = nextLevel();
                                                   const int route = nextRouteLevel();
                                                   const bool ad = adOnNext();
                                                   whichLevel = level;
                                                   LoadingScreen::goTo(route, ad);
                                               })));
        return true;
    }
    if (!sceneClaimsTouch()) {
        return false;
    }
    sceneTouches_.push_back(touch->getId());
    sceneTouchBegan(touch);
    return true;
}

// Moved and ended follow only the touches whose began reached the scene's rules: a tap on
// Menu or Next, or any touch while leaving, stays the frame's.
void ActivityFrame::onTouchMoved(Touch* touch, Event*) {
    updateTouchPoint(touch);
    const auto it = std::find(sceneTouches_.begin(), sceneTouches_.end(), touch->getId());
    if (it != sceneTouches_.end()) {
        sceneTouchMoved(touch);
    }
}

void ActivityFrame::onTouchEnded(Touch* touch, Event*) {
    updateTouchPoint(touch);
    // The id is removed before the scene is told; a count of 0 means the scene never took this
    // touch.
    if (std::erase(sceneTouches_, touch->getId()) != 0) {
        sceneTouchEnded(touch);
    }
}

void ActivityFrame::startNextPulse() {
    nextButton->runAction(RepeatForever::create(
        Sequence::create(ScaleTo::create(0.3, 0.8f), ScaleTo::create(0.3, 1.0f))));
}

void ActivityFrame::playCompletionCue() {
    // The endless pulse is itself a running action, so calling this again while Next pulses adds
    // neither particles nor a second pulse.
    if (nextButton->getNumberOfRunningActions() != 0) {
        return;
    }
    setParticle(this, {0, 0}, true);
    startNextPulse();
}
