#pragma once

#include <array>
#include <memory>
#include <vector>

#include "app/ActivityFrame.h"
#include "scenes/common/PagedStrip.h"

// Level 1, the ring exchange: a ring for the bride's hand and one for the groom's, each picked
// from a side panel of five thumbnails shown a page of three at a time.
class EngegnmentView : public ActivityFrame {
  public:
    static constexpr int kRingCount = 5;
    static constexpr int kPageSize = 3;

    // One side panel: 0 is the bride's (left), 1 the groom's (right, mirrored).
    struct Panel {
        engine::Sprite* panel = nullptr;
        engine::Sprite* upArrow = nullptr;    // to page 1
        engine::Sprite* downArrow = nullptr;  // to page 2
        // In design order; each thumbnail's tag is its design number (1 to 5).
        std::vector<engine::Sprite*> thumbnails;
    };

    EngegnmentView();
    const char* className() const override { return "EngegnmentView"; }

    static std::unique_ptr<engine::Scene> createScene();

    // Builds the two side panels with their arrows and thumbnails.
    void CreateBottomPanel();

    const Panel& getPanel(int p) const { return panels[static_cast<std::size_t>(p)]; }
    // The ring shown on the bride's (0) or the groom's (1) hand; opacity 0 until chosen.
    engine::Sprite* getRing(int p) const { return rings[static_cast<std::size_t>(p)]; }

  protected:
    void buildScene() override;
    void sceneTouchBegan(engine::Touch* touch) override;

  private:
    // Applies the first of the panel's rules that the touch point meets.
    void panelTouch(int p);
    // Shows page 1 or 2 of a panel: its thumbnails grow from 0, the others vanish.
    void showPage(Panel& panel, int page);
    void chooseRing(int p, engine::Sprite* thumbnail);

    std::array<Panel, 2> panels;
    std::array<engine::Sprite*, 2> rings{};
};
