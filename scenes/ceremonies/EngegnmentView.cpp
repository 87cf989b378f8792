/*
 * Lets the player choose a ring for each of two hands from two side panels. buildScene places the
 * hands with unseen rings and has CreateBottomPanel fill the panels; a touch then goes through
 * panelTouch, which turns a page with showPage or hands a thumbnail to chooseRing. No separate
 * state is kept, as the sprites carry it: the dimming of the arrows, the tint of the thumbnails
 * and the opacity of the rings are read back to decide what a tap may do.
 */
#include "scenes/ceremonies/EngegnmentView.h"

#include <cstdio>
#include <string>

#include "app/SceneHelpers.h"
#include "engine/actions/Actions.h"
#include "engine/platform/Files.h"

using namespace engine;

namespace {

// The two tints must differ in blue, because panelTouch takes a blue of 255 to mean not chosen.
constexpr Color3B kChosenTint{255, 255, 0};
constexpr Color3B kPlainTint{255, 255, 255};
constexpr float kSlotSpacing = 200;
constexpr float kArrowGap = 10;
constexpr double kGrowSeconds = 0.8;
constexpr float kGrowPeriod = 0.8f;

// What the two panels differ in, panel 0 (the bride's) first.
struct PanelSpec {
    Vec2 landscape;
    Vec2 portrait;
    bool mirrored;
    const char* thumbnail;  // with the design number
    const char* ring;       // with the design number
    Vec2 ringPosition;
};

// Shares its index with panels and rings, so the order must be the same in all three.
constexpr PanelSpec kPanels[2] = {
    {{80, 364}, {80, 492}, false, "EV_GirlPanelThumb_%d.png", "EV_GirlRing_%d.png", {439, 654}},
    {{944, 364}, {688, 492}, true, "EV_BoyPanelThumb_%d.png", "EV_BoyRing_%d.png", {320, 214.5f}},
};

// Page 1 holds designs 1 to 3, page 2 designs 4 and 5.
int pageOf(int design) {
    // Whole-number division: design 3 gives 2 / 3 + 1 = 1 and design 4 gives 3 / 3 + 1 = 2.
    return (design - 1) / EngegnmentView::kPageSize + 1;
}

}  // namespace

EngegnmentView::EngegnmentView() : ActivityFrame(FrameSettings{}) {}

std::unique_ptr<Scene> EngegnmentView::createScene() {
    return makeScene<EngegnmentView>();
}

void EngegnmentView::buildScene() {
    createSpriteBG(this, "EV_BG.png", byOrientation(Vec2(512, 384), Vec2(384, 512)), 0, 1, 1);
    createSprite(this, "EV_GirlHnad.png", {480, 770}, 0, 1, 1);
    rings[0] =
        createSprite(this, numberedName(kPanels[0].ring, 1), kPanels[0].ringPosition, 0, 1, 1);
    createSprite(this, "EV_BoyHand.png", {282, 307}, 0, 1, 1);
    rings[1] =
        createSprite(this, numberedName(kPanels[1].ring, 1), kPanels[1].ringPosition, 0, 1, 1);
    for (Sprite* ring : rings) {
        // Hidden by opacity and not by visibility, since chooseRing checks for 255 to see whether
        // a hand has its ring. The picture of design 1 only fills the place until then.
        ring->setOpacity(0);
    }
    CreateBottomPanel();
}

