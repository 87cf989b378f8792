#pragma once

#include <memory>

#include "engine/scene/Scene.h"
#include "scenes/common/TapCycleView.h"

// Level 10: ornaments on the back of the bride's hand, over the mehndi chosen in level 9. Three
// tools; category 2 repaints the nails.
class HandOrnamentView : public TapCycleView {
  public:
    HandOrnamentView();
    const char* className() const override { return "HandOrnamentView"; }

    static std::unique_ptr<engine::Scene> createScene();

    // The hand layer: the hand, the mehndi of WhichMehndi and the three ornament sprites.
    void CreateHand();
    // The bottom panel with its three tools.
    void CreateBottomPanel();

    engine::Layer* getHandLayer() const { return handLayer; }
    engine::Sprite* getHand() const { return hand; }
    engine::Sprite* getPanel() const { return panel; }

  protected:
    void buildScene() override;

  private:
    engine::Layer* handLayer = nullptr;
    engine::Sprite* hand = nullptr;
    engine::Sprite* panel = nullptr;
};
