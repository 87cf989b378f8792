#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/LevelRouter.h"
#include "app/LoadingScreen.h"
#include "driver/GameDriver.h"
#include "engine/core/Misses.h"
#include "menus/LevelScreen.h"
#include "tests/support/ShellTestSupport.h"

using namespace engine;
using namespace shelltest;

namespace {

// Opens the level screen as a level's Menu button does (loading screen, 2 s, without an ad)
// with `level` as the level last played, and waits until it takes touches (0.1 s).
LevelScreen* reachLevels(GameDriver& driver, int level) {
    driver.wait(0.1);
    whichLevel = level;
    LoadingScreen::goTo(20, false);
    driver.wait(2.15);
    auto* screen = driver.screenAs<LevelScreen>();
    if (screen == nullptr || screen->getTouchListener() == nullptr) {
        ADD_FAILURE() << "no level screen ready at " << driver.time() << " s, screen "
                      << driver.screenName();
        return nullptr;
    }
    return screen;
}

bool landscape(const GameDriver& driver) {
    return driver.screen()->getContentSize().width > 800;
}

// Where the thumbnail in the middle of the page sits, in the layer.
Vec2 middlePosition(const GameDriver& driver) {
    return landscape(driver) ? Vec2(527, 578) : Vec2(399, 834);
}

// Every thumbnail is where page `page` puts it: the page's one in the middle, the others a
// screen width apart.
void expectPage(const GameDriver& driver, const LevelScreen* screen, int page) {
    EXPECT_EQ(screen->getPage(), page);
    const float width = landscape(driver) ? 1024 : 768;
    const Vec2 middle = middlePosition(driver);
    const auto& thumbnails = screen->getThumbnails();
    ASSERT_EQ(thumbnails.size(), 19u);
    for (int i = 0; i < 19; ++i) {
        EXPECT_NEAR(thumbnails[i]->getPositionX(), middle.x + width * (i - page), 0.01)
            << "thumbnail " << i + 1;
        EXPECT_NEAR(thumbnails[i]->getPositionY(), middle.y, 0.01) << "thumbnail " << i + 1;
    }
    EXPECT_EQ(screen->getPreviousArrow()->getOpacity(), page == 0 ? 150 : 255);
    EXPECT_EQ(screen->getNextArrow()->getOpacity(), page == 18 ? 150 : 255);
}

}  // namespace

TEST(LevelScreenTest, OpensOnThePageOfTheLevelLastPlayed) {
    struct Case {
        Size window;
        int level;
        int page;
    };
    for (const Case& c :
         {Case{{1024, 768}, 1, 0}, Case{{1024, 768}, 19, 18}, Case{{1024, 768}, 0, 0},
          Case{{1080, 1920}, 7, 6}, Case{{1080, 1920}, 19, 18}, Case{{1024, 768}, 25, 18}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.window.width << " x " << c.window.height << ", level " << c.level);
        GameDriver driver(windowOf(c.window.width, c.window.height));
        LevelScreen* screen = reachLevels(driver, c.level);
        ASSERT_NE(screen, nullptr);
        driver.wait(0.5);  // the opening slide (nothing to slide unless level is 0)
        expectPage(driver, screen, c.page);
        for (const std::string& name : missingResources()) {
            EXPECT_EQ(name.find(".png"), std::string::npos) << name;  // every picture is there
        }
        EXPECT_FALSE(screen->getNextArrow()->isFlippedX());
        EXPECT_TRUE(screen->getPreviousArrow()->isFlippedX());
    }
}

