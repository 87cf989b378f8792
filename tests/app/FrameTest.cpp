// The activity frame, with a small activity scene of the test's own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ActivityFrame.h"
#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "app/SceneHelpers.h"
#include "engine/events/EventDispatcher.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/Scheduler.h"
#include "engine/scene/ParticleSystem.h"
#include "tests/support/ShellTestSupport.h"

using namespace engine;
using namespace shelltest;

namespace {

struct ProbeConfig {
    FrameSettings frame;
    int next = 5;     // what Next stores in whichLevel
    int route = -1;   // the level the loading screen opens after Next; -1: the same
    bool ad = false;  // the loading screen after Next shows an interstitial
    // Runs at the end of the scene's own content (the scene is not on stage yet).
    std::function<void(ScreenLayer&)> onBuild;
};

// An activity on the frame that records what reaches its own rules.
class ProbeView : public ActivityFrame {
  public:
    struct Heard {
        char phase;  // 'b'egan, 'm'oved, 'e'nded
        Vec2 point;
        bool operator==(const Heard&) const = default;
    };

    explicit ProbeView(ProbeConfig config)
        : ActivityFrame(config.frame), config_(std::move(config)) {}
    const char* className() const override { return "ProbeView"; }

    void onKeyReleased(KeyCode, Event*) override { ++keys; }

    std::vector<Heard> heard;
    int keys = 0;

  protected:
    void buildScene() override {
        createSpriteBG(this, "LoadingScreen.png", byOrientation(Vec2(512, 384), Vec2(384, 512)), 0,
                       1, 1);
        if (config_.onBuild) {
            config_.onBuild(*this);
        }
    }
    int nextLevel() const override { return config_.next; }
    int nextRouteLevel() const override {
        return config_.route >= 0 ? config_.route : config_.next;
    }
    bool adOnNext() const override { return config_.ad; }
    void sceneTouchBegan(Touch*) override { heard.push_back({'b', getTouchPoint()}); }
    void sceneTouchMoved(Touch*) override { heard.push_back({'m', getTouchPoint()}); }
    void sceneTouchEnded(Touch*) override { heard.push_back({'e', getTouchPoint()}); }

  private:
    ProbeConfig config_;
};

std::ostream& operator<<(std::ostream& os, const ProbeView::Heard& h) {
    return os << h.phase << "(" << h.point.x << ", " << h.point.y << ")";
}

std::unique_ptr<Scene> probeScene(ProbeConfig config = {}) {
    return ScreenLayer::makeScene<ProbeView>(std::move(config));
}

// Replaces whatever runs with a probe; it is on stage after one frame.
ProbeView* stage(GameDriver& driver, ProbeConfig config = {}) {
    director().replaceScene(probeScene(std::move(config)));
    driver.frames(1);
    auto* probe = driver.screenAs<ProbeView>();
    EXPECT_NE(probe, nullptr);
    return probe;
}

// Stages a probe and waits until it takes touches.
ProbeView* stageReady(GameDriver& driver, ProbeConfig config = {}) {
    const float delay = config.frame.registerDelay;
    ProbeView* probe = stage(driver, std::move(config));
    driver.wait(delay + 0.05);
    EXPECT_NE(probe->getTouchListener(), nullptr);
    return probe;
}

ProbeConfig dispatcherVariant() {
    ProbeConfig config;
    config.frame.touchSwitch = TouchSwitch::Dispatcher;
    return config;
}

// A listener in front of everything on the running scene, counting the touches it hears.
int* listenFrontMost() {
    static int began = 0;
    began = 0;
    Scene* scene = director().getRunningScene();
    Node* front = scene->addChild(Node::create(), 100000);
    auto listener = TouchListener::create();
    listener->onTouchBegan = [](Touch*, Event*) {
        ++began;
        return false;
    };
    eventDispatcher().addListener(listener, front);
    return &began;
}

constexpr Vec2 kSceneSpot{512, 300};  // on the probe's background, away from the buttons

// A scene visited twice, telling the visits apart by whichLevel: 8 leads to 9, 9 to 10.
class TwoVisitScene : public ActivityFrame {
  public:
    TwoVisitScene() : ActivityFrame(FrameSettings{}) {}
    const char* className() const override { return "TwoVisitScene"; }

