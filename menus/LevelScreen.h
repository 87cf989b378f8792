#pragma once

#include <memory>
#include <vector>

#include "app/ScreenLayer.h"
#include "engine/scene/Sprite.h"

// The level selection: one large thumbnail per level, a page at a time, with arrows that slide
// the row and a Home button back to the title screen. The thumbnail in the middle starts its
// level.
class LevelScreen : public ScreenLayer {
  public:
    static constexpr int kLevelCount = 19;

    LevelScreen() : ScreenLayer(TouchSwitch::Dispatcher) {}
    const char* className() const override { return "LevelScreen"; }

    static std::unique_ptr<engine::Scene> createScene();

    // Sets the arrows' look for the current page and slides the thumbnails to it.
    void NextPreviousMethod();
    // Opens the chosen level (whichLevel) through the loading screen, without an ad.
    void LevelRedirect();

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;

    int getPage() const { return page; }
    // Home's opacity is the busy mark: anything but 255 and touches are ignored.
    bool isBusy() const { return homeButton->getOpacity() != 255; }

    engine::Sprite* getHomeButton() const { return homeButton; }
    engine::Sprite* getNextArrow() const { return nextArrow; }
    engine::Sprite* getPreviousArrow() const { return previousArrow; }
    const std::vector<engine::Sprite*>& getThumbnails() const { return thumbnails; }

  protected:
    bool init() override;

  private:
    // Where thumbnail `index` (0-based) sits when `middle` is the page.
    static engine::Vec2 thumbnailPosition(int index, int middle);
    // Home's opacity drops to the busy mark and comes back over 0.5 s.
    void holdBusy();
    // An arrow tap: busy in any case, the page moves by `step` only if the arrow is not dimmed.
    void turnPage(engine::Sprite* arrow, int step);

    std::vector<engine::Sprite*> thumbnails;
    engine::Sprite* nextArrow = nullptr;
    engine::Sprite* previousArrow = nullptr;
    engine::Sprite* homeButton = nullptr;
    int page = 0;
};
