#include "app/ScreenLayer.h"

#include "app/Globals.h"
#include "app/SceneHelpers.h"
#include "engine/runtime/Scheduler.h"

using namespace engine;

namespace {
constexpr const char* kEnableTouchKey = "EnableTouch";
constexpr const char* kRegisterKey = "setTouchRegister";

// The screen that switched the whole dispatcher off last, while it is still off.
const ScreenLayer* dispatcherHolder = nullptr;

// Switches the dispatcher back on if `screen` holds it off.
void releaseDispatcher(const ScreenLayer* screen) {
    if (dispatcherHolder == screen) {
        eventDispatcher().setEnabled(true);
        dispatcherHolder = nullptr;
    }
}
}  // namespace

ScreenLayer::~ScreenLayer() {
    // A screen replaced before it ever ran gets no onExit.
    releaseDispatcher(this);
}

void ScreenLayer::applyPhoneSqueeze() {
    if (isPhone) {
        if (isLandscape()) {
            setScaleX(phoneScale);
        } else {
            setScaleY(phoneScale);
        }
    }
}

void ScreenLayer::scheduleTouchRegister(float seconds) {
    scheduler().scheduleOnce(
        this, kRegisterKey, [this](float) { setTouchRegister(); }, seconds);
    scheduler().schedule(
        this, "update", [this](float dt) { update(dt); }, 0);
}

void ScreenLayer::setTouchRegister() {
    if (touchListener_) {
        return;
    }
    touchListener_ = TouchListener::create();
    touchListener_->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    touchListener_->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    touchListener_->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    touchListener_->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    eventDispatcher().addListener(touchListener_, this);

    keyListener_ = KeyListener::create();
    keyListener_->onKeyReleased = [this](KeyCode k, Event* e) { onKeyReleased(k, e); };
    eventDispatcher().addListener(keyListener_, this);
}

void ScreenLayer::DisableTouch() {
    if (touchSwitch_ == TouchSwitch::Dispatcher) {
        eventDispatcher().setEnabled(false);
        dispatcherHolder = this;
    } else if (touchListener_) {
        touchListener_->setEnabled(false);
    }
}

void ScreenLayer::EnableTouch() {
    if (touchSwitch_ == TouchSwitch::Dispatcher) {
        eventDispatcher().setEnabled(true);
        dispatcherHolder = nullptr;
    } else if (touchListener_) {
        touchListener_->setEnabled(true);
    }
}

void ScreenLayer::HoldTouchOFF(float seconds) {
    DisableTouch();
    scheduler().unschedule(this, kEnableTouchKey);
    scheduler().scheduleOnce(
        this, kEnableTouchKey, [this](float) { EnableTouch(); }, seconds);
}

void ScreenLayer::onExit() {
    // A screen that leaves while it holds the whole dispatcher off would leave the next
    // screen deaf to every touch: give it back. A hold the next screen took since stays.
    releaseDispatcher(this);
    Layer::onExit();
}

void ScreenLayer::updateTouchPoint(Touch* touch) {
    touchPoint = convertToNodeSpace(touch->getLocation());
}

bool ScreenLayer::onTouchBegan(Touch* touch, Event*) {
    updateTouchPoint(touch);
    return true;
}

void ScreenLayer::onTouchMoved(Touch* touch, Event*) {
    updateTouchPoint(touch);
}

void ScreenLayer::onTouchEnded(Touch* touch, Event*) {
    updateTouchPoint(touch);
}

void ScreenLayer::onKeyReleased(KeyCode, Event*) {}

void ScreenLayer::update(float) {}

bool ScreenLayer::touchHits(const engine::Node* node) const {
    const engine::Node* parent = node->getParent();
    const engine::Vec2 point =
        parent == this ? touchPoint : parent->convertToNodeSpace(convertToWorldSpace(touchPoint));
    return node->getBoundingBox().containsPoint(point);
}