  protected:
    void buildScene() override {}
    int nextLevel() const override { return whichLevel == 8 ? 9 : 10; }
};

// Next stores the scene's next level and opens that same level, also when the next level is
// chosen by whichLevel itself.
TEST(FrameTest, NextOpensTheLevelItStoresWhenItDependsOnWhichLevel) {
    for (int visit : {8, 9}) {
        SCOPED_TRACE(visit);
        GameDriver driver;
        whichLevel = visit;
        director().replaceScene(ScreenLayer::makeScene<TwoVisitScene>());
        driver.wait(1.2);
        auto* scene = driver.screenAs<TwoVisitScene>();
        ASSERT_NE(scene, nullptr);
        driver.tap(GameDriver::worldCentre(scene->getNextButton()));
        driver.wait(0.5);
        auto* loading = driver.screenAs<LoadingScreen>();
        ASSERT_NE(loading, nullptr) << driver.screenName();
        EXPECT_EQ(whichLevel, visit + 1);
        EXPECT_EQ(loading->getLevel(), visit + 1);
    }
}

// A scene that can leave touches unclaimed, counting what reaches its rules.
class DecliningScene : public ActivityFrame {
  public:
    DecliningScene() : ActivityFrame(FrameSettings{}) {}
    const char* className() const override { return "DecliningScene"; }

    bool claims = true;
    int began = 0, moved = 0, ended = 0;

  protected:
    void buildScene() override {}
    int nextLevel() const override { return 2; }
    bool sceneClaimsTouch() const override { return claims; }
    void sceneTouchBegan(Touch*) override { ++began; }
    void sceneTouchMoved(Touch*) override { ++moved; }
    void sceneTouchEnded(Touch*) override { ++ended; }
};

// A touch the scene declines reaches none of its rules and gets no moved or ended; Menu still
// works while the scene declines.
TEST(FrameTest, DeclinedTouchReachesNoRuleAndMenuStillWorks) {
    GameDriver driver;
    director().replaceScene(ScreenLayer::makeScene<DecliningScene>());
    driver.wait(1.2);
    auto* scene = driver.screenAs<DecliningScene>();
    ASSERT_NE(scene, nullptr);

    const Vec2 away{500, 300};
    driver.down(away);
    driver.move(away + Vec2{20, 0});
    driver.up(away + Vec2{20, 0});
    EXPECT_EQ(scene->began, 1);
    EXPECT_EQ(scene->moved, 1);
    EXPECT_EQ(scene->ended, 1);

    scene->claims = false;
    driver.down(away);
    driver.move(away + Vec2{20, 0});
    driver.up(away + Vec2{20, 0});
    EXPECT_EQ(scene->began, 1);
    EXPECT_EQ(scene->moved, 1);
    EXPECT_EQ(scene->ended, 1);

    driver.tap(GameDriver::worldCentre(scene->getMenuButton()));
    driver.wait(0.5);
    auto* loading = driver.screenAs<LoadingScreen>();
    ASSERT_NE(loading, nullptr) << driver.screenName();
    EXPECT_EQ(loading->getLevel(), 20);
}

// A touch id that comes back (a new finger with the id of one whose end never came) starts
// afresh: what the old touch was to the scene's rules does not carry over to the new one.
TEST(FrameTest, AnIdThatComesBackStartsAfresh) {
    GameDriver driver;
    director().replaceScene(ScreenLayer::makeScene<DecliningScene>());
    driver.wait(1.2);
    auto* scene = driver.screenAs<DecliningScene>();
    ASSERT_NE(scene, nullptr);

    const Vec2 away{500, 300};
    driver.down(away, 3);  // reaches the scene's rules; its end is never told
    EXPECT_EQ(scene->began, 1);
    scene->claims = false;
    driver.down(away + Vec2{40, 0}, 3);  // the same id, a new finger, which the scene declines
    driver.move(away + Vec2{60, 0}, 3);
    driver.up(away + Vec2{60, 0}, 3);
    EXPECT_EQ(scene->began, 1);
    EXPECT_EQ(scene->moved, 0);
    EXPECT_EQ(scene->ended, 0);
}

}  // namespace

