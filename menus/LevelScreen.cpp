/*
 * Lays the level thumbnails out as one wide row, slides it a page at a time and turns taps into a
 * page turn, a return to the title or a level start. init builds the sprites and sets page; after
 * that turnPage changes page, and NextPreviousMethod brings the row and the arrows in line with
 * it. Tapping a thumbnail stores whichLevel, which LevelRedirect reads a second later. The
 * handlers share one lock, the opacity of homeButton, and onTouchBegan ignores touches until it is
 * back at 255.
 */
#include "menus/LevelScreen.h"

#include <algorithm>
#include <cstdio>

#include "app/Globals.h"
#include "app/LevelRouter.h"
#include "app/LoadingScreen.h"
#include "app/SceneHelpers.h"
#include "engine/actions/Actions.h"
#include "engine/core/Random.h"
#include "engine/runtime/Scheduler.h"
#include "scenes/common/PagedStrip.h"

using namespace engine;

namespace {

// One step below full: the eye sees no change, but isBusy compares with 255 and so reports busy.
constexpr int kBusyOpacity = 254;
constexpr const char* kRedirectKey = "LevelRedirect";

// Only a tap inside this window (layer coordinates) picks a thumbnail. It is placed for the
// portrait layout, where the middle thumbnail rests at kPortraitMiddle; in landscape it moves
// with the thumbnail so that it lies over it the same way.
constexpr Rect kSelectionWindow{195, 270, 380, 540};
constexpr Vec2 kPortraitMiddle{399, 834};

}  // namespace

std::unique_ptr<Scene> LevelScreen::createScene() {
    return makeScene<LevelScreen>();
}

// Neighbours sit one screen width apart, so only the middle one is in view. In landscape, index 3
// with middle 2 gives x = 1024 + 527 = 1551, beyond the right edge.
Vec2 LevelScreen::thumbnailPosition(int index, int middle) {
    const float width = byOrientation(1024.0f, 768.0f);
    return {width * static_cast<float>(index - middle) + byOrientation(527.0f, 399.0f),
            byOrientation(578.0f, 834.0f)};
}

bool LevelScreen::init() {
    applyPhoneSqueeze();
    createSpriteBG(this, "LS_Bg.png", byOrientation(Vec2(512, 384), Vec2(384, 512)), 0, 1, 1);
    createSprite(this, "LS_Leve_Line.png", byOrientation(Vec2(512, 461), Vec2(384, 461)), 0, 1, 1);

    for (int k = 1; k <= kLevelCount; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "LS_Level_%d.png", k);
        // Both k and whichLevel count from 1, so their difference equals that of the 0-based
        // values and the row starts at its resting place.
        Sprite* thumbnail = createSprite(this, name, thumbnailPosition(k, whichLevel), 0, 1, 1);
        thumbnail->setAnchorPoint({0.5f, 1.0f});
        thumbnails.push_back(thumbnail);
    }

    createSprite(this, "LS_Bg_Curtain.png",
                 byOrientation(Vec2(512, 768 + topEdgeShift()), Vec2(384, 1024 + topEdgeShift())),
                 0, 1, 1);
    nextArrow =
        createSprite(this, "LS_Next.png", byOrientation(Vec2(959, 384), Vec2(703, 512)), 0, 1, 1);
    previousArrow =
        createSprite(this, "LS_Next.png", byOrientation(Vec2(65, 384), Vec2(65, 512)), 0, 1, 1);
    previousArrow->setFlippedX(true);

    // A whichLevel outside the table opens on the nearest page.
    page = std::clamp(whichLevel - 1, 0, kLevelCount - 1);
    // Needs the thumbnails and both arrows, so it comes after their creation.
    NextPreviousMethod();

    homeButton = createSprite(
        this, "Setting_home.png",
        byOrientation(Vec2(50, 713 + topEdgeShift()), Vec2(50, 969 + topEdgeShift())), 0, 1, 1);
    // The swing's two angles (1 to 5 degrees) and times (1 to 2 s) are drawn once and then repeat
    // unchanged.
    const float d1 = engine::random().uniform(1, 2);
    const float d2 = engine::random().uniform(1, 2);
    const float a1 = engine::random().uniform(1, 5);
    const float a2 = engine::random().uniform(1, 5);
    homeButton->runAction(RepeatForever::create(
        Sequence::create(RotateTo::create(d1, a1), RotateTo::create(d2, -a2))));

    scheduleTouchRegister(0.1f);
    return true;
}

void LevelScreen::NextPreviousMethod() {
    pagedStrip::dimArrows(previousArrow, nextArrow, page, 0,
                          static_cast<int>(thumbnails.size()) - 1);
    for (std::size_t i = 0; i < thumbnails.size(); ++i) {
        // The slide takes 0.5 s, the same as the lock in holdBusy, so keep the two in step when
        // changing either.
        thumbnails[i]->runAction(
            EaseBackOut::create(MoveTo::create(0.5, thumbnailPosition(static_cast<int>(i), page))));
    }
}

void LevelScreen::LevelRedirect() {
    LoadingScreen::goTo(whichLevel, false);
}

void LevelScreen::holdBusy() {
    homeButton->setOpacity(kBusyOpacity);
    homeButton->runAction(FadeIn::create(0.5));
}

void LevelScreen::turnPage(Sprite* arrow, int step) {
    holdBusy();
    // The lock is already set here, so a tap on a dimmed arrow also costs 0.5 s. This check is
    // what keeps page within the table, as the step below is not clamped.
    if (!pagedStrip::isLive(arrow)) {
        return;
    }
    TapItem();
    TapEffect(arrow);
    page += step;
    NextPreviousMethod();
}

bool LevelScreen::onTouchBegan(Touch* touch, Event*) {
    updateTouchPoint(touch);
    if (isBusy()) {
        return true;
    }
    if (homeButton->getBoundingBox().containsPoint(touchPoint)) {
        TapButton();
        // No fade back is started here, unlike in holdBusy, so the screen stays locked until the
        // title loads.
        homeButton->setOpacity(kBusyOpacity);
        TapEffect(homeButton);
        homeButton->runAction(Sequence::create(
            Delay::create(0.5), Call::create([] { LoadingScreen::goTo(levels::kTitle, false); })));
        return true;
    }
    if (nextArrow->getBoundingBox().containsPoint(touchPoint)) {
        turnPage(nextArrow, 1);
        return true;
    }
    if (previousArrow->getBoundingBox().containsPoint(touchPoint)) {
        turnPage(previousArrow, -1);
        return true;
    }
    // Zero in portrait. In landscape it is (527 - 399, 578 - 834) = (128, -256), which moves the
    // window's origin from (195, 270) to (323, 14).
    const Vec2 shift = thumbnailPosition(0, 0) - kPortraitMiddle;
    const Rect window{kSelectionWindow.origin + shift, kSelectionWindow.size};
    if (!window.containsPoint(touchPoint)) {
        return true;
    }
    for (std::size_t i = 0; i < thumbnails.size(); ++i) {
        if (thumbnails[i]->getBoundingBox().containsPoint(touchPoint)) {
            homeButton->setOpacity(kBusyOpacity);
            TapButton();
            setParticle(this, byOrientation(Vec2(512, 384), Vec2(384, 512)), false);
            whichLevel = static_cast<int>(i) + 1;
            // The second's delay leaves time for the particles; the lock set above keeps a second
            // tap from changing whichLevel meanwhile.
            scheduler().scheduleOnce(
                this, kRedirectKey, [this](float) { LevelRedirect(); }, 1.0);
            break;
        }
    }
    return true;
}
