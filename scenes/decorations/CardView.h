#pragma once

#include <memory>

#include "engine/scene/Scene.h"
#include "scenes/common/TapCycleView.h"

// Level 3, the invitation card: four decoration layers over the card, one tool for each.
class CardView : public TapCycleView {
  public:
    CardView();
    const char* className() const override { return "CardView"; }

    static std::unique_ptr<engine::Scene> createScene();

    // The card layer with its four hidden card sprites.
    void CreateCard();
    // The bottom panel with its four tools.
    void CreateBottomPanel();

    engine::Layer* getCardLayer() const { return cardLayer; }
    engine::Layer* getPanelLayer() const { return panelLayer; }
    engine::Sprite* getPanel() const { return panel; }

  protected:
    void buildScene() override;

  private:
    engine::Layer* cardLayer = nullptr;
    engine::Layer* panelLayer = nullptr;
    engine::Sprite* panel = nullptr;
};
