#pragma once

#include <vector>

#include "app/ActivityFrame.h"
#include "engine/core/Color.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "scenes/common/PagedStrip.h"

// What a mehndi scene's pattern pictures and thumbnail strip look like.
struct MehndiLook {
    const char* thumbnail;     // with the pattern number
    const char* blackPattern;  // fresh paste, with the pattern number
    const char* redPattern;    // dried colour, with the pattern number
    float arrowRise;           // the page arrows' height above the strip's top
    int thumbnailZ;            // in the panel layer
    float bounceScale;         // the chosen thumbnail dips to this and back
    // The black pattern's tag once a pattern is on: the pattern's number, or 1.
    bool tagHoldsPattern;
};

// The mehndi scenes: a bare body part, ten patterns offered on a paged strip of thumbnails at
// the bottom (three a page, the tenth alone on page 4), and the chosen pattern shown fresh and
// dark, drying to red over 2 s. The first pattern of a visit completes the level.
class MehndiStrip : public ActivityFrame {
  public:
    static constexpr int kPatternCount = 10;
    static constexpr int kPageSize = 3;
    static constexpr int kPageCount = 4;
    static constexpr engine::Color3B kChosenTint{255, 100, 255};
    static constexpr engine::Color3B kPlainTint{255, 255, 255};
    static constexpr double kDryingSeconds = 2.0;

    // Builds the thumbnail strip with its page arrows.
    void CreateSidePanel();

    engine::Sprite* getBackground() const { return background; }
    engine::Sprite* getBlackPattern() const { return blackPattern; }
    engine::Sprite* getRedPattern() const { return redPattern; }
    engine::Sprite* getBlackTop() const { return blackTop; }
    engine::Sprite* getRedTop() const { return redTop; }
    engine::Layer* getPanelLayer() const { return panelLayer; }
    engine::Sprite* getPanelSprite() const { return panelSprite; }
    engine::Sprite* getNextArrow() const { return nextArrow; }
    engine::Sprite* getPreviousArrow() const { return previousArrow; }
    // In pattern order; each thumbnail's tag is its pattern number.
    const std::vector<engine::Sprite*>& getThumbnails() const { return thumbnails; }
    // The page shown, 1 to 4 (kept in the panel sprite's tag).
    int getPage() const { return panelSprite->getTag(); }
    // Where a later pattern's sparkle goes.
    engine::Vec2 getSparklePoint() const { return sparklePoint; }

  protected:
    MehndiStrip(const FrameSettings& settings, const MehndiLook& look)
        : ActivityFrame(settings), look_(look) {}

    // The four pattern sprites, bare (opacity 0), the black and red pattern at `pattern`, the
    // finger-tip overlays at `top`.
    void createPatterns(engine::Vec2 pattern, const char* firstBlack, const char* firstRed,
                        engine::Vec2 top, const char* blackTopPicture, const char* redTopPicture);
    // A point the layout gives once, at its portrait place beside the body part: in landscape
    // it keeps the same offset from the body, which stands elsewhere there.
    static engine::Vec2 besideBody(engine::Vec2 portraitPoint, engine::Vec2 portraitBody,
                                   engine::Vec2 landscapeBody);

    // Called when pattern `n` goes on, before it starts drying.
    virtual void patternApplied(int n) { (void)n; }

    void sceneTouchBegan(engine::Touch* touch) override;
    void sceneTouchEnded(engine::Touch* touch) override;

    engine::Sprite* background = nullptr;
    engine::Sprite* blackPattern = nullptr;
    engine::Sprite* redPattern = nullptr;
    engine::Sprite* blackTop = nullptr;
    engine::Sprite* redTop = nullptr;
    engine::Vec2 sparklePoint;

  private:
    // Moves one page on (+1) or back (-1) and shows it.
    void turnPage(int step);
    void showPage(int page);
    void applyPattern(engine::Sprite* thumbnail);

    MehndiLook look_;
    engine::Layer* panelLayer = nullptr;
    engine::Sprite* panelSprite = nullptr;
    engine::Sprite* nextArrow = nullptr;
    engine::Sprite* previousArrow = nullptr;
    std::vector<engine::Sprite*> thumbnails;
};
