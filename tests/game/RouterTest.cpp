// The scene router and its loading screen.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/LevelRouter.h"
#include "app/LoadingScreen.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Sprite.h"
#include "tests/support/ShellTestSupport.h"

using namespace engine;
using namespace shelltest;

namespace {

// The screen of every level index, and whether it is built yet. A new scene flips its row.
struct Level {
    int index;
    const char* screen;
    bool built;
    int next;  // the level its Next opens (the title's Play); -1: none
    bool ad;   // an interstitial on the way there
};
// clang-format off
const Level kLevels[21] = {
    {0, "MainScreen", true, 20, true},
    {1, "EngegnmentView", true, 2, false},
    {2, "CallView", true, 3, false},
    {3, "CardView", true, 4, false},
    {4, "ManSpaView", true, 5, true},
    {5, "SpaView", true, 6, true},
    {6, "HaldiMaking", true, 7, true},
    {7, "HaldiMaking", true, 8, true},
    {8, "HandMehndi", true, 9, false},
    {9, "HandMehndi", true, 10, false},
    {10, "HandOrnamentView", true, 11, false},
    {11, "ChuraView", true, 12, true},
    {12, "LegMehndi", true, 13, false},
    {13, "ManDressUp", true, 14, false},
    {14, "MakeupView", true, 15, false},
    {15, "DressupView", true, 16, false},
    {16, "GajraView", true, 17, false},
    {17, "CarView", true, 18, false},
    {18, "DoliView", true, 19, false},
    {19, "WeddingView", true, 20, true},
    {20, "LevelScreen", true, -1, false},
};
// clang-format on

// Boots and waits on the title screen; then replaces it with a loading screen at once.
// Returns the time of the call.
double bootAndGoTo(GameDriver& driver, int level, bool adFlag) {
    driver.wait(2.1);
    EXPECT_EQ(driver.screenName(), "MainScreen");
    driver.host().clear();
    LoadingScreen::goTo(level, adFlag);
    const double at = driver.time();
    driver.frames(1);
    EXPECT_EQ(driver.screenName(), "LoadingScreen");
    return at;
}

std::vector<Sprite*> dotsOf(const GameDriver& driver) {
    std::vector<Sprite*> dots;
    for (Node* n : driver.nodesByPicture("LoadingTextDot.png")) {
        dots.push_back(dynamic_cast<Sprite*>(n));
    }
    return dots;
}

}  // namespace

// Every built level opens its screen 2 s after the call (no ad); a level not built yet has no
// screen, and one that has a screen must be marked built above.
TEST(RouterTest, EachLevelIndexOpensItsScreenThroughTheLoadingScreen) {
    for (int level = 0; level <= 20; ++level) {
        ASSERT_EQ(kLevels[level].index, level);
        SCOPED_TRACE(testing::Message()
                     << "level " << level << " (" << kLevels[level].screen << ")");
        GameDriver driver;
        if (!kLevels[level].built) {
            EXPECT_EQ(createLevelScene(level), nullptr)
                << "the router builds this level: mark it built in kLevels";
            continue;
        }
        ASSERT_NE(createLevelScene(level), nullptr);
        const double at = bootAndGoTo(driver, level, false);
        whichLevel = level;
        auto* loading = driver.screenAs<LoadingScreen>();
        ASSERT_NE(loading, nullptr);
        EXPECT_EQ(loading->getLevel(), level);
        waitUntil(driver, at + 1.95);
        EXPECT_EQ(driver.screenName(), "LoadingScreen");
        waitUntil(driver, at + 2.05);
        EXPECT_EQ(driver.screenName(), kLevels[level].screen);
    }
}

// Every picture a screen shows when it opens was named to be decoded while its loading screen
// stood, so its first frame decodes nothing.
TEST(RouterTest, TheLoadingScreenNamesEveryPictureItsScreenOpensWith) {
    for (const Level& level : kLevels) {
        SCOPED_TRACE(testing::Message() << "level " << level.index << " (" << level.screen << ")");
        GameDriver driver;
        const double at = bootAndGoTo(driver, level.index, false);
        whichLevel = level.index;
        const std::vector<std::string> ahead = LoadingScreen::picturesAhead(level.index);
        const std::set<std::string> named(ahead.begin(), ahead.end());
        waitUntil(driver, at + 2.5);
        ASSERT_EQ(driver.screenName(), level.screen);
        std::set<std::string> unnamed;
        std::function<void(const Node*)> walk = [&](const Node* n) {
            const auto* sprite = dynamic_cast<const Sprite*>(n);
            if (sprite != nullptr && !sprite->getPicture().empty() &&
                !named.contains(sprite->getPicture())) {
                unnamed.insert(sprite->getPicture());
            }
            for (const auto& child : n->getChildren()) {
                walk(child.get());
            }
        };
        walk(director().getRunningScene());
        EXPECT_TRUE(unnamed.empty()) << testing::PrintToString(unnamed);
    }
}

