#pragma once

#include <memory>

#include "engine/scene/Scene.h"
#include "scenes/spa/SpaScene.h"

// Level 5: the spa treatment of the bride's face. Next is shown from the start.
class SpaView : public SpaScene {
  public:
    SpaView();
    const char* className() const override { return "SpaView"; }

    static std::unique_ptr<engine::Scene> createScene();
};