TEST(FrameTest, MenuAndNextSitAtTheTopCornersAndTheSqueezeKeepsThemOnScreen) {
    struct Case {
        Size window;
        Vec2 menu, next;            // in the layer
        Vec2 menuWorld, nextWorld;  // on screen, design units
    };
    const Case cases[] = {
        {{1024, 768}, {50, 713}, {974, 713}, {50, 713}, {974, 713}},
        {{768, 1024}, {50, 969}, {718, 969}, {50, 969}, {718, 969}},
        // phoneScale 0.75, phonePosChange 128: 1097 in the layer, 512 + 585 * 0.75 on screen.
        {{1080, 1920}, {50, 1097}, {718, 1097}, {50, 950.75f}, {718, 950.75f}},
        // A landscape phone squeezes x only: the buttons keep y 713 and stay on screen.
        {{1920, 1080}, {50, 713}, {974, 713}, {165.5f, 713}, {858.5f, 713}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.width << "x" << c.window.height);
        GameDriver driver(windowOf(c.window.width, c.window.height));
        ProbeView* probe = stage(driver);
        Sprite* menu = probe->getMenuButton();
        Sprite* next = probe->getNextButton();
        EXPECT_EQ(menu->getPicture(), "Setting_Menu.png");
        EXPECT_EQ(next->getPicture(), "Setting_next.png");
        EXPECT_EQ(menu->getLocalZOrder(), 100);
        EXPECT_EQ(next->getLocalZOrder(), 100);
        EXPECT_EQ(menu->getPosition(), c.menu);
        EXPECT_EQ(next->getPosition(), c.next);
        const Vec2 menuWorld = GameDriver::worldCentre(menu);
        const Vec2 nextWorld = GameDriver::worldCentre(next);
        EXPECT_NEAR(menuWorld.x, c.menuWorld.x, 1e-3);
        EXPECT_NEAR(menuWorld.y, c.menuWorld.y, 1e-3);
        EXPECT_NEAR(nextWorld.x, c.nextWorld.x, 1e-3);
        EXPECT_NEAR(nextWorld.y, c.nextWorld.y, 1e-3);
        EXPECT_EQ(menu->getOpacity(), 255);
        EXPECT_EQ(next->getScaleX(), 1.0f);
    }
}

TEST(FrameTest, NoTouchReachesTheSceneBeforeItsRegistrationDelay) {
    for (float delay : {1.0f, 2.0f}) {
        SCOPED_TRACE(testing::Message() << delay << " s");
        GameDriver driver;
        ProbeConfig config;
        config.frame.registerDelay = delay;
        ProbeView* probe = stage(driver, config);
        const double start = driver.time();
        waitUntil(driver, start + delay - 0.1);
        driver.tap(kSceneSpot);
        driver.tap(GameDriver::worldCentre(probe->getMenuButton()));
        EXPECT_EQ(probe->getTouchListener(), nullptr);
        EXPECT_TRUE(probe->heard.empty());
        EXPECT_EQ(probe->getMenuButton()->getOpacity(), 255);
        waitUntil(driver, start + delay + 0.05);
        driver.tap(kSceneSpot);
        EXPECT_EQ(probe->heard.size(), 2u);
    }
}