// What leaving each level by its Next does, as the level table says.
TEST(RouterTest, EachLevelsNextOpensItsSuccessorWithItsAdFlag) {
    GameDriver driver;
    for (const Level& level : kLevels) {
        SCOPED_TRACE(testing::Message() << "level " << level.index << " (" << level.screen << ")");
        const levels::Entry* entry = levels::find(level.index);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->screen, level.screen);
        EXPECT_EQ(entry->next, level.next);
        EXPECT_EQ(entry->adOnNext, level.ad);
    }
    // Past either end of the table: no row, and Next would lead back to the level screen.
    for (int index : {-1, 21, 64}) {
        EXPECT_EQ(levels::find(index), nullptr);
        EXPECT_EQ(levels::nextOf(index), 20);
        EXPECT_FALSE(levels::adOnNextOf(index));
    }
}

// The two visits of the haldi paste and the hand mehndi scenes share one screen class.
TEST(RouterTest, SecondVisitIndexesOpenTheSameScreenAsTheFirst) {
    for (int first : {6, 8}) {
        SCOPED_TRACE(testing::Message() << "levels " << first << " and " << first + 1);
        ASSERT_EQ(kLevels[first].built, kLevels[first + 1].built);
        if (!kLevels[first].built) {
            continue;  // not built yet
        }
        GameDriver driver;
        auto a = createLevelScene(first);
        auto b = createLevelScene(first + 1);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        auto nameOf = [](Scene* scene) -> std::string {
            for (const auto& child : scene->getChildren()) {
                if (auto* layer = dynamic_cast<Layer*>(child.get())) {
                    return layer->className();
                }
            }
            return "";
        };
        EXPECT_EQ(nameOf(a.get()), kLevels[first].screen);
        EXPECT_EQ(nameOf(b.get()), nameOf(a.get()));
    }
}

// An index outside 0 to 20 leaves the loading screen on stage with its dots blinking.
TEST(RouterTest, IndexWithoutAScreenKeepsTheLoadingScreenWithItsDotsBlinking) {
    for (int level : {-1, 21, 1000, INT_MIN}) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        GameDriver driver;
        EXPECT_EQ(createLevelScene(level), nullptr);
        const double at = bootAndGoTo(driver, level, false);
        Layer* loading = driver.screen();
        waitUntil(driver, at + 6.0);
        EXPECT_EQ(driver.screen(), loading);
        EXPECT_EQ(driver.screenAs<LoadingScreen>()->getLabel()->getScaleX(), 0.0f);
        EXPECT_TRUE(driver.host().calls().empty());

        // One 0.8 s cycle of the dots, sampled in the middle of each 0.2 s step: they vanish
        // together and come back one after another.
        const auto dots = dotsOf(driver);
        ASSERT_EQ(dots.size(), 3u);
        const double cycle =
            at + kFrame + 8 * 0.8;  // the actions start on the first frame on stage
        const int expected[4][3] = {{0, 0, 0}, {255, 0, 0}, {255, 255, 0}, {255, 255, 255}};
        for (int step = 0; step < 4; ++step) {
            waitUntil(driver, cycle + 0.2 * step + 0.1);
            for (int d = 0; d < 3; ++d) {
                EXPECT_EQ(dots[static_cast<std::size_t>(d)]->getOpacity(), expected[step][d])
                    << "dot " << d + 1 << " at step " << step;
            }
        }
    }
}

