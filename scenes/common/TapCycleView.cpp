/*
 * Lets each tool step through its category's designs, one per tap, and shows the result on the
 * figure. A tool's tag holds its current design number; sceneTouchBegan advances it, then
 * ChangeCharacterItem reads it to pick the picture.
 */
#include "scenes/common/TapCycleView.h"

#include <algorithm>

#include "app/SceneHelpers.h"
#include "engine/actions/Actions.h"

using namespace engine;

namespace {

constexpr double kPulseHalf = 0.1;
constexpr float kPulseScale = 0.8f;

}  // namespace

TapCycleView::TapCycleView(const CycleSettings& settings, std::span<const CycleCategory> categories)
    : ActivityFrame(settings.frame),
      settings_(settings),
      categories_(categories),
      applied_(categories.size(), false) {}

std::string TapCycleView::designPicture(int c, int design) const {
    const CycleCategory& category = categories_[static_cast<std::size_t>(c)];
    // A file number of 0 means the name is built from the design number alone.
    return category.fileNumber != 0 ? numberedName(category.picture, category.fileNumber, design)
                                    : numberedName(category.picture, design);
}

void TapCycleView::resetCounters() {
    currentCategory = 0;
}

Sprite* TapCycleView::createMirroredPanel(Node* parent, Vec2 at) {
    Sprite* panel = createSprite(parent, "Bottom_Panel.png", at, 0, 1, 1);
    panel->setAnchorPoint({0.5f, 0});
    Sprite* mirror =
        createSprite(panel, "Bottom_Panel.png", {panel->getContentSize().width / 2, 0}, 1, 1, -1);
    mirror->setAnchorPoint({0.5f, 0});
    return panel;
}

void TapCycleView::addTool(Sprite* tool) {
    // Tag 0 means no design yet, so the first tap selects design 1.
    tool->setTag(0);
    tools.push_back(tool);
}

void TapCycleView::sceneTouchBegan(Touch*) {
    // The loop goes on after a hit, so overlapping tools each react to one touch.
    for (int c = 0; c < categoryCount(); ++c) {
        Sprite* tool = getTool(c);
        if (!touchHits(tool) || !pagedStrip::isLive(tool)) {
            continue;
        }
        if (!settings_.tapsDuringPulse && tool->getNumberOfRunningActions() != 0) {
            continue;
        }
        TapItem();
        currentCategory = c;
        toolTapped(c);
        tool->runAction(Sequence::create(ScaleTo::create(kPulseHalf, kPulseScale),
                                         ScaleTo::create(kPulseHalf, 1.0f)));
        const int design = tool->getTag() + 1;
        // Wraps to 1, not 0: with 4 designs the tag runs 1, 2, 3, 4, 1. It must be set before
        // ChangeCharacterItem.
        tool->setTag(design > categories_[static_cast<std::size_t>(c)].designs ? 1 : design);
        ChangeCharacterItem();
    }
}

void TapCycleView::ChangeCharacterItem() {
    const int c = currentCategory;
    applied_[static_cast<std::size_t>(c)] = true;
    Sprite* item = getItem(c);
    item->setVisible(true);
    item->setOpacity(255);
    item->setPicture(designPicture(c, getTool(c)->getTag()));
    // The sparkle belongs to this layer, so the item's place is converted through world space.
    const Vec2 world = item->getParent()->convertToWorldSpace(item->getPosition());
    setParticle(this, convertToNodeSpace(world), false);
    // The cue waits until every category has been tapped once, and complete_ stops it repeating.
    if (!complete_ && std::all_of(applied_.begin(), applied_.end(), [](bool a) { return a; })) {
        complete_ = true;
        playCompletionCue();
    }
}