TEST(LevelScreenTest, ArrowsTurnThePageAndIgnoreTapsForHalfASecond) {
    GameDriver driver;
    LevelScreen* screen = reachLevels(driver, 1);
    ASSERT_NE(screen, nullptr);
    const Vec2 next = GameDriver::worldCentre(screen->getNextArrow());
    const Vec2 previous = GameDriver::worldCentre(screen->getPreviousArrow());

    double t0 = driver.time();
    driver.tap(next);
    EXPECT_EQ(screen->getPage(), 1);
    EXPECT_EQ(effectsPlayed(driver, "Tap Button.mp3"), 1);
    EXPECT_TRUE(screen->isBusy());
    waitUntil(driver, t0 + 0.45);
    driver.tap(next);  // still busy
    EXPECT_EQ(screen->getPage(), 1);
    EXPECT_EQ(effectsPlayed(driver, "Tap Button.mp3"), 1);
    waitUntil(driver, t0 + 0.5 + 1.0 / 60);
    EXPECT_FALSE(screen->isBusy());
    expectPage(driver, screen, 1);  // slid in 0.5 s

    t0 = driver.time();
    driver.tap(previous);
    EXPECT_EQ(screen->getPage(), 0);
    waitUntil(driver, t0 + 0.55);
    expectPage(driver, screen, 0);

    // A dimmed arrow only makes the screen busy.
    t0 = driver.time();
    driver.tap(previous);
    EXPECT_TRUE(screen->isBusy());
    EXPECT_EQ(effectsPlayed(driver, "Tap Button.mp3"), 2);
    waitUntil(driver, t0 + 0.45);
    driver.tap(next);
    EXPECT_EQ(screen->getPage(), 0);
    waitUntil(driver, t0 + 0.55);
    expectPage(driver, screen, 0);
    driver.tap(next);
    EXPECT_EQ(screen->getPage(), 1);
}

TEST(LevelScreenTest, PagingStopsAtTheLastLevel) {
    GameDriver driver;
    LevelScreen* screen = reachLevels(driver, 17);
    ASSERT_NE(screen, nullptr);
    const Vec2 next = GameDriver::worldCentre(screen->getNextArrow());
    for (int tap = 0; tap < 3; ++tap) {
        driver.tap(next);
        driver.wait(0.55);
    }
    expectPage(driver, screen, 18);
    EXPECT_EQ(effectsPlayed(driver, "Tap Button.mp3"), 2);
}

// Only a tap on the middle thumbnail inside the selection window (layer coordinates), which
// lies over it the same way in both orientations, picks it; the level opens through the loading
// screen without an ad.
TEST(LevelScreenTest, MiddleThumbnailInsideTheSelectionWindowOpensItsLevel) {
    struct Case {
        Size window;
        int level;
        Vec2 point;  // in the layer
        bool picks;
    };
    const std::vector<Case> cases = {
        // Landscape: the thumbnail spans x 337..717, y 38..578; the window lies over it as in
        // portrait, x 323..703, y 14..554.
        {{1024, 768}, 1, {450, 400}, true},
        {{1024, 768}, 7, {340, 40}, true},    // near the lower-left corner of both
        {{1024, 768}, 1, {690, 300}, true},   // the thumbnail's right part
        {{1024, 768}, 19, {500, 550}, true},  // near its top
        {{1024, 768}, 1, {710, 400}, false},  // on the thumbnail, right of the window
        {{1024, 768}, 1, {450, 565}, false},  // on the thumbnail, above the window
        // Portrait: the thumbnail spans x 209..589, y 294..834; the window x 195..575,
        // y 270..810.
        {{1080, 1920}, 9, {400, 800}, true},
        {{1080, 1920}, 9, {400, 822}, false},  // above the window: on screen it is inside 270..810
        {{1080, 1920}, 9, {580, 500}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.window.width << " x " << c.window.height << ", level " << c.level
                     << " at (" << c.point.x << ", " << c.point.y << ")");
        GameDriver driver(windowOf(c.window.width, c.window.height));
        LevelScreen* screen = reachLevels(driver, c.level);
        ASSERT_NE(screen, nullptr);
        const Sprite* middle = screen->getThumbnails()[c.level - 1];
        ASSERT_TRUE(middle->getBoundingBox().containsPoint(c.point));
        whichLevel = 0;
        driver.audio().clear();
        const double t0 = driver.time();
        driver.tap(screen->convertToWorldSpace(c.point));
        if (!c.picks) {
            driver.wait(1.5);
            EXPECT_EQ(driver.screenName(), "LevelScreen");
            EXPECT_FALSE(screen->isBusy());
            EXPECT_EQ(whichLevel, 0);
            EXPECT_TRUE(driver.audio().calls().empty());
            continue;
        }
        EXPECT_EQ(whichLevel, c.level);
        EXPECT_TRUE(screen->isBusy());
        EXPECT_EQ(effectsPlayed(driver, "touch.mp3"), 1);
        const auto& calls = driver.audio().calls();
        EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const AudioCall& a) {
            return a.op == "playEffect" && a.file.rfind("Sparkle ", 0) == 0;
        }));
        driver.tap(GameDriver::worldCentre(screen->getNextArrow()));  // leaving: ignored
        EXPECT_EQ(screen->getPage(), c.level - 1);

        waitUntil(driver, t0 + 1.0 - 1.0 / 60);
        EXPECT_EQ(driver.screenName(), "LevelScreen");
        waitUntil(driver, t0 + 1.0 + 1.0 / 60);
        auto* loading = driver.screenAs<LoadingScreen>();
        ASSERT_NE(loading, nullptr);
        EXPECT_EQ(loading->getLevel(), c.level);
        EXPECT_FALSE(loading->getAdFlag());

        driver.wait(2.5);
        EXPECT_EQ(hostCalls(driver, "ShowFullScreenAd"), 0);
        if (createLevelScene(c.level) == nullptr) {
            EXPECT_EQ(driver.screenName(), "LoadingScreen");  // no screen for it yet
        } else {
            EXPECT_NE(driver.screenName(), "LoadingScreen");
            EXPECT_NE(driver.screenName(), "LevelScreen");
        }
    }
}

