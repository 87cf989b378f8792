#pragma once

#include <string>
#include <vector>

#include "app/ActivityFrame.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "scenes/common/PagedStrip.h"

// How a picker panel lies, which decides where its page arrows and item slots go.
enum class PanelShape {
    // "Bottom_Panel.png" anchored at its bottom centre, a mirror image continuing it downwards;
    // arrows at 50 and the layout's next-arrow x, 30 above the panel's middle height.
    Strip,
    // "EV_Side_Panel.png" standing upright: arrows turned -90 and +90 just above and below
    // it, slots 200 apart from the top.
    Upright,
    // "EV_Side_Panel.png" turned -90 to lie across the screen: arrows at 50 (flipped) and the
    // next-arrow x at the panel's height, slots 200 apart from the left, 30 above its middle.
    Lying,
};

// What the picker scenes differ in; each scene fills one for the window's orientation. The
// defaults are the single-page pickers': panel, arrows and tools in a layer of their own, three
// tools, items that take taps from half their size.
struct PickerLayout {
    const char* background = "";  // made with createSpriteBG at the design centre

    // The bottom panel (which may stand upright at the left edge).
    PanelShape bottomShape = PanelShape::Strip;
    engine::Vec2 bottomAt;       // the panel sprite, in its parent
    bool bottomInLayer = true;   // panel, arrows and tools live in a plain layer of their own
    engine::Vec2 bottomLayerAt;  // placed here
    int bottomLayerZ = 0;        // at this z in the scene
    bool singlePage = true;      // the arrows are parked out of view: never re-paged
    std::vector<engine::Vec2> toolSlots;  // one per tool on a page, in its parent
    engine::Vec2 toolAnchor{0.5f, 0.5f};
    int perPage = 3;
    float toolRestScale = 1.0f;

    // The side panel, in a container that slides from its hidden to its shown position.
    engine::Vec2 sideHidden;
    engine::Vec2 sideShown;
    PanelShape sideShape = PanelShape::Upright;
    engine::Vec2 sidePanelAt;
    bool sidePanelFlipped = true;
    float nextArrowX = 0;  // the next arrow's x on a strip or lying panel
    int probeLimit = 10;   // the highest item number looked for
    float itemGrowPeriod = 0.5f;
    bool readyFromHalf = true;  // an item takes taps from scale 0.5 on; otherwise only at 1.0

    // Tap feedback: a press pulse to this scale and back in 0.1 s each; 0 for TapEffect.
    float toolPulse = 0;
    float itemPulse = 0;

    int categories = 0;
};

// The two-panel item picker: tool icons (one per category) on the bottom panel, paged a few at
// a time, and a side panel that slides in on the first tool tap and shows the chosen
// category's item icons three to a page. Tapping an item applies it to the figure with a
// sparkle; once every category has been applied in this visit, the completion cue plays.
class ItemPicker : public ActivityFrame {
  public:
    static constexpr int kItemsPerPage = 3;

    void CreateBottomPanel();
    void CreateSidePanel();
    // Shows the bottom page given by the bottom page number.
    void BPNextPreviousManage();
    // Brings the side panel in if it is hidden and shows the current category's item page.
    void BottomPanelTouchManage();
    // Applies the chosen item of the current category, sparkles and checks completion.
    void ChangeCharacterItem();
    // Restores carried choices from the globals; nothing by default.
    virtual void InitMaintain() {}

    const std::vector<engine::Sprite*>& getToolIcons() const { return toolIcons; }
    const std::vector<engine::Sprite*>& getItemIcons(int category) const;
    engine::Sprite* getBottomPanel() const { return bottomPanel; }
    engine::Sprite* getBottomNext() const { return bottomNext; }
    engine::Sprite* getBottomPrevious() const { return bottomPrevious; }
    engine::Layer* getSideContainer() const { return sideContainer; }
    engine::Sprite* getSidePanel() const { return sidePanel; }
    engine::Sprite* getSideNext() const { return sideNext; }
    engine::Sprite* getSidePrevious() const { return sidePrevious; }
    int getCurrentCategory() const { return currentCategory; }
    int getBottomPage() const { return bottomPage; }
    int getItemPage() const { return itemPage; }
    int getChosenItem() const { return chosenItem; }
    bool isApplied(int category) const;
    bool isComplete() const { return completed; }
    bool isSideShown() const;

  protected:
    explicit ItemPicker(const FrameSettings& frame = FrameSettings{}) : ActivityFrame(frame) {}

    // The scene's parameters, read once when the scene is built.
    virtual PickerLayout pickerLayout() const = 0;
    // Builds the figure.
    virtual void CreateCharacter() = 0;
    virtual std::string toolPicture(int category) const = 0;
    virtual std::string itemPicture(int category, int item) const = 0;
    // The scene's own change for `item` of `category`; returns the changed sprite, where the
    // sparkle bursts.
    virtual engine::Sprite* changeItem(int category, int item) = 0;

    // The place of `node` in this layer's coordinates.
    engine::Vec2 inLayer(const engine::Node* node) const;

  private:
    void buildScene() final;
    void resetCounters() final;
    void sceneTouchBegan(engine::Touch* touch) final;

    // The bottom panel's rules; the first that matches acts.
    void bottomPanelTouch();
    void sidePanelTouch();
    // Whether the touch point lies in the node's box (in its parent's space).
    bool hits(const engine::Node* node) const;
    // An arrow reacts only when lit and not pulsing.
    bool arrowTakes(const engine::Sprite* arrow) const;
    bool itemReady(const engine::Sprite* icon) const;
    void feedback(engine::Sprite* icon, float pulse);
    void placeArrows(PanelShape shape, const engine::Sprite* panel, engine::Sprite* previous,
                     engine::Sprite* next) const;

    PickerLayout layout_;
    engine::Node* bottomParent = nullptr;  // the scene, or the bottom panel's own layer
    engine::Sprite* bottomPanel = nullptr;
    engine::Sprite* bottomNext = nullptr;
    engine::Sprite* bottomPrevious = nullptr;
    std::vector<engine::Sprite*> toolIcons;
    engine::Layer* sideContainer = nullptr;
    engine::Sprite* sidePanel = nullptr;
    engine::Sprite* sideNext = nullptr;
    engine::Sprite* sidePrevious = nullptr;
    std::vector<std::vector<engine::Sprite*>> itemIcons;  // per category; index = item - 1
    std::vector<bool> applied;

    int currentCategory = 0;
    int bottomPage = 0;
    int firstTool = 0;
    int endTool = 0;
    int itemPage = 0;
    int firstItem = 0;
    int endItem = 0;
    int chosenItem = 0;
    bool completed = false;
};