TEST(RouterTest, LoadingScreenLayout) {
    struct Case {
        Size window;
        Vec2 label, text;
        float dotY;
        float dotX[3];
    };
    for (const Case& c : {Case{{1024, 768}, {512, 316}, {487, 256}, 247, {597, 612, 627}},
                          Case{{768, 1024}, {384, 401}, {359, 341}, 332, {469, 484, 499}}}) {
        SCOPED_TRACE(testing::Message() << c.window.width << "x" << c.window.height);
        GameDriver driver(windowOf(c.window.width, c.window.height));
        auto* loading = driver.screenAs<LoadingScreen>();
        ASSERT_NE(loading, nullptr);
        EXPECT_EQ(loading->getLabel()->getPosition(), c.label);
        EXPECT_EQ(loading->getLabel()->getParent(), loading);
        Node* text = driver.nodeByPicture("LoadingText.png");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->getPosition(), c.text);
        Node* background = driver.nodeByPicture("LoadingScreen.png");
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->getParent(), loading);
        EXPECT_EQ(background->getChildrenCount(), 2u);  // the mirrored copies
        const auto dots = dotsOf(driver);
        ASSERT_EQ(dots.size(), 3u);
        for (int d = 0; d < 3; ++d) {
            EXPECT_EQ(dots[static_cast<std::size_t>(d)]->getPosition(), Vec2(c.dotX[d], c.dotY));
        }
    }
}

// With the ad flag the transition asks the host whether it is online. Online: "Ad is", the
// interstitial at 1 s with the layer's children hidden, 0.08 s later the banner, a new
// preload and the next screen. Otherwise: "Resources are", 2 s, no ad calls.
TEST(RouterTest, AdTransitionsOnlineOfflineAndWithoutTheConnectivityMethod) {
    struct Case {
        const char* name;
        bool online;
        bool adFlag;
        bool connectivityMissing;
        bool expectAd;
        const char* label;
    };
    const Case cases[] = {
        {"online, ad flag", true, true, false, true, "Ad is"},
        {"offline, ad flag", false, true, false, false, "Resources are"},
        {"connectivity method missing", true, true, true, false, "Resources are"},
        {"online, no ad flag", true, false, false, false, "Resources are"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverOptions options;
        options.online = c.online;
        GameDriver driver(options);
        if (c.connectivityMissing) {
            driver.host().setMissing(ConnectivityClassName, "isConnectedToInternet");
        }
        const double at = bootAndGoTo(driver, 20, c.adFlag);
        auto* loading = driver.screenAs<LoadingScreen>();
        ASSERT_NE(loading, nullptr);
        EXPECT_EQ(loading->getLabel()->getString(), c.label);
        EXPECT_EQ(loading->getAdFlag(), c.expectAd);
        EXPECT_EQ(hostCalls(driver, "isConnectedToInternet"), c.adFlag ? 1 : 0);
        const std::vector<std::string> asked = hostMethods(driver);

        if (!c.expectAd) {
            waitUntil(driver, at + 1.95);
            EXPECT_EQ(driver.screenName(), "LoadingScreen");
            waitUntil(driver, at + 2.05);
            EXPECT_EQ(driver.screenName(), "LevelScreen");
            EXPECT_EQ(hostCalls(driver, "ShowFullScreenAd"), 0);
            EXPECT_EQ(hostCalls(driver, "showBannerAd"), 0);
            EXPECT_EQ(hostCalls(driver, "requestFullScreenAd"), 0);
            continue;
        }
        waitUntil(driver, at + 0.99);
        EXPECT_EQ(hostCalls(driver, "ShowFullScreenAd"), 0);
        for (const auto& child : loading->getChildren()) {
            EXPECT_TRUE(child->isVisible());
        }
        waitUntil(driver, at + 1.0 + 1.5 * kFrame);
        const auto interstitial = hostCallsOf(driver, "ShowFullScreenAd");
        ASSERT_EQ(interstitial.size(), 1u);
        EXPECT_NEAR(interstitial[0].time, at + 1.0, kFrame + 1e-6);
        for (const auto& child : loading->getChildren()) {
            EXPECT_FALSE(child->isVisible());
        }
        EXPECT_EQ(hostCalls(driver, "showBannerAd"), 0);
        EXPECT_EQ(driver.screenName(), "LoadingScreen");

        // Frame by frame up to the banner: the next screen is built in the same frame.
        while (hostCalls(driver, "showBannerAd") == 0 && driver.time() < at + 1.5) {
            driver.frames(1);
        }
        const auto banner = hostCallsOf(driver, "showBannerAd");
        ASSERT_EQ(banner.size(), 1u);
        EXPECT_NEAR(banner[0].time - interstitial[0].time, 0.08, kFrame + 1e-6);
        EXPECT_EQ(driver.screenName(), "LevelScreen");
        std::vector<std::string> expected = asked;
        expected.insert(expected.end(),
                        {"ShowFullScreenAd", "showBannerAd", "requestFullScreenAd"});
        EXPECT_EQ(hostMethods(driver), expected);
        EXPECT_EQ(hostCallsOf(driver, "requestFullScreenAd")[0].time, banner[0].time);
    }
}
