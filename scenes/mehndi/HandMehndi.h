#pragma once

#include <memory>

#include "engine/scene/Scene.h"
#include "scenes/mehndi/MehndiStrip.h"

// Levels 8 and 9, hand mehndi: the palm (whichLevel 8), then the back of the hand. The pattern
// chosen last on the back of the hand is kept in WhichMehndi for the hand ornaments.
class HandMehndi : public MehndiStrip {
  public:
    HandMehndi();
    const char* className() const override { return "HandMehndi"; }

    static std::unique_ptr<engine::Scene> createScene();

    bool isPalm() const { return palm; }
    engine::Sprite* getHand() const { return hand; }

  protected:
    void buildScene() override;
    void patternApplied(int n) override;

  private:
    bool palm;
    engine::Sprite* hand = nullptr;
};
