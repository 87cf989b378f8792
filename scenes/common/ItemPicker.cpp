/*
 * Builds a two-panel item picker and turns each touch into a page change, a category choice or a
 * change to the figure. A scene supplies a PickerLayout and its own pictures; buildScene reads
 * them once and creates the bottom tools and, out of view, the icons of each category. A tool tap
 * sets currentCategory and slides the side panel in; an item tap sets chosenItem and goes through
 * ChangeCharacterItem to the scene's changeItem. Page numbers and the index ranges derived from
 * them are members shared by the touch code and the paging code, so a page number must change
 * before its paging method is called.
 */
#include "scenes/common/ItemPicker.h"

#include <algorithm>

#include "app/SceneHelpers.h"
#include "engine/actions/Actions.h"
#include "engine/platform/Files.h"

using namespace engine;

namespace {

constexpr const char* kArrow = "Bottom_Panel_Next.png";
constexpr const char* kSidePanel = "EV_Side_Panel.png";
constexpr const char* kStripPanel = "Bottom_Panel.png";
constexpr float kSlotSpacing = 200;
constexpr float kUprightArrowGap = 10;
constexpr float kStripArrowRise = 30;
constexpr float kLyingSlotRise = 30;
constexpr float kEdgeArrowX = 50;
// Arrows of a panel that is never paged are parked this far to its right.
constexpr float kParkedArrowShift = 10000;

constexpr double kSlideSeconds = 0.5;
// Longer than the 0.5 slide, so the hold on touches outlasts the panel's movement.
constexpr float kSlidePause = 2.0f;
constexpr double kToolGrowSeconds = 0.2;
constexpr float kToolGrowPeriod = 0.2f;
constexpr double kItemGrowSeconds = 0.8;
// One half of a pulse: the icon shrinks or grows for this long and takes as long again to return.
constexpr double kPulseSeconds = 0.1;

// The last page of `count` icons shown `perPage` at a time (0 when there are none).
int lastPage(int count, int perPage) {
    // Rounds up to whole pages and then counts from 0: 7 icons at 3 a page give (7 + 2) / 3 - 1 =
    // 2, and 6 give 1. Without the test for 0 an empty list would give -1, which page 0 never
    // equals, and the next arrow would stay lit.
    return count == 0 ? 0 : (count + perPage - 1) / perPage - 1;
}

}  // namespace

const std::vector<Sprite*>& ItemPicker::getItemIcons(int category) const {
    return itemIcons.at(static_cast<std::size_t>(category));
}

bool ItemPicker::isApplied(int category) const {
    return applied.at(static_cast<std::size_t>(category));
}

bool ItemPicker::isSideShown() const {
    // The comparison is exact, so this stays false during the slide and turns true once the
    // container rests at its shown place.
    return sideContainer->getPosition() == layout_.sideShown;
}

Vec2 ItemPicker::inLayer(const Node* node) const {
    // A node's position is in its parent's space, so it goes through world space to reach this
    // layer's; the items' container may be displaced from the scene.
    return convertToNodeSpace(node->getParent()->convertToWorldSpace(node->getPosition()));
}

void ItemPicker::buildScene() {
    // The layout comes first because everything below reads it, and the per-category lists need
    // their size before CreateSidePanel fills them by index.
    layout_ = pickerLayout();
    const auto categories = static_cast<std::size_t>(layout_.categories);
    itemIcons.assign(categories, {});
    applied.assign(categories, false);
    createSpriteBG(this, layout_.background, byOrientation(Vec2(512, 384), Vec2(384, 512)), 0, 1,
                   1);
    CreateCharacter();
    CreateBottomPanel();
    CreateSidePanel();
}

void ItemPicker::resetCounters() {
    currentCategory = 0;
    InitMaintain();
}

