#pragma once

#include <memory>

#include "engine/scene/Scene.h"
#include "scenes/common/TapCycleView.h"

// Level 11: a chain and chura bangles on the bride's hand. The bangle tool is dimmed until the
// chain's first tap; Next appears once both are on.
class ChuraView : public TapCycleView {
  public:
    static constexpr int kChain = 0;
    static constexpr int kBangles = 1;

    ChuraView();
    const char* className() const override { return "ChuraView"; }

    static std::unique_ptr<engine::Scene> createScene();

    // The hand layer: the hand, its chura and the two overlays.
    void CreateHand();
    // The panel and the two tools.
    void CreateBottomPanel();

    engine::Layer* getHandLayer() const { return handLayer; }
    engine::Sprite* getHand() const { return hand; }

  protected:
    void buildScene() override;
    void toolTapped(int c) override;

  private:
    engine::Layer* handLayer = nullptr;
    engine::Sprite* hand = nullptr;
};
