#pragma once

#include <memory>
#include <vector>

#include "app/ActivityFrame.h"
#include "engine/scene/RenderTarget.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

// The haldi ceremony (levels 6 and 7, opened by HaldiMaking): the player drags a haldi tool
// over the groom (whichLevel 6) or the bride (whichLevel 7). A cover showing the clean
// character is erased along the strokes so that the paste beneath shows through; once the tool
// has passed all 45 checkpoints the paste is shown whole, fades, and Next grows.
class HaldiView : public ActivityFrame {
  public:
    static constexpr int kCheckpoints = 45;
    // Tag of a passed checkpoint, and of the panel tool while the tool is held.
    static constexpr int kPassed = 10;
    static constexpr int kHeld = 10;

    HaldiView();
    const char* className() const override { return "HaldiView"; }

    static std::unique_ptr<engine::Scene> createScene();

    // Places the panel tool and the hand tool of the variant.
    void CreateBottomPanel();

    bool isBride() const { return bride; }
    engine::Sprite* getBackground() const { return background; }
    engine::Sprite* getCharacter() const { return character; }
    engine::Sprite* getBlink() const { return blink; }
    engine::Sprite* getPaste() const { return paste; }
    engine::RenderTarget* getCover() const { return cover; }
    engine::Sprite* getPanelTool() const { return panelTool; }
    engine::Sprite* getHandTool() const { return handTool; }
    const std::vector<engine::Sprite*>& getCheckpoints() const { return checkpoints; }
    int passedCheckpoints() const;

    // Where a stroke point is stamped, relative to the point; and the scale of the stamp.
    engine::Vec2 brushOffset() const;
    float brushScale() const;
    // The square in which checkpoints are caught while the finger is at `touch`.
    engine::Rect catchArea(engine::Vec2 touch) const;

  protected:
    void buildScene() override;

    void sceneTouchBegan(engine::Touch* touch) override;
    void sceneTouchMoved(engine::Touch* touch) override;
    void sceneTouchEnded(engine::Touch* touch) override;

  private:
    void placeHandTool();
    // Erases the cover along the stroke from `prev` to `cur` (layer coordinates).
    void drawStroke(engine::Vec2 prev, engine::Vec2 cur);
    void markCheckpoints();
    void completeIfDone(engine::Touch* touch);

    bool bride = false;
    engine::Sprite* background = nullptr;
    engine::Sprite* character = nullptr;
    engine::Sprite* blink = nullptr;
    engine::Sprite* paste = nullptr;
    engine::RenderTarget* cover = nullptr;
    engine::Sprite* panelTool = nullptr;
    engine::Sprite* handTool = nullptr;
    std::vector<engine::Sprite*> checkpoints;
};
