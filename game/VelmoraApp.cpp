/*
 * Starts the game and carries it through pause, resume and shutdown. Launch fits the layout to the
 * screen, starts the music, installs the level table and then runs the loading screen for the
 * title. Going to the background pauses and silences everything; coming back resumes it.
 */
#include "game/VelmoraApp.h"

#include "app/BridgeClass.h"
#include "app/Globals.h"
#include "app/LevelRouter.h"
#include "app/LoadingScreen.h"
#include "engine/platform/Audio.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/runtime/Director.h"
#include "game/LevelTable.h"

using namespace engine;

void computePhoneAdjustment(float width, float height) {
    // Short side over long side, so orientation does not matter. 1080 by 1920 gives 0.5625, a
    // phoneScale of 0.75 and a phonePosChange of (1024 - 768) / 2 = 128. At 0.75 or above the
    // globals keep their values.
    const float r = width > height ? height / width : width / height;
    if (r < 0.75f) {
        isPhone = true;
        phoneScale = r / 0.75f;
        phonePosChange = (1024.0f - 1024.0f * phoneScale) * 0.5f;
    }
}

bool VelmoraApp::applicationDidFinishLaunching() {
    Director& dir = director();
    dir.setDisplayStats(false);
    setAnimationInterval(0.016666668f);
    dir.setAnimationInterval(0.016666668f);

    const Size frame = dir.getView().getFrameSize();
    computePhoneAdjustment(frame.width, frame.height);
    // Must precede the first scene, whose constructor reads the window size.
    dir.getView().setDesignResolution(View::designSizeFor(frame));

    BridgeClass::requestFullScreenAd();
    store().setFloatForKey("AdScaleRatio", 1.0f);
    store().flush();
    audio().playBackgroundMusic("music.mp3", true);
    levels::setTable(levelTable());
    dir.runWithScene(LoadingScreen::createScene(levels::kTitle, false));
    return true;
}

void VelmoraApp::applicationDidEnterBackground() {
    director().pause();
    audio().pauseBackgroundMusic();
    audio().pauseAllEffects();
    audio().setBackgroundMusicVolume(kSilentVolume);
    audio().setEffectsVolume(kSilentVolume);
}

void VelmoraApp::applicationWillEnterForeground() {
    director().resume();
    audio().resumeBackgroundMusic();
    audio().resumeAllEffects();
    // With any other value both volumes stay at kSilentVolume, so the resumed music keeps its
    // muted level.
    if (Music == 1) {
        audio().setBackgroundMusicVolume(1.0f);
        audio().setEffectsVolume(1.0f);
    }
}

void VelmoraApp::applicationWillTerminate() {
    audio().end();
}