void ItemPicker::placeArrows(PanelShape shape, const Sprite* panel, Sprite* previous,
                             Sprite* next) const {
    const Vec2 at = panel->getPosition();
    const Size size = panel->getContentSize();
    switch (shape) {
        case PanelShape::Upright: {
            const float half = size.height / 2;
            previous->setPosition({at.x, at.y + half + kUprightArrowGap});
            previous->setRotation(-90);
            next->setPosition({at.x, at.y - half - kUprightArrowGap});
            next->setRotation(90);
            break;
        }
        case PanelShape::Strip: {
            // The strip is anchored at its bottom edge, so half its height added to its position
            // gives the middle.
            const float y = at.y + size.height / 2 + kStripArrowRise;
            previous->setPosition({kEdgeArrowX, y});
            previous->setFlippedX(true);
            next->setPosition({layout_.nextArrowX, y});
            break;
        }
        case PanelShape::Lying:
            previous->setPosition({kEdgeArrowX, at.y});
            previous->setFlippedX(true);
            next->setPosition({layout_.nextArrowX, at.y});
            break;
    }
}

void ItemPicker::CreateBottomPanel() {
    // The panel, arrows and tools all hang from bottomParent, so the layout's positions are read
    // in the scene's space or in the separate layer's, depending on bottomInLayer.
    bottomParent = this;
    if (layout_.bottomInLayer) {
        Layer* layer = addChild(Layer::create(), layout_.bottomLayerZ);
        layer->setPosition(layout_.bottomLayerAt);
        bottomParent = layer;
    }
    const bool strip = layout_.bottomShape == PanelShape::Strip;
    bottomPanel =
        createSprite(bottomParent, strip ? kStripPanel : kSidePanel, layout_.bottomAt, 0, 1, 1);
    if (strip) {
        bottomPanel->setAnchorPoint({0.5f, 0});
        // The mirror is a child placed on the panel's bottom edge; its y scale of -1 makes it
        // extend downwards from there.
        Sprite* mirror = createSprite(bottomPanel, kStripPanel,
                                      {bottomPanel->getContentSize().width / 2, 0}, 1, 1, -1);
        mirror->setAnchorPoint({0.5f, 0});
    }
    bottomPrevious = createSprite(bottomParent, kArrow, layout_.bottomAt, 0, 1, 1);
    bottomNext = createSprite(bottomParent, kArrow, layout_.bottomAt, 0, 1, 1);
    if (layout_.singlePage) {
        const Vec2 parked = layout_.bottomAt + Vec2(kParkedArrowShift, 0);
        bottomPrevious->setPosition(parked);
        bottomNext->setPosition(parked);
    } else {
        placeArrows(layout_.bottomShape, bottomPanel, bottomPrevious, bottomNext);
    }
    bottomPrevious->setOpacity(kDimmedOpacity);

    const int perPage = layout_.perPage;
    for (int c = 0; c < layout_.categories; ++c) {
        // Tools on different pages share slots: with 3 to a page, tool index 4 takes slot 1, the
        // same as index 1. toolSlots needs an entry for each slot used, or at() throws.
        const Vec2 slot = layout_.toolSlots.at(static_cast<std::size_t>(c % perPage));
        Sprite* icon = createSprite(bottomParent, toolPicture(c), slot, 0, layout_.toolRestScale,
                                    layout_.toolRestScale);
        icon->setAnchorPoint(layout_.toolAnchor);
        // Tools past the first page start at scale 0, which hides them and also fails the size
        // test in bottomPanelTouch.
        if (c >= perPage) {
            icon->setScale(0);
        }
        // Icons are added in category order, so an index in toolIcons is also the category number.
        toolIcons.push_back(icon);
    }
}