TEST(LevelScreenTest, HomeGoesBackToTheTitleScreen) {
    for (const Size window : {Size(1024, 768), Size(1080, 1920)}) {
        SCOPED_TRACE(::testing::Message() << window.width << " x " << window.height);
        GameDriver driver(windowOf(window.width, window.height));
        LevelScreen* screen = reachLevels(driver, 5);
        ASSERT_NE(screen, nullptr);
        WhichDressTouch = 4;
        const Vec2 home = GameDriver::worldCentre(screen->getHomeButton());
        // Near the top-left corner on screen, squeezed or not.
        EXPECT_NEAR(home.x, 50, 5);
        EXPECT_NEAR(home.y, window.width > window.height ? 713 : 951, 5);

        const double t0 = driver.time();
        driver.tap(home);
        EXPECT_EQ(effectsPlayed(driver, "touch.mp3"), 1);
        EXPECT_TRUE(screen->isBusy());
        driver.tap(GameDriver::worldCentre(screen->getNextArrow()));  // leaving: ignored
        EXPECT_EQ(screen->getPage(), 4);
        waitUntil(driver, t0 + 0.5 - 1.0 / 60);
        EXPECT_EQ(driver.screenName(), "LevelScreen");
        waitUntil(driver, t0 + 0.5 + 1.0 / 60);
        auto* loading = driver.screenAs<LoadingScreen>();
        ASSERT_NE(loading, nullptr);
        EXPECT_EQ(loading->getLevel(), 0);
        EXPECT_FALSE(loading->getAdFlag());
        driver.wait(2.1);
        EXPECT_EQ(driver.screenName(), "MainScreen");
        EXPECT_EQ(whichLevel, 1);
        EXPECT_EQ(WhichDressTouch, 0);
    }
}

TEST(LevelScreenTest, HomeSwaysWithItsOwnRandomAngles) {
    GameDriver driver;
    LevelScreen* screen = reachLevels(driver, 1);
    ASSERT_NE(screen, nullptr);
    const Sprite* home = screen->getHomeButton();
    float lo = 0, hi = 0;
    for (int frame = 0; frame < 8 * 60; ++frame) {
        driver.frames(1);
        lo = std::min(lo, home->getRotationX());
        hi = std::max(hi, home->getRotationX());
        EXPECT_EQ(home->getRotationX(), home->getRotationY());
    }
    EXPECT_GE(hi, 1.0f);
    EXPECT_LE(hi, 5.0f);
    EXPECT_LE(lo, -1.0f);
    EXPECT_GE(lo, -5.0f);
    EXPECT_NE(hi, -lo);  // two angles drawn, not one
}
