/*
 * Sets up the title screen, puts the game's shared state back to its start and answers the
 * buttons. init resets that state before it creates sprites, then starts looping animations that
 * need no further calls. onTouchBegan tests the title first and then the buttons one by one,
 * stopping at the first hit. An accepted button tap lowers the opacity of playButton, whichever
 * button it was, and isBusy then blocks touches and the back key until the fade ends. Play alone
 * starts no such fade, because it leads on to LoadingScreen.
 */
#include "menus/MainScreen.h"

#include "app/BridgeClass.h"
#include "app/Globals.h"
#include "app/LevelRouter.h"
#include "app/LoadingScreen.h"
#include "app/SceneHelpers.h"
#include "engine/actions/Actions.h"
#include "engine/core/Random.h"
#include "engine/platform/Audio.h"

using namespace engine;

namespace {

constexpr int kBusyOpacity = 254;
constexpr const char* kSoundOn = "Setting_Sound_1.png";
constexpr const char* kSoundOff = "Setting_Sound_0.png";

}  // namespace

std::unique_ptr<Scene> MainScreen::createScene() {
    return makeScene<MainScreen>();
}

bool MainScreen::init() {
    whichLevel = 1;
    audio().stopAllEffects();
    applyPhoneSqueeze();
    resetChoiceGlobals();

    createSpriteBG(this, "MS_Bg.png", byOrientation(Vec2(512, 384), Vec2(384, 512)), 0, 1, 1);
    title =
        createSprite(this, "MS_Title.png", byOrientation(Vec2(512, 415), Vec2(384, 415)), 10, 1, 1);
    character = createSprite(this, "MS_Character1.png", {74.4f, 48.92f}, 0, 1, 1);
    character->setAnchorPoint({0, 0});
    // The picture is taller than a landscape screen: there it shrinks about its lower-left
    // corner so that the head, and the blinks on its eyes, stay on the screen.
    const float room = designSize().height - character->getPositionY();
    // A picture 900 units tall with 720 units of room is scaled to 720 / 900 = 0.8; one that fits
    // keeps its size.
    const float tall = character->getContentSize().height;
    if (tall > room) {
        character->setScale(room / tall);
    }
    // The overlays are children of character and placed in its own coordinates, so they follow its
    // scale and stay on the eyes.
    blinkOverlay1 = createSprite(character, "BoySpa_Eb.png", {117, 770}, 0, 0.25f, 0.25f);
    blinkOverlay2 = createSprite(character, "SV_Character6.png", {404, 690.71f}, 0, 0.25f, 0.25f);
    blinkOverlay2->setOpacity(0);

    // A phonePosChange of 30 lowers the row by 10, from 135 to 125.
    const float buttonY = 135 - phonePosChange / 3;
    moreAppsButton = createSprite(this, "Setting_moreApps.png", {60, buttonY}, 0, 1, 1);
    rateUsButton = createSprite(this, "Setting_RateUs.png", {180, buttonY}, 0, 1, 1);
    shareButton =
        createSprite(this, "Setting_Share.png", {byOrientation(844.0f, 588.0f), buttonY}, 0, 1, 1);
    // The icon is chosen from Music, so it is right when the player comes back with the sound off.
    // Any value but 1 counts as off.
    soundButton = createSprite(this, Music == 1 ? kSoundOn : kSoundOff,
                               {byOrientation(964.0f, 708.0f), buttonY}, 0, 1, 1);
    playButton =
        createSprite(this, "MS_Play.png", byOrientation(Vec2(512, 75), Vec2(384, 75)), 0, 1, 1);
    // Anchored at its bottom edge, the button stretches upwards while it breathes and its foot
    // stays at y = 75.
    playButton->setAnchorPoint({0.5f, 0});

    // A slight shear one way and back.
    title->runAction(RepeatForever::create(
        Sequence::create(RotateTo::create(1, -1, 0), RotateTo::create(1, 1, 0))));

    // Blinks show and hide by instant fades, as the loading screen's dots do: the second
    // overlay starts at opacity 0, so a plain show would leave it unseen.
    const float rest = engine::random().uniform(3, 4);
    // Shown for 0.1 s, then hidden for rest seconds. The time is drawn once, so this overlay keeps
    // an even rhythm for the whole visit.
    blinkOverlay1->runAction(RepeatForever::create(Sequence::create(
        FadeTo::create(0, 255), Delay::create(0.1), FadeTo::create(0, 0), Delay::create(rest))));
    // The wait is split around the blink so that this overlay starts hidden. One full cycle takes
    // 3.1 to 5.6 s, which keeps the two overlays from blinking as a pair.
    const float before = engine::random().uniform(1, 2.5f);
    const float after = engine::random().uniform(2, 3);
    blinkOverlay2->runAction(RepeatForever::create(
        Sequence::create(Delay::create(before), FadeTo::create(0, 255), Delay::create(0.1),
                         FadeTo::create(0, 0), Delay::create(after))));

    for (Node* button : {static_cast<Node*>(moreAppsButton), static_cast<Node*>(rateUsButton),
                         static_cast<Node*>(shareButton), static_cast<Node*>(soundButton),
                         static_cast<Node*>(playButton)}) {
        startBreathing(button);
    }

    scheduleTouchRegister(2.0f);
    return true;
}