void ItemPicker::CreateSidePanel() {
    sideContainer = addChild(Layer::create(), 0);
    sideContainer->setPosition(layout_.sideHidden);

    sidePanel = createSprite(sideContainer, kSidePanel, layout_.sidePanelAt, 0, 1, 1);
    sidePanel->setFlippedX(layout_.sidePanelFlipped);
    if (layout_.sideShape == PanelShape::Lying) {
        sidePanel->setRotation(-90);
    }
    sidePrevious = createSprite(sideContainer, kArrow, layout_.sidePanelAt, 0, 1, 1);
    sideNext = createSprite(sideContainer, kArrow, layout_.sidePanelAt, 0, 1, 1);
    placeArrows(layout_.sideShape, sidePanel, sidePrevious, sideNext);
    sidePrevious->setOpacity(kDimmedOpacity);

    const Vec2 at = layout_.sidePanelAt;
    const bool lying = layout_.sideShape == PanelShape::Lying;
    for (int c = 0; c < layout_.categories; ++c) {
        auto& icons = itemIcons[static_cast<std::size_t>(c)];
        // Items are numbered from 1 without gaps: the first missing picture ends the category.
        for (int n = 1; n <= layout_.probeLimit; ++n) {
            const std::string name = itemPicture(c, n);
            if (!files().isFileExist(name)) {
                break;
            }
            // The slot repeats every three items: item 5 gives (5 - 1) % 3 = 1, the middle slot,
            // while items 1 and 4 share slot 0, which is 200 above the centre when upright or 200
            // to the left when lying.
            const auto slot = static_cast<float>((n - 1) % kItemsPerPage);
            const Vec2 slotAt =
                lying ? Vec2(at.x - kSlotSpacing + kSlotSpacing * slot, at.y + kLyingSlotRise)
                      : Vec2(at.x, at.y + kSlotSpacing - kSlotSpacing * slot);
            Sprite* icon = createSprite(sideContainer, name, slotAt, 0, 1, 1);
            // Every item starts hidden; BottomPanelTouchManage grows the ones on the current page.
            icon->setScale(0);
            icons.push_back(icon);
        }
    }
}

void ItemPicker::BPNextPreviousManage() {
    const int count = static_cast<int>(toolIcons.size());
    pagedStrip::dimArrows(bottomPrevious, bottomNext, bottomPage, 0,
                          lastPage(count, layout_.perPage));
    // The range must be set before showPage, whose test reads these members. With 7 tools, 3 to a
    // page and page 2, it runs from 6 up to but not including min(7, 9) = 7.
    firstTool = bottomPage * layout_.perPage;
    endTool = std::min(count, firstTool + layout_.perPage);
    pagedStrip::showPage(
        toolIcons,
        [this](std::size_t i) {
            return static_cast<int>(i) >= firstTool && static_cast<int>(i) < endTool;
        },
        [this] {
            return EaseElasticIn::create(ScaleTo::create(kToolGrowSeconds, layout_.toolRestScale),
                                         kToolGrowPeriod);
        });
}

void ItemPicker::BottomPanelTouchManage() {
    // Later taps on tools or side arrows find the panel in place and only refresh the items.
    if (!isSideShown()) {
        HoldTouchOFF(kSlidePause);
        sideContainer->runAction(Sequence::create(
            Delay::create(0), Spawn::create(MoveTo::create(kSlideSeconds, layout_.sideShown),
                                            Call::create([] { playSound("panel_come.mp3"); }))));
    }
    const auto& icons = itemIcons[static_cast<std::size_t>(currentCategory)];
    const int count = static_cast<int>(icons.size());
    // An empty category has last page 0, so on page 0 both arrows are dimmed.
    pagedStrip::dimArrows(sidePrevious, sideNext, itemPage, 0, lastPage(count, kItemsPerPage));
    firstItem = itemPage * kItemsPerPage;
    endItem = std::min(count, firstItem + kItemsPerPage);
    // Only the current category's page shows; every other category's items hide.
    for (std::size_t c = 0; c < itemIcons.size(); ++c) {
        const bool current = static_cast<int>(c) == currentCategory;
        pagedStrip::showPage(
            itemIcons[c],
            [this, current](std::size_t i) {
                return current && static_cast<int>(i) >= firstItem && static_cast<int>(i) < endItem;
            },
            [this] {
                return EaseElasticOut::create(ScaleTo::create(kItemGrowSeconds, 1.0f),
                                              layout_.itemGrowPeriod);
            });
    }
}