// Menu: the busy mark at once, every further touch ignored, the loading screen for the level
// screen with the ad flag 0.5 s later.
TEST(FrameTest, MenuTapMarksTheSceneBusyAndLeavesForTheLevelScreenWithAnAd) {
    for (Size window : {Size(1024, 768), Size(1080, 1920)}) {
        SCOPED_TRACE(testing::Message() << window.width << "x" << window.height);
        GameDriver driver(windowOf(window.width, window.height));
        ProbeView* probe = stageReady(driver);
        whichLevel = 3;
        driver.audio().clear();
        Sprite* menu = probe->getMenuButton();
        const Vec2 menuAt = GameDriver::worldCentre(menu);
        const Vec2 nextAt = GameDriver::worldCentre(probe->getNextButton());
        const double tapped = driver.time();
        driver.tap(menuAt);
        EXPECT_EQ(menu->getOpacity(), 254);  // the busy mark of a leaving scene
        EXPECT_TRUE(probe->isLeaving());
        EXPECT_EQ(effectsPlayed(driver, "touch.mp3"), 1);
        EXPECT_TRUE(probe->heard.empty());
        waitUntil(driver, tapped + 0.2);
        EXPECT_NEAR(menu->getScaleX(), 1.1f, 0.01f);  // the tap pulse

        // Within the 0.5 s: a second Menu, a Next and a scene tap are all ignored.
        driver.tap(menuAt);
        driver.tap(nextAt);
        driver.tap(kSceneSpot);
        waitUntil(driver, tapped + 0.45);
        driver.tap(menuAt);
        EXPECT_EQ(effectsPlayed(driver, "touch.mp3"), 1);
        EXPECT_EQ(probe->getNextButton()->getNumberOfRunningActions(), 0u);
        EXPECT_EQ(driver.screenName(), "ProbeView");

        waitUntil(driver, tapped + 0.5 + 1.5 * kFrame);
        ASSERT_EQ(driver.screenName(), "LoadingScreen");
        auto* loading = driver.screenAs<LoadingScreen>();
        EXPECT_EQ(loading->getLevel(), 20);
        EXPECT_TRUE(loading->getAdFlag());
        EXPECT_EQ(loading->getLabel()->getString(), "Ad is");
        EXPECT_EQ(whichLevel, 3);
    }
}

// The frame keeps the touches it takes: a touch on Menu or Next, or any touch while leaving,
// sends no moved or ended to the scene's rules; one the scene began with still ends there.
TEST(FrameTest, MovedAndEndedFollowOnlyTouchesThatBeganInTheScenesRules) {
    GameDriver driver;
    ProbeView* probe = stageReady(driver);
    const View& view = director().getView();
    director().touchBegan(1, view.designToView(kSceneSpot));  // a second finger, in the scene
    driver.frames(1);
    driver.down(GameDriver::worldCentre(probe->getMenuButton()));
    driver.move({600, 300});
    driver.up({600, 300});
    driver.down(kSceneSpot);  // while leaving
    driver.up(kSceneSpot);
    director().touchMoved(1, view.designToView({520, 310}));
    director().touchEnded(1, view.designToView({520, 310}));
    driver.frames(1);
    ASSERT_EQ(probe->heard.size(), 3u);
    EXPECT_EQ(probe->heard[0].phase, 'b');
    EXPECT_EQ(probe->heard[1].phase, 'm');
    EXPECT_EQ(probe->heard[2].phase, 'e');
    EXPECT_EQ(probe->heard[2].point, Vec2(520, 310));
}

