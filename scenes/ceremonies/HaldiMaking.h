#pragma once

#include <array>
#include <memory>

#include "app/ActivityFrame.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

// Levels 6 and 7, the haldi paste: powder, water and then the mixer, strictly in that order,
// each dragged from the bottom panel onto the bowl. Once the paste has been stirred enough the
// scene fades straight into the haldi ceremony. Next is never shown.
class HaldiMaking : public ActivityFrame {
  public:
    static constexpr int kTools = 3;
    // Panel tool opacities: the tool to use now, not yet available or used, picked up.
    static constexpr int kToolReady = 255;
    static constexpr int kToolDimmed = 150;
    static constexpr int kToolPicked = 0;
    static constexpr int kNoTool = -1;
    // The paste's tag counts stir cycles from this value; it is ready at kPasteReadyTag.
    static constexpr int kPasteStartTag = 1;
    static constexpr int kPasteReadyTag = 6;
    static constexpr double kStirCycle = 0.6;
    // Where unused hand tools wait.
    static constexpr engine::Vec2 kParked{100000, 100000};

    HaldiMaking();
    const char* className() const override { return "HaldiMaking"; }

    static std::unique_ptr<engine::Scene> createScene();

    // k = 0, 1, 2: powder, water, mixer.
    engine::Sprite* getPanelTool(int k) const { return panelTools[static_cast<std::size_t>(k)]; }
    engine::Sprite* getHandTool(int k) const { return handTools[static_cast<std::size_t>(k)]; }
    engine::Sprite* getBowlBack() const { return bowlBack; }
    engine::Sprite* getBowlFront() const { return bowlFront; }
    engine::Sprite* getPaste() const { return paste; }
    // The pouring pose and stream of the powder (k = 0) and of the water (k = 1).
    engine::Sprite* getPourPose(int k) const { return poses[static_cast<std::size_t>(k)]; }
    engine::Sprite* getPourStream(int k) const { return streams[static_cast<std::size_t>(k)]; }
    engine::Sprite* getBottomPanel() const { return bottomPanel; }
    int getSelectedTool() const { return selectedTool; }
    // The rectangle in which the mixer's test point makes the paste wobble (layer coordinates).
    engine::Rect stirArea() const;

  protected:
    void buildScene() override;
    void resetCounters() override;

    void sceneTouchBegan(engine::Touch* touch) override;
    void sceneTouchMoved(engine::Touch* touch) override;
    void sceneTouchEnded(engine::Touch* touch) override;

  private:
    // Powder or water (k = 0, 1): pours once the hand tool's box covers the bowl's centre.
    void pourIfOverBowl(int k, engine::Sprite* hand);
    void moveMixer(engine::Sprite* hand);
    // End of one wobble of the paste.
    void stirStep();
    void pasteDone();

    engine::Sprite* bowlBack = nullptr;
    engine::Sprite* bowlFront = nullptr;
    engine::Sprite* paste = nullptr;
    std::array<engine::Sprite*, 2> poses{};
    std::array<engine::Sprite*, 2> streams{};
    engine::Sprite* bottomPanel = nullptr;
    std::array<engine::Sprite*, kTools> panelTools{};
    std::array<engine::Sprite*, kTools> handTools{};
    int selectedTool = kNoTool;
};