void ItemPicker::ChangeCharacterItem() {
    // The category counts as applied even when changeItem returns null; a null result only skips
    // the sparkle.
    applied[static_cast<std::size_t>(currentCategory)] = true;
    if (Sprite* changed = changeItem(currentCategory, chosenItem)) {
        setParticle(this, inLayer(changed), false);
    }
    // The completed flag keeps the cue to a single play, although items can still be changed
    // afterwards.
    if (!completed && std::all_of(applied.begin(), applied.end(), [](bool a) { return a; })) {
        completed = true;
        playCompletionCue();
    }
}

bool ItemPicker::hits(const Node* node) const {
    return touchHits(node);
}

bool ItemPicker::arrowTakes(const Sprite* arrow) const {
    // Dimmed arrows fail isLive, which is how dimArrows stops a page number from passing either
    // end. Refusing an arrow with a running action keeps quick taps from turning several pages.
    return hits(arrow) && pagedStrip::isLive(arrow) && arrow->getNumberOfRunningActions() == 0;
}

bool ItemPicker::itemReady(const Sprite* icon) const {
    const float scale = icon->getScaleX();
    // Hidden icons at scale 0 fail both tests. The strict form relies on growth and pulse both
    // ending at exactly 1.0.
    return layout_.readyFromHalf ? scale >= 0.5f : scale == 1.0f;
}

void ItemPicker::feedback(Sprite* icon, float pulse) {
    // Here 0 is a marker for the standard tap effect, not a scale to shrink to.
    if (pulse == 0) {
        TapEffect(icon);
        return;
    }
    icon->runAction(Sequence::create(ScaleTo::create(kPulseSeconds, pulse),
                                     ScaleTo::create(kPulseSeconds, 1.0f)));
}

void ItemPicker::sceneTouchBegan(Touch*) {
    bottomPanelTouch();
    // Checked after the bottom panel has reacted. The tap that starts the slide finds the panel
    // still on its way, so it cannot also choose an item.
    if (isSideShown()) {
        sidePanelTouch();
    }
}

void ItemPicker::bottomPanelTouch() {
    if (arrowTakes(bottomNext)) {
        TapButton();
        TapEffect(bottomNext);
        ++bottomPage;
        BPNextPreviousManage();
        return;
    }
    if (arrowTakes(bottomPrevious)) {
        TapButton();
        TapEffect(bottomPrevious);
        --bottomPage;
        BPNextPreviousManage();
        return;
    }
    for (std::size_t i = 0; i < toolIcons.size(); ++i) {
        Sprite* icon = toolIcons[i];
        // Off-page tools have scale 0 and are skipped. The resting scale in the layout must
        // therefore be above 0.5 for tools to react at all.
        if (hits(icon) && icon->getNumberOfRunningActions() == 0 && icon->getScaleX() > 0.5f) {
            TapItem();
            currentCategory = static_cast<int>(i);
            feedback(icon, layout_.toolPulse);
            // Back to the first page before the refresh, since the new category may have fewer
            // pages: page 2 would show nothing for a category of 4 items.
            itemPage = 0;
            BottomPanelTouchManage();
            return;
        }
    }
}

void ItemPicker::sidePanelTouch() {
    if (arrowTakes(sideNext)) {
        TapButton();
        TapEffect(sideNext);
        ++itemPage;
        BottomPanelTouchManage();
        return;
    }
    if (arrowTakes(sidePrevious)) {
        TapButton();
        TapEffect(sidePrevious);
        --itemPage;
        BottomPanelTouchManage();
        return;
    }
    const auto& icons = itemIcons[static_cast<std::size_t>(currentCategory)];
    for (std::size_t i = 0; i < icons.size(); ++i) {
        Sprite* icon = icons[i];
        if (hits(icon) && icon->getNumberOfRunningActions() == 0 && itemReady(icon)) {
            TapItem();
            // Items are numbered from 1, as in the picture names, so index 0 is item 1.
            chosenItem = static_cast<int>(i) + 1;
            feedback(icon, layout_.itemPulse);
            ChangeCharacterItem();
            return;
        }
    }
}