// Next: 0.5 s later whichLevel takes the scene's next level and the loading screen opens the
// route level with the scene's ad flag.
TEST(FrameTest, NextTapSetsWhichLevelAndOpensTheRouteLevelWithTheScenesAdFlag) {
    struct Case {
        int next;
        int route;
        bool ad;
    };
    for (const Case& c : {Case{5, -1, false}, Case{6, -1, true}, Case{19, 20, true}}) {
        SCOPED_TRACE(testing::Message()
                     << "next " << c.next << " route " << c.route << " ad " << c.ad);
        for (Size window : {Size(1024, 768), Size(1080, 1920)}) {
            SCOPED_TRACE(testing::Message() << window.width << "x" << window.height);
            GameDriver driver(windowOf(window.width, window.height));
            ProbeConfig config;
            config.next = c.next;
            config.route = c.route;
            config.ad = c.ad;
            ProbeView* probe = stageReady(driver, config);
            whichLevel = 4;
            driver.audio().clear();
            const double tapped = driver.time();
            driver.tap(GameDriver::worldCentre(probe->getNextButton()));
            EXPECT_EQ(probe->getMenuButton()->getOpacity(), 254);
            EXPECT_EQ(effectsPlayed(driver, "touch.mp3"), 1);
            waitUntil(driver, tapped + 0.2);
            EXPECT_NEAR(probe->getNextButton()->getScaleX(), 1.1f, 0.01f);
            driver.tap(GameDriver::worldCentre(probe->getMenuButton()));  // ignored: leaving
            waitUntil(driver, tapped + 0.45);
            EXPECT_EQ(whichLevel, 4);
            waitUntil(driver, tapped + 0.5 + 1.5 * kFrame);
            EXPECT_EQ(whichLevel, c.next);
            auto* loading = driver.screenAs<LoadingScreen>();
            ASSERT_NE(loading, nullptr);
            EXPECT_EQ(loading->getLevel(), c.route >= 0 ? c.route : c.next);
            EXPECT_EQ(loading->getAdFlag(), c.ad);
            EXPECT_EQ(effectsPlayed(driver, "touch.mp3"), 1);
        }
    }
}

TEST(FrameTest, NextAtScaleZeroCannotBeHitUntilTheCompletionCueGrowsIt) {
    GameDriver driver;
    ProbeConfig config;
    config.frame.nextStartsHidden = true;
    ProbeView* probe = stageReady(driver, config);
    Sprite* next = probe->getNextButton();
    EXPECT_EQ(next->getScaleX(), 0.0f);
    EXPECT_EQ(next->getScaleY(), 0.0f);
    const Vec2 at = GameDriver::worldCentre(next);
    driver.tap(at);
    EXPECT_FALSE(probe->isLeaving());
    EXPECT_EQ(probe->heard.size(), 2u);  // the scene's own rules got it

    probe->playCompletionCue();
    driver.wait(0.3);
    EXPECT_NEAR(next->getScaleX(), 0.8f, 0.01f);
    driver.tap(at);
    EXPECT_TRUE(probe->isLeaving());
}

