/*
 * Offers numbered patterns on a paged strip and shows the chosen one as a dark picture fading into
 * a red one. The derived scene calls createPatterns and CreateSidePanel while building; after that
 * a touch turns the page or goes to applyPattern. Sprite tags carry the state: the panel's tag is
 * the page, a thumbnail's tag its pattern number, and the black pattern's tag tells whether a
 * pattern has been applied yet. Two pairs of sprites, pattern and top, fade in step.
 */
#include "scenes/mehndi/MehndiStrip.h"

#include <algorithm>
#include <string>

#include "app/Globals.h"
#include "app/SceneHelpers.h"
#include "engine/actions/Actions.h"
#include "engine/platform/Files.h"

using namespace engine;

namespace {

constexpr Vec2 kPanelLayerAt{0, 30};
constexpr int kPanelLayerZ = 5;
constexpr float kArrowX = 50;
constexpr float kThumbnailRise = 30;
constexpr double kGrowSeconds = 0.8;
constexpr float kGrowPeriod = 0.5f;
constexpr double kBounceSeconds = 0.1;

// Page 1 holds patterns 1 to 3, page 4 pattern 10 alone.
int pageOf(int pattern) {
    return (pattern - 1) / MehndiStrip::kPageSize + 1;
}

}  // namespace

Vec2 MehndiStrip::besideBody(Vec2 portraitPoint, Vec2 portraitBody, Vec2 landscapeBody) {
    // Portrait returns the point untouched, and landscape moves it by the difference between the
    // two body positions.
    return byOrientation(landscapeBody + (portraitPoint - portraitBody), portraitPoint);
}

void MehndiStrip::createPatterns(Vec2 pattern, const char* firstBlack, const char* firstRed,
                                 Vec2 top, const char* blackTopPicture, const char* redTopPicture) {
    blackPattern = createSprite(this, firstBlack, pattern, 0, 1, 1);
    redPattern = createSprite(this, firstRed, pattern, 0, 1, 1);
    blackTop = createSprite(this, blackTopPicture, top, 0, 1, 1);
    redTop = createSprite(this, redTopPicture, top, 0, 1, 1);
    for (Sprite* s : {blackPattern, redPattern, blackTop, redTop}) {
        s->setOpacity(0);
    }
    // 0 means no pattern yet; applyPattern relies on it to recognise the first one.
    blackPattern->setTag(0);
}

void MehndiStrip::CreateSidePanel() {
    panelLayer = addChild(Layer::create(), kPanelLayerZ);
    panelLayer->setPosition(kPanelLayerAt);

    const float centreX = byOrientation(512.0f, 384.0f);
    panelSprite =
        createSprite(panelLayer, "Bottom_Panel.png", {centreX, -phonePosChange / 3}, 0, 1, 1);
    panelSprite->setAnchorPoint({0.5f, 0});
    // getPage reads the page from this tag, so the strip starts on page 1.
    panelSprite->setTag(1);
    const Size panelSize = panelSprite->getContentSize();
    // A mirrored copy fills the space under the strip.
    Sprite* under =
        createSprite(panelSprite, "Bottom_Panel.png", {panelSize.width / 2, 0}, 1, 1, -1);
    under->setAnchorPoint({0.5f, 0});

    // The panel is anchored at its bottom edge, so this is half its height above its base. The
    // arrows and thumbnails are measured from here.
    const float top = panelSprite->getPosition().y + panelSize.height / 2;
    const float arrowY = top + look_.arrowRise;
    previousArrow = createSprite(panelLayer, "Bottom_Panel_Next.png", {kArrowX, arrowY}, 0, 1, 1);
    previousArrow->setFlippedX(true);
    previousArrow->setOpacity(kDimmedOpacity);
    nextArrow = createSprite(panelLayer, "Bottom_Panel_Next.png",
                             {byOrientation(974.0f, 718.0f), arrowY}, 0, 1, 1);

    // Centre, left, right.
    const float slotX[kPageSize] = {centreX, byOrientation(332.0f, 204.0f),
                                    byOrientation(692.0f, 564.0f)};
    thumbnails.clear();
    for (int n = 1; n <= kPatternCount; ++n) {
        const std::string name = numberedName(look_.thumbnail, n);
        // A number without a picture is skipped, so the vector may be shorter than kPatternCount;
        // the pattern number must be read from the tag and not from the index.
        if (!files().isFileExist(name)) {
            continue;
        }
        // Pattern 1 goes to the centre, 2 to the left, 3 to the right; pattern 10 gives slot 0 and
        // stands alone in the centre.
        const float x = slotX[(n - 1) % kPageSize];
        Sprite* thumbnail =
            createSprite(panelLayer, name, {x, top + kThumbnailRise}, look_.thumbnailZ, 1, 1);
        thumbnail->setTag(n);
        // Thumbnails of later pages are built at scale 0 and wait for showPage.
        if (pageOf(n) != 1) {
            thumbnail->setScale(0);
        }
        thumbnails.push_back(thumbnail);
    }
}

