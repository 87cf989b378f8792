#pragma once

#include <memory>

#include "app/ScreenLayer.h"
#include "engine/scene/Sprite.h"

// The title screen: a character with blinking eyes, a wobbling title, Play, More Apps, Rate Us,
// Share and the sound toggle. Entering it starts a new game.
class MainScreen : public ScreenLayer {
  public:
    MainScreen() : ScreenLayer(TouchSwitch::Dispatcher) {}
    const char* className() const override { return "MainScreen"; }

    static std::unique_ptr<engine::Scene> createScene();

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onKeyReleased(engine::KeyCode code, engine::Event* event) override;

    // Play's opacity is the busy mark: anything but 255 and touches and the back key are ignored.
    bool isBusy() const { return playButton->getOpacity() != 255; }

    engine::Sprite* getTitle() const { return title; }
    engine::Sprite* getPlayButton() const { return playButton; }
    engine::Sprite* getSoundButton() const { return soundButton; }

  protected:
    bool init() override;

  private:
    // Play's opacity drops to the busy mark and comes back over `seconds`.
    void holdBusy(float seconds);
    void share();
    void toggleSound();
    void startBreathing(engine::Node* node);

    engine::Sprite* title = nullptr;
    engine::Sprite* character = nullptr;
    engine::Sprite* blinkOverlay1 = nullptr;
    engine::Sprite* blinkOverlay2 = nullptr;
    engine::Sprite* moreAppsButton = nullptr;
    engine::Sprite* rateUsButton = nullptr;
    engine::Sprite* shareButton = nullptr;
    engine::Sprite* soundButton = nullptr;
    engine::Sprite* playButton = nullptr;
};