void EngegnmentView::CreateBottomPanel() {
    for (std::size_t p = 0; p < panels.size(); ++p) {
        const PanelSpec& layout = kPanels[p];
        Panel& panel = panels[p];
        const Vec2 at = byOrientation(layout.landscape, layout.portrait);
        panel.panel = createSprite(this, "EV_Side_Panel.png", at, 2, 1, 1);
        panel.panel->setFlippedX(layout.mirrored);
        const float halfHeight = panel.panel->getContentSize().height / 2;

        panel.upArrow = createSprite(this, "Bottom_Panel_Next.png",
                                     {at.x, at.y + halfHeight + kArrowGap}, 2, 1, 1);
        panel.upArrow->setRotation(-90);
        // The panel opens on page 1, so the arrow leading there starts dimmed.
        panel.upArrow->setOpacity(kDimmedOpacity);
        panel.downArrow = createSprite(this, "Bottom_Panel_Next.png",
                                       {at.x, at.y - halfHeight - kArrowGap}, 2, 1, 1);
        panel.downArrow->setRotation(90);

        for (int design = 1; design <= kRingCount; ++design) {
            const std::string name = numberedName(layout.thumbnail, design);
            // A design without a picture is left out, so a position in thumbnails need not equal
            // the design number minus 1. Use the tag instead.
            if (!files().isFileExist(name)) {
                continue;
            }
            const int slot = (design - 1) % kPageSize;
            // Slots 0, 1 and 2 lie 200 above the panel's centre, on it and 200 below. Design 5 has
            // slot 4 % 3 = 1 and so sits in the middle of page 2.
            const Vec2 slotAt{at.x, at.y + kSlotSpacing - kSlotSpacing * static_cast<float>(slot)};
            Sprite* thumbnail = createSprite(this, name, slotAt, 3, 1, 1);
            thumbnail->setTag(design);
            if (pageOf(design) != 1) {
                // At scale 0 the thumbnail has no area to tap, so the page not shown needs no
                // check of its own in panelTouch.
                thumbnail->setScale(0);
            }
            panel.thumbnails.push_back(thumbnail);
        }
    }
}

void EngegnmentView::sceneTouchBegan(Touch*) {
    for (int p = 0; p < static_cast<int>(panels.size()); ++p) {
        panelTouch(p);
    }
}

void EngegnmentView::panelTouch(int p) {
    Panel& panel = panels[static_cast<std::size_t>(p)];
    auto hit = [this](const Sprite* node) {
        return node->getBoundingBox().containsPoint(touchPoint);
    };
    // A dimmed arrow does not end the search: the touch goes on to the tests below.
    if (hit(panel.upArrow) && pagedStrip::isLive(panel.upArrow)) {
        TapButton();
        showPage(panel, 1);
        return;
    }
    if (hit(panel.downArrow) && pagedStrip::isLive(panel.downArrow)) {
        TapButton();
        showPage(panel, 2);
        return;
    }
    for (Sprite* thumbnail : panel.thumbnails) {
        // A thumbnail already chosen is passed over, so tapping it again does not repeat the
        // effects.
        if (hit(thumbnail) && thumbnail->getColor().b == 255) {
            chooseRing(p, thumbnail);
            return;
        }
    }
}

void EngegnmentView::showPage(Panel& panel, int page) {
    pagedStrip::dimArrows(panel.upArrow, panel.downArrow, page, 1, 2);
    pagedStrip::showPage(
        panel.thumbnails,
        [&panel, page](std::size_t i) { return pageOf(panel.thumbnails[i]->getTag()) == page; },
        [] { return EaseElasticOut::create(ScaleTo::create(kGrowSeconds, 1.0f), kGrowPeriod); });
}

void EngegnmentView::chooseRing(int p, Sprite* thumbnail) {
    const std::size_t index = static_cast<std::size_t>(p);
    TapItem();
    TapEffect(thumbnail);
    // Clears the whole panel, the other page included, so that one thumbnail at most is tinted.
    for (Sprite* other : panels[index].thumbnails) {
        other->setColor(kPlainTint);
    }
    thumbnail->setColor(kChosenTint);

    Sprite* ring = rings[index];
    setParticle(this, ring->getPosition(), false);
    ring->setOpacity(255);
    ring->setPicture(numberedName(kPanels[index].ring, thumbnail->getTag()));

    // Rings are not hidden again once chosen, so after both hands have one, a later change of ring
    // reaches the cue too.
    if (rings[0]->getOpacity() == 255 && rings[1]->getOpacity() == 255) {
        playCompletionCue();
    }
}