void MehndiStrip::sceneTouchBegan(Touch*) {
    // The arrows and thumbnails are children of the panel layer, which is offset from the scene,
    // so the touch is converted to that layer's coordinates first.
    const Vec2 p = panelLayer->convertToNodeSpace(convertToWorldSpace(touchPoint));
    // A sprite still running an action ignores the touch, so a bounce or a page animation cannot
    // be restarted halfway.
    auto ready = [p](const Sprite* node) {
        return node->getBoundingBox().containsPoint(p) && node->getNumberOfRunningActions() == 0;
    };
    if (ready(nextArrow) && pagedStrip::isLive(nextArrow)) {
        TapButton();
        TapEffect(nextArrow);
        turnPage(+1);
        return;
    }
    if (ready(previousArrow) && pagedStrip::isLive(previousArrow)) {
        TapButton();
        TapEffect(previousArrow);
        turnPage(-1);
        return;
    }
    for (Sprite* thumbnail : thumbnails) {
        // The chosen thumbnail is tinted; tapping it again does nothing.
        if (ready(thumbnail) && thumbnail->getColor().g == 255) {
            applyPattern(thumbnail);
            return;
        }
    }
}

void MehndiStrip::sceneTouchEnded(Touch*) {
    playSFX("");
}

void MehndiStrip::turnPage(int step) {
    // Clamping keeps the page in 1 to 4 at either end: a step of +1 on page 4 stays on 4.
    const int page = std::clamp(getPage() + step, 1, kPageCount);
    pagedStrip::dimArrows(previousArrow, nextArrow, page, 1, kPageCount);
    panelSprite->setTag(page);
    showPage(page);
}

void MehndiStrip::showPage(int page) {
    pagedStrip::showPage(
        thumbnails, [this, page](std::size_t i) { return pageOf(thumbnails[i]->getTag()) == page; },
        [] { return EaseElasticOut::create(ScaleTo::create(kGrowSeconds, 1.0f), kGrowPeriod); });
}

void MehndiStrip::applyPattern(Sprite* thumbnail) {
    const int n = thumbnail->getTag();
    TapItem();
    thumbnail->runAction(Sequence::create(ScaleTo::create(kBounceSeconds, look_.bounceScale),
                                          ScaleTo::create(kBounceSeconds, 1.0f)));
    for (Sprite* other : thumbnails) {
        // All tints are reset first, so only one thumbnail is marked as chosen and the previous
        // choice can be tapped again.
        other->setColor(kPlainTint);
    }
    thumbnail->setColor(kChosenTint);

    // The new pattern replaces the old one at once, fully dark, and dries from the start.
    for (Sprite* s : {blackPattern, redPattern, blackTop, redTop}) {
        // Fades left from an earlier choice would go on changing the opacities set below.
        s->stopAllActions();
    }
    blackTop->setOpacity(255);
    redTop->setOpacity(0);
    blackPattern->setOpacity(255);
    redPattern->setOpacity(0);
    blackPattern->setPicture(numberedName(look_.blackPattern, n));
    redPattern->setPicture(numberedName(look_.redPattern, n));
    patternApplied(n);

    blackPattern->runAction(FadeOut::create(kDryingSeconds));
    redPattern->runAction(FadeIn::create(kDryingSeconds));
    blackTop->runAction(FadeOut::create(kDryingSeconds));
    redTop->runAction(FadeIn::create(kDryingSeconds));

    // Must be read before the tag is rewritten below, or the first pattern would be taken for a
    // later one and the level would not complete.
    if (blackPattern->getTag() != 0) {
        setParticle(this, sparklePoint, false);
    } else {
        // The first pattern of the visit completes the level.
        setParticle(this, designCentre(), true);
        startNextPulse();
        blackPattern->setTag(1);
    }
    if (look_.tagHoldsPattern) {
        // Pattern numbers start at 1, so the tag stays non-zero and the completion branch runs
        // once per visit.
        blackPattern->setTag(n);
    }
}
