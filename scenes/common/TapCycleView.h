#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/ActivityFrame.h"
#include "engine/scene/Sprite.h"
#include "scenes/common/PagedStrip.h"

// One category of a tap-to-cycle scene: every tap on its tool puts the next of its designs on
// show, 1 to `designs` and then 1 again.
struct CycleCategory {
    int designs;
    // The design's picture: "%d" is the design number, after `fileNumber` when that is not 0.
    const char* picture;
    int fileNumber;
};

struct CycleSettings {
    FrameSettings frame;
    // Whether a tool still pulsing from its last tap takes the next one.
    bool tapsDuringPulse;
};

// The scenes that are a row of tools and, for each, one sprite cycling through designs. Each
// tool's tag holds the design number on show (0 before its first tap); a tool takes taps only
// at opacity 255. Once every category has been shown the completion cue plays, once.
class TapCycleView : public ActivityFrame {
  public:
    int categoryCount() const { return static_cast<int>(categories_.size()); }
    // Category c's tool icon, and the sprite that shows its design.
    engine::Sprite* getTool(int c) const { return tools[static_cast<std::size_t>(c)]; }
    engine::Sprite* getItem(int c) const { return items[static_cast<std::size_t>(c)]; }
    int getCurrentCategory() const { return currentCategory; }
    bool isApplied(int c) const { return applied_[static_cast<std::size_t>(c)]; }
    bool isComplete() const { return complete_; }
    // The picture of design `design` of category c.
    std::string designPicture(int c, int design) const;

    // Shows the current category's design, sparkles there, and completes the scene when it
    // was the last category missing.
    void ChangeCharacterItem();

  protected:
    TapCycleView(const CycleSettings& settings, std::span<const CycleCategory> categories);

    void resetCounters() override;
    void sceneTouchBegan(engine::Touch* touch) final;
    // After a tap has chosen category c, before its design changes.
    virtual void toolTapped(int c) { (void)c; }

    // The bottom panel picture anchored at its lower edge at `at`, with its mirror image
    // continuing it below that edge.
    static engine::Sprite* createMirroredPanel(engine::Node* parent, engine::Vec2 at);

    // Filled by the scene in category order; tools get tag 0 when added with addTool.
    void addTool(engine::Sprite* tool);
    void addItem(engine::Sprite* item) { items.push_back(item); }

    std::vector<engine::Sprite*> tools;
    std::vector<engine::Sprite*> items;
    int currentCategory = 0;

  private:
    CycleSettings settings_;
    std::span<const CycleCategory> categories_;
    std::vector<bool> applied_;
    bool complete_ = false;
};
