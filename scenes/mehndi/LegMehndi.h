#pragma once

#include <memory>

#include "engine/scene/Scene.h"
#include "scenes/mehndi/MehndiStrip.h"

// Level 12, leg mehndi: a pattern for the bride's foot, from the same strip as the hand's.
class LegMehndi : public MehndiStrip {
  public:
    LegMehndi();
    const char* className() const override { return "LegMehndi"; }

    static std::unique_ptr<engine::Scene> createScene();

    engine::Sprite* getLeg() const { return leg; }
    engine::Sprite* getNails() const { return nails; }

  protected:
    void buildScene() override;

  private:
    engine::Sprite* leg = nullptr;
    engine::Sprite* nails = nullptr;
};
