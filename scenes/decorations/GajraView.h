#pragma once

#include <memory>

#include "engine/scene/Scene.h"
#include "scenes/common/TapCycleView.h"

// Level 16: two gajra garlands in the bride's hair over a dimmed background, one tool each.
class GajraView : public TapCycleView {
  public:
    GajraView();
    const char* className() const override { return "GajraView"; }

    static std::unique_ptr<engine::Scene> createScene();

    // The character layer: the bride, the two garlands and the overlay between them.
    void CreateChar();

    engine::Sprite* getBackground() const { return background; }
    engine::Layer* getCharLayer() const { return charLayer; }
    engine::Sprite* getBride() const { return bride; }
    engine::Sprite* getPanel() const { return panel; }

  protected:
    void buildScene() override;

  private:
    engine::Sprite* background = nullptr;
    engine::Layer* charLayer = nullptr;
    engine::Sprite* bride = nullptr;
    engine::Sprite* panel = nullptr;
};
