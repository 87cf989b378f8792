#pragma once

#include <memory>

#include "engine/scene/Scene.h"
#include "scenes/spa/SpaScene.h"

// Level 4: the spa treatment of the groom's face. Next only grows with the completion cue.
class ManSpaView : public SpaScene {
  public:
    ManSpaView();
    const char* className() const override { return "ManSpaView"; }

    static std::unique_ptr<engine::Scene> createScene();
};