// Only the height changes, by 5 percent. The times are drawn anew for the node passed in, so the
// buttons drift out of step with one another.
void MainScreen::startBreathing(Node* node) {
    const float up = engine::random().uniform(1, 2);
    const float down = engine::random().uniform(1, 2);
    node->runAction(RepeatForever::create(
        Sequence::create(ScaleTo::create(up, 1.0f, 1.05f), ScaleTo::create(down, 1.0f))));
}

void MainScreen::holdBusy(float seconds) {
    playButton->setOpacity(kBusyOpacity);
    playButton->runAction(FadeIn::create(seconds));
}

bool MainScreen::onTouchBegan(Touch* touch, Event*) {
    updateTouchPoint(touch);
    if (isBusy()) {
        return true;
    }
    // The title has a lock of its own, its opacity, and leaves playButton alone: the buttons still
    // work during its 2.6 s bounce (1 + 0.75 + 0.5 + 0.25 + 0.1).
    if (title->getOpacity() == 255 && title->getBoundingBox().containsPoint(touchPoint)) {
        playSound("Sparkle9.mp3");
        title->setOpacity(kBusyOpacity);
        // Back to full opacity at the end, so the title can be tapped again.
        title->runAction(Sequence::create(ScaleTo::create(1, 0.5f), ScaleTo::create(0.75, 1.1f),
                                          ScaleTo::create(0.5, 0.75f), ScaleTo::create(0.25, 1.05f),
                                          ScaleTo::create(0.1, 1.0f), FadeIn::create(0)));
        return true;
    }
    if (moreAppsButton->getBoundingBox().containsPoint(touchPoint)) {
        TapButton();
        holdBusy(1);
        TapEffect(moreAppsButton);
        BridgeClass::moreApps();
        return true;
    }
    if (rateUsButton->getBoundingBox().containsPoint(touchPoint)) {
        TapButton();
        holdBusy(1);
        TapEffect(rateUsButton);
        BridgeClass::rateUs();
        return true;
    }
    if (shareButton->getBoundingBox().containsPoint(touchPoint)) {
        holdBusy(1);
        TapButton();
        TapEffect(shareButton);
        share();
        return true;
    }
    if (soundButton->getBoundingBox().containsPoint(touchPoint)) {
        holdBusy(0.5f);
        TapEffect(soundButton);
        // The volume changes before TapButton is called, so any sound that call makes already
        // follows the new setting.
        toggleSound();
        TapButton();
        return true;
    }
    if (playButton->getBoundingBox().containsPoint(touchPoint)) {
        TapButton();
        // Set without a fade back, so the screen stays locked through the one second of scaling
        // and the change of screen.
        playButton->setOpacity(kBusyOpacity);
        setParticle(this, playButton->getPosition(), false);
        playButton->runAction(
            Sequence::create(ScaleTo::create(0.5, 0.5f),
                             EaseOut::create(ScaleTo::create(0.5, 1.0f), 0.3f), Call::create([] {
                                 LoadingScreen::goTo(levels::nextOf(levels::kTitle),
                                                     levels::adOnNextOf(levels::kTitle));
                             })));
        return true;
    }
    return true;
}

void MainScreen::share() {
    // The picture shows the unsqueezed layout without the buttons that only make sense here.
    const float scaleX = getScaleX();
    // The scale is saved rather than assumed, since applyPhoneSqueeze in init may have changed it.
    const float scaleY = getScaleY();
    setScale(1, 1);
    Node* hidden[] = {soundButton, shareButton, moreAppsButton, playButton};
    for (Node* button : hidden) {
        button->setVisible(false);
    }
    // The changed layout lasts only for this call; the lines after it restore the scale and the
    // buttons at once.
    BridgeClass::shareImage();
    setScale(scaleX, scaleY);
    for (Node* button : hidden) {
        button->setVisible(true);
    }
}

// Music, the icon and both volumes change together and must stay in agreement. Only the volumes
// are touched, playback is not stopped, so the music is not started again when the sound comes
// back.
void MainScreen::toggleSound() {
    if (Music == 1) {
        Music = 0;
        soundButton->setPicture(kSoundOff);
        audio().setBackgroundMusicVolume(kSilentVolume);
        audio().setEffectsVolume(kSilentVolume);
    } else {
        Music = 1;
        soundButton->setPicture(kSoundOn);
        audio().setBackgroundMusicVolume(1.0f);
        audio().setEffectsVolume(1.0f);
    }
}

void MainScreen::onKeyReleased(KeyCode code, Event*) {
    if (code != KeyCode::Back || isBusy()) {
        return;
    }
    // Locking before the popup is requested keeps a quick second press of the back key from asking
    // for it again.
    holdBusy(1);
    BridgeClass::exitGameAdPopup();
}
