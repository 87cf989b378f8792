/*
 * Boots the game in a GameDriver, lets simulated time run to the title screen, then taps or
 * presses back and reads the outcome from nodes, globals, the audio log and the log of host calls.
 * Each test builds its own driver, and most reach the screen through reachTitle, whose result must
 * be checked before use. Replacement pictures have to be in place before that wait, since the
 * screen is built during it. Many checks sit a few frames before or after a deadline, so the
 * length of a tap counts in the sums of waits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "driver/GameDriver.h"
#include "engine/core/Misses.h"
#include "engine/platform/Files.h"
#include "engine/render/Png.h"
#include "engine/scene/Sprite.h"
#include "menus/MainScreen.h"
#include "tests/support/ShellTestSupport.h"

using namespace engine;
using namespace shelltest;

namespace {

// Boots to the title screen and waits until it takes touches (2 s of loading screen, then 2 s
// until setTouchRegister).
MainScreen* reachTitle(GameDriver& driver) {
    // The 0.05 s beyond the two 2 s stages is three frames of slack at 60 frames per second.
    driver.wait(4.05);
    auto* title = driver.screenAs<MainScreen>();
    // The screen exists about 2 s before its listener does, so its type alone does not show that
    // taps will be taken.
    if (title == nullptr || title->getTouchListener() == nullptr) {
        // A fatal ASSERT needs a function returning void, so this records the failure and returns
        // null; callers stop their test with ASSERT_NE.
        ADD_FAILURE() << "no title screen ready at " << driver.time() << " s, screen "
                      << driver.screenName();
        return nullptr;
    }
    return title;
}

// Gives null both when no node shows the picture and when the node that does is not a Sprite.
Sprite* sprite(const GameDriver& driver, const std::string& picture) {
    return dynamic_cast<Sprite*>(driver.nodeByPicture(picture));
}

// Pictures of one colour each, put before the generated ones: `size` 0 keeps the generated
// picture's size.
void usePictures(GameDriver& driver, const std::vector<std::pair<std::string, Color4B>>& pictures,
                 Size size = {}) {
    const std::string dir = driver.writablePath() + "fixture-pictures/";
    std::filesystem::create_directories(dir);
    for (const auto& [name, colour] : pictures) {
        // A fresh copy for each picture, so that with size 0 every picture gets its own generated
        // size rather than that of the first one.
        Size wh = size;
        if (wh.width == 0) {
            const auto generated = loadPng(defaultAssetsDir() + "/" + name);
            // A failed ASSERT here leaves this helper but not the calling test, and the resource
            // roots then stay as they were.
            ASSERT_TRUE(generated.has_value()) << name;
            wh = Size(static_cast<float>(generated->width()),
                      static_cast<float>(generated->height()));
        }
        Image image(static_cast<int>(wh.width), static_cast<int>(wh.height));
        image.fill(colour);
        ASSERT_TRUE(savePng(dir + name, image)) << name;
    }
    // Roots are listed in order of preference: a name found in the fixture directory wins, and any
    // other name still comes from the default assets. Set last, once the files are written.
    files().setResourceRoots({dir, defaultAssetsDir()});
}

// Goes through pointers because a list of the plain values would hold copies, and assigning to
// those would leave the globals untouched.
void setChoiceGlobals(std::int32_t value) {
    for (std::int32_t* g :
         {&WhichMehndi, &WhichDressTouch, &WhichHairTouch, &WhichEyeBallTouch, &WhichEyeShadowTouch,
          &WhichEyeLashTouch, &WhichBlushTouch, &WhichLipstickTouch, &WhichFullBindi, &WhichBindi,
          &WhichNoseRingTouch, &WhichEaringTouch, &WhichNecklaceTouch}) {
        *g = value;
    }
}

// Covers the same thirteen globals as setChoiceGlobals. Keep both lists equal: a global missing
// there is checked without having been changed first, and one missing here is changed but not
// checked.
void expectChoiceGlobals(std::int32_t value) {
    for (std::int32_t g :
         {WhichMehndi, WhichDressTouch, WhichHairTouch, WhichEyeBallTouch, WhichEyeShadowTouch,
          WhichEyeLashTouch, WhichBlushTouch, WhichLipstickTouch, WhichFullBindi, WhichBindi,
          WhichNoseRingTouch, WhichEaringTouch, WhichNecklaceTouch}) {
        EXPECT_EQ(g, value);
    }
}

}  // namespace

TEST(MainScreenTest, EnteringStartsANewGame) {
    GameDriver driver;
    driver.wait(1.0);  // still on the loading screen
    // Set after boot and to values other than the expected 1 and 0, so that the reset seen later
    // must come from entering the title screen and not from start-up.
    whichLevel = 9;
    setChoiceGlobals(3);
    ASSERT_NE(reachTitle(driver), nullptr);
    EXPECT_EQ(whichLevel, 1);
    expectChoiceGlobals(0);
    // Names without .png may be missing without failing the test.
    for (const std::string& name : missingResources()) {
        EXPECT_EQ(name.find(".png"), std::string::npos) << name;  // every picture is there
    }
    const auto& calls = driver.audio().calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [](const AudioCall& c) { return c.op == "stopAllEffects"; }));
}

// The screen appears at about 2 s and listens from about 4 s. The tap at 3.5 s must be dropped,
// not queued: after the one at about 4.1 s the count is 1, where a queued tap would have made it
// 2.
TEST(MainScreenTest, TouchesWaitForTheRegistrationTwoSecondsAfterTheScreenAppears) {
    GameDriver driver;
    driver.wait(3.5);
    ASSERT_EQ(driver.screenName(), "MainScreen");
    driver.tap(GameDriver::worldCentre(sprite(driver, "Setting_RateUs.png")));
    EXPECT_EQ(hostCalls(driver, "rateUs"), 0);
    driver.wait(0.6);
    driver.tap(GameDriver::worldCentre(sprite(driver, "Setting_RateUs.png")));
    EXPECT_EQ(hostCalls(driver, "rateUs"), 1);
}

// More Apps, Rate Us and Share each call the host once and keep the screen busy for 1 s.
TEST(MainScreenTest, HostButtonsCallTheHostAndHoldTheScreenForOneSecond) {
    struct Case {
        const char* picture;
        const char* method;
    };
    for (const Case& c :
         {Case{"Setting_moreApps.png", "moreApps"}, Case{"Setting_RateUs.png", "rateUs"},
          Case{"Setting_Share.png", "shareImage"}}) {
        SCOPED_TRACE(c.method);
        // A new driver per case, so that no busy time or earlier calls carry over from the button
        // before.
        GameDriver driver;
        MainScreen* screen = reachTitle(driver);
        ASSERT_NE(screen, nullptr);
        const Vec2 at = GameDriver::worldCentre(sprite(driver, c.picture));
        driver.tap(at);
        EXPECT_EQ(hostCalls(driver, c.method), 1);
        EXPECT_EQ(effectsPlayed(driver, "touch.mp3"), 1);
        EXPECT_TRUE(screen->isBusy());
        driver.wait(0.85);  // 0.88 s after the tap
        // Both the tap and the back key fall inside the busy second, so neither may reach the
        // host.
        driver.tap(at);
        driver.keyBack();
        EXPECT_EQ(hostCalls(driver, c.method), 1);
        EXPECT_EQ(hostCalls(driver, "exitGameAdPopup"), 0);
        // 0.88 s, about 0.03 s for the ignored tap and this 0.1 s come to just over 1 s, so the
        // hold has ended. Had the ignored tap restarted it, the screen would still be busy.
        driver.wait(0.1);
        EXPECT_FALSE(screen->isBusy());
        driver.tap(at);
        EXPECT_EQ(hostCalls(driver, c.method), 2);
        EXPECT_EQ(driver.screenName(), "MainScreen");
    }
}

TEST(MainScreenTest, SoundToggleSwitchesIconAndVolumesAndOnlyTheSecondClickIsHeard) {
    GameDriver driver;
    MainScreen* screen = reachTitle(driver);
    ASSERT_NE(screen, nullptr);
    Sprite* sound = screen->getSoundButton();
    const Vec2 at = GameDriver::worldCentre(sound);
    // Drops what was logged during boot, so that the replay below sees just the clicks and volume
    // changes of this test.
    driver.audio().clear();

    driver.tap(at);
    EXPECT_EQ(Music, 0);
    EXPECT_EQ(sound->getPicture(), "Setting_Sound_0.png");
    // Silent: the smallest positive normal float.
    EXPECT_EQ(driver.audio().backgroundMusicVolume(), std::numeric_limits<float>::min());
    EXPECT_EQ(driver.audio().effectsVolume(), std::numeric_limits<float>::min());

    driver.wait(0.4);  // busy for 0.5 s: this tap is ignored
    driver.tap(at);
    EXPECT_EQ(Music, 0);
    // Together with the 0.4 s and the frames taken by the taps, this passes the 0.5 s hold counted
    // from the first tap.
    driver.wait(0.1);
    driver.tap(at);
    EXPECT_EQ(Music, 1);
    EXPECT_EQ(sound->getPicture(), "Setting_Sound_1.png");
    EXPECT_EQ(driver.audio().backgroundMusicVolume(), 1.0f);
    EXPECT_EQ(driver.audio().effectsVolume(), 1.0f);

    // Replay the log: a click is heard when the effects volume is up as it plays.
    float effectsVolume = 1.0f;
    std::vector<double> clicks, heard;
    for (const AudioCall& c : driver.audio().calls()) {
        if (c.op == "setEffectsVolume") {
            effectsVolume = c.value;
        } else if (c.op == "playEffect" && c.file == "touch.mp3") {
            clicks.push_back(c.time);
            // The volume is either almost 0 or 1, so 0.5 tells the two apart.
            if (effectsVolume > 0.5f) {
                heard.push_back(c.time);
            }
        }
    }
    // Three taps give two clicks because the one during the hold makes no sound. Volume changes
    // before the click plays in both directions: switching off mutes its own click, switching on
    // lets its click be heard.
    ASSERT_EQ(clicks.size(), 2u);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], clicks[1]);
}

// The press at 0.9 s is ignored and must not prolong the hold: the one at 1.1 s after the first is
// accepted, which it would not be if the second had started a new second.
TEST(MainScreenTest, BackKeyTwiceWithinOneSecondAsksTheHostOnce) {
    GameDriver driver;
    ASSERT_NE(reachTitle(driver), nullptr);
    driver.keyBack();
    driver.wait(0.9);
    driver.keyBack();
    EXPECT_EQ(hostCalls(driver, "exitGameAdPopup"), 1);
    driver.wait(0.2);
    driver.keyBack();
    EXPECT_EQ(hostCalls(driver, "exitGameAdPopup"), 2);
    EXPECT_EQ(driver.screenName(), "MainScreen");
}

TEST(MainScreenTest, TitleBounceRunsToItsEndWhateverTheTapsDuringIt) {
    GameDriver driver;
    MainScreen* screen = reachTitle(driver);
    ASSERT_NE(screen, nullptr);
    Sprite* title = screen->getTitle();
    const Vec2 at = GameDriver::worldCentre(title);
    // Taken before the tap, so that the checkpoints count from the press and the length of later
    // taps does not shift them.
    const double t0 = driver.time();
    driver.tap(at);
    EXPECT_EQ(effectsPlayed(driver, "Sparkle9.mp3"), 1);
    EXPECT_FALSE(screen->isBusy());  // the rest of the screen stays active

    waitUntil(driver, t0 + 0.5);
    driver.tap(at);  // on the bouncing title: no restart
    EXPECT_EQ(effectsPlayed(driver, "Sparkle9.mp3"), 1);
    struct Checkpoint {
        double at;
        float scale;
    };
    // The turning points of the bounce: down to 0.5, up to 1.1, down to 0.75, up to 1.05, then
    // back to 1 at 2.6 s. A bounce restarted by the tap at 0.5 s would reach them half a second
    // late and miss these scales.
    for (const Checkpoint& c : {Checkpoint{1.0, 0.5f}, Checkpoint{1.75, 1.1f},
                                Checkpoint{2.25, 0.75f}, Checkpoint{2.5, 1.05f}}) {
        waitUntil(driver, t0 + c.at);
        EXPECT_NEAR(title->getScaleX(), c.scale, 0.01) << "at " << c.at << " s";
        // Opacity stays off 255 for as long as the bounce runs and returns to it at the end.
        EXPECT_NE(title->getOpacity(), 255);
    }
    // One frame past the end, so that the last step has been applied; scale and opacity must then
    // be restored exactly, not nearly.
    waitUntil(driver, t0 + 2.6 + 1.0 / 60);
    EXPECT_EQ(title->getScaleX(), 1.0f);
    EXPECT_EQ(title->getOpacity(), 255);
    driver.tap(at);
    EXPECT_EQ(effectsPlayed(driver, "Sparkle9.mp3"), 2);
    EXPECT_EQ(driver.screenName(), "MainScreen");
}

// With a Play picture tall enough to reach under the title, a tap on the bouncing title is
// Play's.
TEST(MainScreenTest, TapOnTheBouncingTitleGoesToTheButtonUnderIt) {
    GameDriver driver;
    usePictures(driver, {{"MS_Play.png", {200, 40, 40, 255}}}, {220, 400});

    MainScreen* screen = reachTitle(driver);
    ASSERT_NE(screen, nullptr);
    const Rect titleBox = GameDriver::worldBox(screen->getTitle());
    const Rect playBox = GameDriver::worldBox(screen->getPlayButton());
    // Halfway between the title's middle and its lower edge. For a box from y 600 to 700 that is
    // (650 + 600) / 2 = 625, low enough for the tall Play picture to reach.
    const Vec2 at{titleBox.getMidX(), (titleBox.getMidY() + titleBox.getMinY()) / 2};
    ASSERT_TRUE(playBox.containsPoint(at));

    driver.tap(at);  // the title takes it
    EXPECT_EQ(effectsPlayed(driver, "Sparkle9.mp3"), 1);
    EXPECT_FALSE(screen->isBusy());
    driver.wait(0.3);
    // The title has begun to shrink by now. If it no longer covered the point, Play would get the
    // tap anyway and the test would prove nothing.
    ASSERT_TRUE(GameDriver::worldBox(screen->getTitle()).containsPoint(at));
    driver.tap(at);  // the title is bouncing: Play takes it
    EXPECT_EQ(effectsPlayed(driver, "Sparkle9.mp3"), 1);
    EXPECT_EQ(effectsPlayed(driver, "touch.mp3"), 1);
    EXPECT_TRUE(screen->isBusy());
    driver.wait(1.0);
    EXPECT_EQ(driver.screenName(), "LoadingScreen");
}

TEST(MainScreenTest, PlayLeavesThroughTheLoadingScreenWithAnAdForTheLevelScreen) {
    GameDriver driver;
    MainScreen* screen = reachTitle(driver);
    ASSERT_NE(screen, nullptr);
    const double t0 = driver.time();
    driver.tap(GameDriver::worldCentre(screen->getPlayButton()));
    EXPECT_EQ(effectsPlayed(driver, "touch.mp3"), 1);
    const auto& calls = driver.audio().calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const AudioCall& c) {
        // rfind with position 0 tests for a prefix. The space in it keeps out Sparkle9.mp3, the
        // sound of the title.
        return c.op == "playEffect" && c.file.rfind("Sparkle ", 0) == 0;
    }));
    EXPECT_TRUE(screen->isBusy());

    driver.tap(GameDriver::worldCentre(screen->getSoundButton()));  // leaving: ignored
    EXPECT_EQ(Music, 1);
    waitUntil(driver, t0 + 0.5);
    EXPECT_NEAR(screen->getPlayButton()->getScaleX(), 0.5f, 0.02);
    // One frame before and one frame after the 1 s mark, which pins the change of screen to the
    // end of Play's bounce.
    waitUntil(driver, t0 + 1.0 - 1.0 / 60);
    EXPECT_EQ(driver.screenName(), "MainScreen");
    waitUntil(driver, t0 + 1.0 + 1.0 / 60);
    auto* loading = driver.screenAs<LoadingScreen>();
    ASSERT_NE(loading, nullptr);
    // 20 is the number under which the loading screen leads on to LevelScreen, as the end of this
    // test shows.
    EXPECT_EQ(loading->getLevel(), 20);
    EXPECT_TRUE(loading->getAdFlag());

    driver.wait(1.2);
    EXPECT_EQ(driver.screenName(), "LevelScreen");
    EXPECT_EQ(hostCalls(driver, "ShowFullScreenAd"), 1);
}

namespace {

// A pixel of a picture file at (x, y), y up from its bottom.
Color4B pictureColour(const std::string& picture, float x, float y) {
    // Reads from the default assets, not from the fixture directory, so it suits pictures that
    // usePictures has not replaced.
    const auto image = loadPng(defaultAssetsDir() + "/" + picture);
    if (!image) {
        ADD_FAILURE() << "no picture " << picture;
        return {};
    }
    // Image rows count from the top, so y is flipped: in a picture 100 high, y 0 is row 99 and y
    // 99 is row 0. The point must lie inside the picture.
    return image->at(static_cast<int>(x), image->height() - 1 - static_cast<int>(y));
}

// The pixel of a design-size picture at a point of the layer (y up).
Color4B pixelAt(const Image& image, Vec2 p) {
    return image.at(static_cast<int>(p.x), image.height() - 1 - static_cast<int>(p.y));
}

::testing::AssertionResult colourIs(Color4B actual, Color4B expected) {
    // Allows a difference of 2 per channel for rounding when pictures are scaled and blended.
    // Taking ints keeps the subtraction from wrapping below 0.
    auto close = [](int u, int v) { return std::abs(u - v) <= 2; };
    if (close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b) &&
        close(actual.a, expected.a)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pixel (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ", "
           << int(actual.a) << "), expected (" << int(expected.r) << ", " << int(expected.g) << ", "
           << int(expected.b) << ", " << int(expected.a) << ")";
}

}  // namespace

// The shared picture is the unsqueezed design-size screen without Sound, Share, More Apps and
// Play; the screen is as before afterwards. The buttons are plain colours here, so that each
// one is told from what lies under it.
TEST(MainScreenTest, SharePictureShowsTheUnsqueezedScreenWithoutItsButtons) {
    struct Button {
        const char* picture;
        Color4B colour;
        bool inPicture;
    };
    const std::vector<Button> buttons = {
        {"Setting_RateUs.png", {0, 200, 0, 255}, true},
        {"Setting_moreApps.png", {220, 0, 0, 255}, false},
        {"Setting_Share.png", {230, 230, 0, 255}, false},
        {"Setting_Sound_1.png", {230, 0, 230, 255}, false},
        {"MS_Play.png", {250, 140, 0, 255}, false},
    };
    // The first window has the design size itself; the other two have different proportions, one
    // in each orientation, so the layer has to be fitted to them.
    for (const Size window : {Size(1024, 768), Size(1080, 1920), Size(1920, 1080)}) {
        SCOPED_TRACE(::testing::Message() << window.width << " x " << window.height);
        GameDriver driver(windowOf(window.width, window.height));
        std::vector<std::pair<std::string, Color4B>> pictures;
        for (const Button& b : buttons) {
            pictures.emplace_back(b.picture, b.colour);
        }
        // No size is given, so each plain picture is as large as the one it replaces and the
        // layout stays the same.
        usePictures(driver, pictures);
        MainScreen* screen = reachTitle(driver);
        ASSERT_NE(screen, nullptr);
        // Kept to show below that taking the picture, which is done unsqueezed, puts the layer's
        // own scale back.
        const float scaleX = screen->getScaleX();
        const float scaleY = screen->getScaleY();
        driver.tap(GameDriver::worldCentre(sprite(driver, "Setting_Share.png")));

        ASSERT_EQ(hostCalls(driver, "shareImage"), 1);
        EXPECT_EQ(driver.host().calls().back().arg,
                  std::optional<std::string>("imageNameToSave.png"));
        const auto shot = loadPng(driver.writablePath() + "imageNameToSave.png");
        ASSERT_TRUE(shot.has_value());
        const bool landscape = window.width > window.height;
        ASSERT_EQ(shot->width(), landscape ? 1024 : 768);
        ASSERT_EQ(shot->height(), landscape ? 768 : 1024);

        // What lies under a button: the character picture or the background.
        const Rect character = sprite(driver, "MS_Character1.png")->getBoundingBox();
        const Vec2 bgCentre = landscape ? Vec2(512, 384) : Vec2(384, 512);
        auto beneath = [&](Vec2 p) {
            if (character.containsPoint(p)) {
                const float scale = sprite(driver, "MS_Character1.png")->getScaleX();
                // Turns a layer point into a pixel of the character picture: the offset from its
                // lower left corner, divided by its scale. The one scale serves both axes.
                return pictureColour("MS_Character1.png", (p.x - character.getMinX()) / scale,
                                     (p.y - character.getMinY()) / scale);
            }
            // The background is drawn unscaled with its pixel (512, 512) at the centre of the
            // screen. In landscape the point (100, 50) is pixel (100, 178), as 50 - 384 + 512 =
            // 178.
            return pictureColour("MS_Bg.png", p.x - bgCentre.x + 512, p.y - bgCentre.y + 512);
        };
        for (const Button& b : buttons) {
            SCOPED_TRACE(b.picture);
            Sprite* button = sprite(driver, b.picture);
            ASSERT_NE(button, nullptr);
            const Rect box =
                button->getBoundingBox();  // in the layer: where the unsqueezed picture has it
            const Vec2 centre{box.getMidX(), box.getMidY()};
            EXPECT_TRUE(colourIs(pixelAt(*shot, centre), b.inPicture ? b.colour : beneath(centre)));
            // The left-out buttons are hidden just for the picture and must be showing again once
            // the tap is over.
            EXPECT_TRUE(button->isVisible());
        }
        EXPECT_EQ(screen->getScaleX(), scaleX);
        EXPECT_EQ(screen->getScaleY(), scaleY);
    }
}

// Breathing, wobble and blinks, each with its own random durations in the given ranges.
TEST(MainScreenTest, IdleAnimationsKeepTheirRandomPeriods) {
    GameDriver driver;
    driver.wait(2.05);
    ASSERT_EQ(driver.screenName(), "MainScreen");
    Node* blink1 = driver.nodeByPicture("BoySpa_Eb.png");
    Node* blink2 = driver.nodeByPicture("SV_Character6.png");
    Node* title = driver.nodeByPicture("MS_Title.png");
    std::vector<Node*> buttons;
    for (const char* p : {"Setting_moreApps.png", "Setting_RateUs.png", "Setting_Share.png",
                          "Setting_Sound_1.png", "MS_Play.png"}) {
        buttons.push_back(driver.nodeByPicture(p));
    }
    ASSERT_TRUE(blink1 && blink2 && title &&
                std::all_of(buttons.begin(), buttons.end(), [](Node* n) { return n; }));

    // Times at which a node becomes seen (shown at full opacity), and how long it stays so.
    struct Blinks {
        std::vector<double> starts;
        std::vector<double> lengths;
        bool was = false;
        double since = 0;
        static bool seen(const Node* node) {
            return node->isVisible() && node->getOpacity() == 255;
        }
        // Called once per frame. Going from unseen to seen records a start, going back records a
        // length. A node already seen when sampling began has no known start, so its first
        // disappearance gives no length.
        void sample(const Node* node, double t) {
            const bool visible = seen(node);
            if (visible && !was) {
                starts.push_back(t);
                since = t;
            } else if (!visible && was && !starts.empty()) {
                lengths.push_back(t - since);
            }
            was = visible;
        }
    };
    Blinks eyes1, eyes2;
    // Seeds the state before the loop, so that eyes already seen are not counted as a blink
    // starting at the first frame.
    eyes1.was = Blinks::seen(blink1);
    eyes2.was = Blinks::seen(blink2);
    std::vector<std::vector<double>> peaks(buttons.size());
    std::vector<float> lastScale(buttons.size(), 1.0f);
    std::vector<bool> rising(buttons.size(), true);
    float minTilt = 0, maxTilt = 0;
    // 15 s at 60 frames per second, sampled after every frame.
    for (int frame = 0; frame < 15 * 60; ++frame) {
        driver.frames(1);
        const double t = driver.time();
        eyes1.sample(blink1, t);
        eyes2.sample(blink2, t);
        // Blinks switch between hidden and shown; a value in between would mean a fade.
        EXPECT_TRUE(blink1->getOpacity() == 0 || blink1->getOpacity() == 255);
        EXPECT_TRUE(blink2->getOpacity() == 0 || blink2->getOpacity() == 255);
        minTilt = std::min(minTilt, title->getRotationX());
        maxTilt = std::max(maxTilt, title->getRotationX());
        EXPECT_EQ(title->getRotationY(), 0.0f);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const float s = buttons[i]->getScaleY();
            EXPECT_EQ(buttons[i]->getScaleX(), 1.0f);
            EXPECT_GE(s, 1.0f - 1e-4f);
            EXPECT_LE(s, 1.05f + 1e-4f);
            // The first drop after a rise marks a peak, so the sample before it must be close to
            // the full 1.05. The recorded time is one frame past the top for every peak, which
            // leaves the distance between peaks unchanged.
            if (rising[i] && s < lastScale[i]) {
                peaks[i].push_back(t);
                EXPECT_NEAR(lastScale[i], 1.05f, 1e-3);
            }
            rising[i] = s >= lastScale[i];
            lastScale[i] = s;
        }
    }
    EXPECT_NEAR(minTilt, -1.0f, 0.02);
    EXPECT_NEAR(maxTilt, 1.0f, 0.02);

    // Compares every later interval with the first one. Times are known to the frame, about 0.017
    // s, hence 0.02 s of slack on the range and about two frames between intervals.
    auto checkPeriods = [](const std::vector<double>& starts, double lo, double hi) {
        ASSERT_GE(starts.size(), 3u);
        const double period = starts[1] - starts[0];
        EXPECT_GE(period, lo - 0.02);
        EXPECT_LE(period, hi + 0.02);
        for (std::size_t i = 2; i < starts.size(); ++i) {
            EXPECT_NEAR(starts[i] - starts[i - 1], period, 0.035);  // drawn once, not per cycle
        }
    };
    {
        SCOPED_TRACE("blink 1");
        // A period is the hidden time plus the 0.1 s shown, so 3.1 to 4.1 s means 3 to 4 s between
        // blinks. For the second pair below, 3.1 to 5.6 s means 3 to 5.5 s.
        checkPeriods(eyes1.starts, 3.1, 4.1);
        for (double l : eyes1.lengths) {
            EXPECT_NEAR(l, 0.1, 0.02);
        }
    }
    {
        SCOPED_TRACE("blink 2");
        checkPeriods(eyes2.starts, 3.1, 5.6);
        for (double l : eyes2.lengths) {
            EXPECT_NEAR(l, 0.1, 0.02);
        }
    }
    std::vector<double> periods;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        checkPeriods(peaks[i], 2.0, 4.0);
        // The size is tested again because a failed ASSERT in checkPeriods leaves just the lambda,
        // not this loop.
        if (peaks[i].size() >= 2) {
            periods.push_back(peaks[i][1] - peaks[i][0]);
        }
    }
    // After sorting, the ends are the shortest and the longest period; they are equal only if all
    // are, so one button that differs is enough.
    std::sort(periods.begin(), periods.end());
    EXPECT_NE(periods.front(), periods.back()) << "every button breathes with the same durations";
}
