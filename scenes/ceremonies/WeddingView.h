#pragma once

#include <array>
#include <memory>

#include "app/ActivityFrame.h"
#include "engine/scene/RenderTarget.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

// Level 19, the wedding: the bride and the groom beside the havan. The bottom panel offers six
// ceremony items one at a time, in order: item 1 is dragged to two marks, items 2 and 5 to one
// mark each, items 3 and 6 play a full-screen moment, and item 4 opens a close-up of the bride
// whose cover is rubbed away to show the tika. After item 6 the completion cue plays.
class WeddingView : public ActivityFrame {
  public:
    static constexpr int kItems = 6;
    static constexpr int kCheckpoints = 9;
    // Tag of a rubbed checkpoint, and of item 1's tool once it has been placed at mark A.
    static constexpr int kDone = 10;
    // The selection while no item is held.
    static constexpr int kNone = -1;

    WeddingView();
    const char* className() const override { return "WeddingView"; }

    static std::unique_ptr<engine::Scene> createScene();

    // Builds the bottom panel with the six items, all off screen to the right.
    void createBottomPanel();
    // Slides item n (1 to 6) into the panel, the items before it out to the left and those after
    // it out to the right; 7 sends all of them away.
    void setPanelItem(int n);

    engine::Sprite* getBackground() const { return background; }
    engine::Sprite* getBride() const { return bride; }
    engine::Sprite* getGroom() const { return groom; }
    engine::Sprite* getFire() const { return fire; }
    // Item 1's two marks.
    engine::Sprite* getMarkA() const { return markA; }
    engine::Sprite* getMarkB() const { return markB; }
    // The mark of item 2, 4 (the tika on the bride) or 5.
    engine::Sprite* getMark(int item) const;
    // The full-screen moment of item 3 or 6.
    engine::Sprite* getMoment(int item) const { return item == 3 ? moment3 : moment6; }
    engine::Layer* getPopup() const { return popup; }
    engine::RenderTarget* getCover() const { return cover; }
    engine::Sprite* getTika() const { return tika; }
    const std::array<engine::Sprite*, kCheckpoints>& getCheckpoints() const { return checkpoints; }
    int rubbedCheckpoints() const;
    engine::Sprite* getPanel() const { return panel; }
    // Item k's (1 to 6) plate and tool.
    engine::Sprite* getPlate(int k) const { return plates[static_cast<std::size_t>(k - 1)]; }
    engine::Sprite* getTool(int k) const { return tools[static_cast<std::size_t>(k - 1)]; }
    engine::Sprite* getCarried() const { return carried; }
    // The held item, 0 to 5, or kNone.
    int getSelected() const { return selected; }
    bool isPopupOpen() const;
    bool isMomentShowing() const;
    // Frames of the still picture before each blink of the bride and of the groom.
    int getBrideStillFrames() const { return brideStill; }
    int getGroomStillFrames() const { return groomStill; }

  protected:
    void buildScene() override;
    void resetCounters() override;

    bool sceneClaimsTouch() const override;
    void sceneTouchBegan(engine::Touch* touch) override;
    void sceneTouchMoved(engine::Touch* touch) override;
    void sceneTouchEnded(engine::Touch* touch) override;

  private:
    void buildCouple();
    void buildHavan();
    void buildPopup();
    // Starts item 3's or item 6's moment.
    void playMoment(int item);
    // Places the carried item when it covers its target.
    void dropOnMark();
    void placeAt(engine::Sprite* mark);
    // Erases the cover along the stroke from `prev` to `cur` (popup coordinates).
    void eraseCover(engine::Vec2 prev, engine::Vec2 cur);
    void rub(engine::Vec2 point);
    void parkCarried();

    engine::Sprite* background = nullptr;
    engine::Sprite* bride = nullptr;
    engine::Sprite* groom = nullptr;
    engine::Sprite* markA = nullptr;
    engine::Sprite* markB = nullptr;
    engine::Sprite* mark2 = nullptr;
    engine::Sprite* moment3 = nullptr;
    engine::Sprite* mark4 = nullptr;
    engine::Sprite* mark5 = nullptr;
    engine::Sprite* moment6 = nullptr;
    engine::Sprite* fire = nullptr;
    engine::Layer* popup = nullptr;
    engine::RenderTarget* cover = nullptr;
    engine::Sprite* tika = nullptr;
    std::array<engine::Sprite*, kCheckpoints> checkpoints{};
    engine::Sprite* panel = nullptr;
    std::array<engine::Sprite*, kItems> plates{};
    std::array<engine::Sprite*, kItems> tools{};
    engine::Sprite* carried = nullptr;
    int selected = kNone;
    int brideStill = 0;
    int groomStill = 0;
};
