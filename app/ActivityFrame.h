#pragma once

#include <vector>

#include "app/ScreenLayer.h"
#include "engine/scene/Sprite.h"

// The values in which activity scenes differ within the shared frame.
struct FrameSettings {
    float registerDelay = 1.0f;  // seconds until setTouchRegister
    TouchSwitch touchSwitch = TouchSwitch::Listener;
    bool nextStartsHidden = false;  // Next created at scale 0, grown by the completion cue
    float nextX = -1;               // Next's x (negative: the usual place at the right)
};

// The frame every activity scene is built on: the squeeze, the Menu and Next buttons with
// their 0.5 s leave and busy mark, delayed registration, touch switching and the completion cue.
class ActivityFrame : public ScreenLayer {
  public:
    // The Menu button's opacity while the scene is leaving.
    static constexpr int kLeavingOpacity = 254;

    engine::Sprite* getMenuButton() const { return menuButton; }
    engine::Sprite* getNextButton() const { return nextButton; }
    bool isLeaving() const { return menuButton != nullptr && menuButton->getOpacity() != 255; }

    // Shared rules first (busy mark, Menu, Next), then the scene's own.
    bool onTouchBegan(engine::Touch* touch, engine::Event* event) final;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) final;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) final;

    // The completion burst and Next's pulse, unless Next is already animating.
    void playCompletionCue();
    // The pulse alone (for scenes that guard the cue themselves).
    void startNextPulse();

  protected:
    explicit ActivityFrame(const FrameSettings& settings)
        : ScreenLayer(settings.touchSwitch), settings_(settings) {}

    bool init() final;

    // The scene's own content, built between the squeeze and the buttons.
    virtual void buildScene() = 0;
    // The scene's counters, set once the buttons exist.
    virtual void resetCounters() {}
    // The level Next stores in whichLevel, the level the loading screen opens and whether an
    // interstitial comes first. By default the level table's row of whichLevel: its next, and
    // whichLevel stays when that is a menu.
    virtual int nextLevel() const;
    virtual int nextRouteLevel() const;
    virtual bool adOnNext() const;

    // Whether the scene takes a touch that began away from Menu and Next. A touch it leaves
    // reaches none of its rules, and no moved or ended follow. Every touch by default.
    virtual bool sceneClaimsTouch() const { return true; }
    // Runs on every touch began once the touch point is up to date, before the busy mark and
    // the Menu and Next rules.
    virtual void touchBeganFirst(engine::Touch* touch) { (void)touch; }
    // The scene's own rules; the touch point is up to date.
    virtual void sceneTouchBegan(engine::Touch* touch) { (void)touch; }
    virtual void sceneTouchMoved(engine::Touch* touch) { (void)touch; }
    virtual void sceneTouchEnded(engine::Touch* touch) { (void)touch; }

    engine::Sprite* menuButton = nullptr;
    engine::Sprite* nextButton = nullptr;

  private:
    FrameSettings settings_;
    // Ids of the touches in progress whose began went to the scene's own rules.
    std::vector<int> sceneTouches_;
};