// A cancelled touch goes through the touch-ended rules; points are in the layer's coordinates
// (the portrait phone squeeze undone).
TEST(FrameTest, CancelledTouchIsHandledExactlyAsAnEndedOne) {
    const Vec2 from{200, 300}, to{300, 400};
    // 1080 x 1920: the layer is squeezed to 0.75 about y 512.
    const auto layerPoint = [](Vec2 p) { return Vec2(p.x, 512 + (p.y - 512) / 0.75f); };
    std::vector<std::vector<ProbeView::Heard>> runs;
    for (bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "ended");
        GameDriver driver(windowOf(1080, 1920));
        ProbeView* probe = stageReady(driver);
        driver.down(from);
        driver.move(to);
        if (cancelled) {
            driver.cancel(to);
        } else {
            driver.up(to);
        }
        ASSERT_EQ(probe->heard.size(), 3u);
        EXPECT_EQ(probe->heard[0].phase, 'b');
        EXPECT_EQ(probe->heard[1].phase, 'm');
        EXPECT_EQ(probe->heard[2].phase, 'e');
        EXPECT_NEAR(probe->heard[0].point.x, layerPoint(from).x, 0.01);
        EXPECT_NEAR(probe->heard[0].point.y, layerPoint(from).y, 0.01);
        EXPECT_NEAR(probe->heard[2].point.y, layerPoint(to).y, 0.01);
        runs.push_back(probe->heard);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(FrameTest, CompletionCuePlaysOnceWhileNextPulses) {
    GameDriver driver;
    ProbeConfig config;
    config.frame.nextStartsHidden = true;
    ProbeView* probe = stageReady(driver, config);
    Sprite* next = probe->getNextButton();
    driver.audio().clear();
    const double cued = driver.time();
    probe->playCompletionCue();
    driver.wait(0.1);
    probe->playCompletionCue();
    EXPECT_EQ(effectsPlayed(driver, "View Complate Particle.mp3"), 1);
    int bursts = 0;
    for (const auto& child : probe->getChildren()) {
        if (auto* p = dynamic_cast<ParticleSystem*>(child.get());
            p != nullptr && p->getDescription() == "longstar.plist") {
            ++bursts;
        }
    }
    EXPECT_EQ(bursts, 1);
    // From scale 0 the button grows to 0.8, then pulses 1.0, 0.8, ... for good.
    const float expected[] = {0.8f, 1.0f, 0.8f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        waitUntil(driver, cued + 0.3 * (i + 1));
        EXPECT_NEAR(next->getScaleX(), expected[i], 0.02f) << "at " << 0.3 * (i + 1) << " s";
        EXPECT_NEAR(next->getScaleY(), expected[i], 0.02f);
    }
    probe->playCompletionCue();
    EXPECT_EQ(effectsPlayed(driver, "View Complate Particle.mp3"), 1);
    EXPECT_EQ(next->getNumberOfRunningActions(), 1u);
}

// HoldTouchOFF(t) switches touch off for t seconds; a second one restarts the wait. The
// listener variant leaves the keys alone; the dispatcher variant stops keys as well.
TEST(FrameTest, HoldTouchOffSwitchesTouchForItsTimeAndASecondHoldCancelsTheFirstsSwitchOn) {
    for (TouchSwitch variant : {TouchSwitch::Listener, TouchSwitch::Dispatcher}) {
        const bool dispatcher = variant == TouchSwitch::Dispatcher;
        SCOPED_TRACE(dispatcher ? "dispatcher" : "listener");
        GameDriver driver;
        ProbeConfig config;
        config.frame.touchSwitch = variant;
        ProbeView* probe = stageReady(driver, config);
        const auto touchOn = [&] {
            return dispatcher ? eventDispatcher().isEnabled()
                              : probe->getTouchListener()->isEnabled();
        };
        const auto heardTap = [&] {
            const std::size_t before = probe->heard.size();
            driver.tap(kSceneSpot);
            return probe->heard.size() > before;
        };

        const double held = driver.time();
        probe->HoldTouchOFF(1.0f);
        EXPECT_FALSE(touchOn());
        EXPECT_FALSE(heardTap());
        driver.keyBack();
        EXPECT_EQ(probe->keys, dispatcher ? 0 : 1);
        if (!dispatcher) {
            EXPECT_TRUE(eventDispatcher().isEnabled());
            EXPECT_TRUE(probe->getKeyListener()->isEnabled());
        }
        waitUntil(driver, held + 1.05);
        EXPECT_TRUE(touchOn());
        EXPECT_TRUE(heardTap());

        // A second hold 0.5 s into the first: on again 1 s after the second, not the first.
        const double first = driver.time();
        probe->HoldTouchOFF(1.0f);
        waitUntil(driver, first + 0.5);
        probe->HoldTouchOFF(1.0f);
        waitUntil(driver, first + 1.2);
        EXPECT_FALSE(touchOn());
        EXPECT_FALSE(heardTap());
        waitUntil(driver, first + 1.55);
        EXPECT_TRUE(touchOn());
        EXPECT_TRUE(heardTap());

        probe->DisableTouch();
        EXPECT_FALSE(heardTap());
        probe->EnableTouch();
        EXPECT_TRUE(heardTap());
    }
}

// A dispatcher-variant screen replaced while it holds the dispatcher off, before its own
// switch-on runs, must not leave the game deaf: the next screen takes touches.
TEST(FrameTest, ScreenLeavingWhileHoldingTheDispatcherOffGivesItBack) {
    GameDriver driver;
    ProbeView* probe = stageReady(driver, dispatcherVariant());
    probe->HoldTouchOFF(5.0f);
    // The activity ends itself 0.2 s later, as a scene's timer would.
    scheduler().scheduleOnce(
        probe, "leave", [](float) { LoadingScreen::goTo(20, false); }, 0.2);
    driver.wait(0.3);
    EXPECT_EQ(driver.screenName(), "LoadingScreen");
    EXPECT_TRUE(eventDispatcher().isEnabled());
    driver.wait(2.0);
    ASSERT_EQ(driver.screenName(), "LevelScreen");
    int* heard = listenFrontMost();
    driver.tap({512, 384});
    EXPECT_EQ(*heard, 1);
}

TEST(FrameTest, ScreenReplacedBeforeItEverRanGivesBackTheDispatcherItHeld) {
    GameDriver driver;
    ProbeConfig holding = dispatcherVariant();
    holding.onBuild = [](ScreenLayer& screen) { screen.HoldTouchOFF(5.0f); };
    director().replaceScene(probeScene(holding));
    EXPECT_FALSE(eventDispatcher().isEnabled());
    // Replaced in the same frame: it never comes on stage.
    ProbeView* probe = stageReady(driver);
    EXPECT_TRUE(eventDispatcher().isEnabled());
    driver.tap(kSceneSpot);
    EXPECT_EQ(probe->heard.size(), 2u);
}

// The incoming screen's own hold survives the outgoing screen's give-back.
TEST(FrameTest, NextScreensOwnHoldOutlastsTheGiveBackOfTheScreenItReplaces) {
    GameDriver driver;
    ProbeView* first = stageReady(driver, dispatcherVariant());
    first->HoldTouchOFF(5.0f);
    ProbeConfig holding = dispatcherVariant();
    holding.onBuild = [](ScreenLayer& screen) { screen.HoldTouchOFF(1.5f); };
    ProbeView* second = stage(driver, holding);
    const double entered = driver.time();
    EXPECT_FALSE(eventDispatcher().isEnabled());
    waitUntil(driver, entered + 1.4);
    EXPECT_FALSE(eventDispatcher().isEnabled());
    waitUntil(driver, entered + 1.55);
    EXPECT_TRUE(eventDispatcher().isEnabled());
    driver.tap(kSceneSpot);
    EXPECT_EQ(second->heard.size(), 2u);
}

// A fade holds events back while it runs; one cut short by another replacement, plain or
// faded, must lift that block.
TEST(FrameTest, FadeInterruptedByAnotherReplacementLeavesTouchWorking) {
    for (bool secondFades : {false, true}) {
        SCOPED_TRACE(secondFades ? "fade cut by a fade" : "fade cut by a replacement");
        GameDriver driver;
        stageReady(driver);
        director().replaceSceneWithFade(probeScene(), 1.0);
        driver.frames(1);
        EXPECT_TRUE(director().isInTransition());
        EXPECT_TRUE(eventDispatcher().isBlocked());
        driver.wait(0.3);
        if (secondFades) {
            director().replaceSceneWithFade(probeScene(), 0.5);
        } else {
            director().replaceScene(probeScene());
        }
        driver.frames(1);
        auto* last = driver.screenAs<ProbeView>();
        ASSERT_NE(last, nullptr);
        driver.wait(1.1);
        EXPECT_FALSE(director().isInTransition());
        EXPECT_FALSE(eventDispatcher().isBlocked());
        EXPECT_EQ(driver.screenAs<ProbeView>(), last);
        driver.tap(kSceneSpot);
        EXPECT_EQ(last->heard.size(), 2u);
    }
}
