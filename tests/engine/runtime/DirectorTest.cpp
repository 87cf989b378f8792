#include <gtest/gtest.h>

#include "engine/EngineFixture.h"
#include "engine/actions/Actions.h"
#include "engine/events/EventDispatcher.h"
#include "engine/runtime/Scheduler.h"
#include "engine/scene/Sprite.h"

using namespace engine;
using engine::testing::EngineTest;

using DirectorTest = EngineTest;

TEST_F(DirectorTest, ViewConvertsWindowPixelsToDesignUnitsWithExactFit) {
    boot({1920, 1080});
    const View& view = director().getView();
    EXPECT_EQ(view.getDesignResolution(), Size(1024, 768));
    const Vec2 p = view.viewToDesign({960, 0});
    EXPECT_FLOAT_EQ(p.x, 512);
    EXPECT_FLOAT_EQ(p.y, 768);
    const Vec2 q = view.viewToDesign({1920, 1080});
    EXPECT_FLOAT_EQ(q.x, 1024);
    EXPECT_FLOAT_EQ(q.y, 0);
    boot({1080, 1920});
    EXPECT_EQ(director().getView().getDesignResolution(), Size(768, 1024));
    EXPECT_EQ(View::designSizeFor({768, 1024}), Size(768, 1024));
    EXPECT_EQ(View::designSizeFor({1024, 768}), Size(1024, 768));
}

TEST_F(DirectorTest, ReplacementWaitsForTheFrameBoundary) {
    Scene* first = stage();
    auto second = Scene::create();
    Scene* secondRaw = second.get();
    Scene* seenInside = nullptr;
    first->runAction(Call::create([&] {
        director().replaceScene(std::move(second));
        seenInside = director().getRunningScene();
    }));
    frames(1);
    EXPECT_EQ(seenInside, first);
    EXPECT_EQ(director().getRunningScene(), secondRaw);
    EXPECT_TRUE(secondRaw->isRunning());
}

// A scene replaced from inside its own action callback, and destroyed with actions, timers and
// listeners still pending: clean under the address sanitizer.
TEST_F(DirectorTest, SceneReplacedFromItsOwnCallbackIsDestroyedSafely) {
    Scene* first = stage();
    auto* child = first->addChild(Node::create());
    int later = 0;
    child->runAction(Sequence::create(
        Call::create([] { director().replaceScene(Scene::create()); }),
        Call::create([&] { ++later; }), Delay::create(5), Call::create([&] { ++later; })));
    scheduler().schedule(
        child, "t", [&](float) { ++later; }, 1.0);
    auto listener = TouchListener::create();
    listener->onTouchBegan = [&](Touch*, Event*) { return ++later > 0; };
    eventDispatcher().addListener(listener, child);
    frames(1);
    EXPECT_EQ(later, 1);  // the rest of that step's sequence still ran; then the scene went
    EXPECT_NE(director().getRunningScene(), first);
    seconds(6);
    director().touchBegan(0, {10, 10});
    EXPECT_EQ(later, 1);
    EXPECT_EQ(scheduler().size(), 0u);
}

TEST_F(DirectorTest, FadeShowsTheIncomingSceneAndHoldsEventsBack) {
    stage();
    auto next = Scene::create();
    Scene* nextRaw = next.get();
    int touches = 0;
    int keys = 0;
    auto listener = TouchListener::create();
    listener->onTouchBegan = [&](Touch*, Event*) { return ++touches > 0; };
    eventDispatcher().addListener(listener, nextRaw);
    auto keyListener = KeyListener::create();
    keyListener->onKeyPressed = [&](KeyCode, Event*) { ++keys; };
    keyListener->onKeyReleased = [&](KeyCode, Event*) { ++keys; };
    eventDispatcher().addListener(keyListener, nextRaw);
    director().replaceSceneWithFade(std::move(next), 1.0);
    frames(1);
    EXPECT_EQ(director().getRunningScene(), nextRaw);
    EXPECT_TRUE(director().isInTransition());
    // Touches and keys alike are held back while the fade runs.
    director().touchBegan(0, {5, 5});
    director().touchEnded(0, {5, 5});
    director().keyPressed(KeyCode::Back);
    director().keyReleased(KeyCode::Back);
    EXPECT_EQ(touches, 0);
    EXPECT_EQ(keys, 0);
    seconds(1);
    EXPECT_FALSE(director().isInTransition());
    director().touchBegan(0, {5, 5});
    director().keyPressed(KeyCode::Back);
    director().keyReleased(KeyCode::Back);
    EXPECT_EQ(touches, 1);
    EXPECT_EQ(keys, 2);
    EXPECT_TRUE(eventDispatcher().isEnabled());
}

// In the background the loop stands still: a fade and a pending switch wait where they stood,
// and input is dropped; on return they go on from there.
TEST_F(DirectorTest, PauseHoldsFadesAndSwitchesAndDropsInput) {
    stage();
    auto faded = Scene::create();
    Scene* fadedRaw = faded.get();
    director().replaceSceneWithFade(std::move(faded), 1.0);
    frames(1);
    seconds(0.5);
    ASSERT_TRUE(director().isInTransition());
    director().pause();
    seconds(2);
    EXPECT_TRUE(director().isInTransition());
    auto next = Scene::create();
    Scene* nextRaw = next.get();
    director().replaceScene(std::move(next));
    frames(10);
    EXPECT_EQ(director().getRunningScene(), fadedRaw);
    EXPECT_TRUE(director().hasPendingScene());
    director().resume();
    frames(1);
    EXPECT_EQ(director().getRunningScene(), nextRaw);
    EXPECT_FALSE(director().isInTransition());  // a switch during a fade ends it at once

    // The rest of a fade paused half-way runs after the return.
    auto last = Scene::create();
    director().replaceSceneWithFade(std::move(last), 1.0);
    frames(1);
    seconds(0.5);
    director().pause();
    seconds(3);
    director().resume();
    seconds(0.45);
    EXPECT_TRUE(director().isInTransition());
    seconds(0.1);
    EXPECT_FALSE(director().isInTransition());

    int touches = 0;
    int keys = 0;
    auto touch = TouchListener::create();
    touch->onTouchBegan = [&](Touch*, Event*) { return ++touches > 0; };
    eventDispatcher().addListener(touch, director().getRunningScene());
    auto key = KeyListener::create();
    key->onKeyReleased = [&](KeyCode, Event*) { ++keys; };
    eventDispatcher().addListener(key, director().getRunningScene());
    director().pause();
    director().touchBegan(0, {5, 5});
    director().touchEnded(0, {5, 5});
    director().keyPressed(KeyCode::Back);
    director().keyReleased(KeyCode::Back);
    EXPECT_EQ(touches, 0);
    EXPECT_EQ(keys, 0);
    director().resume();
    director().touchBegan(0, {5, 5});
    director().touchEnded(0, {5, 5});
    director().keyReleased(KeyCode::Back);
    EXPECT_EQ(touches, 1);
    EXPECT_EQ(keys, 1);
}

TEST_F(DirectorTest, PauseStopsTimeForTimersAndActionsButNotTheClock) {
    Scene* scene = stage();
    scene->runAction(MoveTo::create(1, {10, 0}));
    int fired = 0;
    scheduler().scheduleOnce(
        scene, "x", [&](float) { ++fired; }, 0.5);
    director().pause();
    seconds(2);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(scene->getPosition(), Vec2(0, 0));
    EXPECT_NEAR(director().getTime(), 2.0, 1e-9);
    director().resume();
    seconds(1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(scene->getPosition(), Vec2(10, 0));
    director().end();
    EXPECT_TRUE(director().hasEnded());
    const auto framesBefore = director().getFrameCount();
    frames(5);
    EXPECT_EQ(director().getFrameCount(), framesBefore);
}

namespace {

// A scene covered by one colour.
std::unique_ptr<Scene> sceneOf(Color4B c) {
    auto scene = Scene::create();
    auto image = std::make_shared<Image>(4, 4);
    image->fill(c);
    auto cover = Sprite::createWithTexture(std::make_shared<Texture>("", image));
    const Size design = director().getWinSize();
    cover->setScale(design.width / 4, design.height / 4);
    cover->setPosition(design.width / 2, design.height / 2);
    scene->addChild(std::move(cover));
    return scene;
}

Color4B centre() {
    const Image* s = director().getSurface();
    return s->at(s->width() / 2, s->height() / 2);
}

void expectColour(Color4B actual, Color4B expected) {
    EXPECT_NEAR(actual.r, expected.r, 2);
    EXPECT_NEAR(actual.g, expected.g, 2);
    EXPECT_NEAR(actual.b, expected.b, 2);
    EXPECT_NEAR(actual.a, expected.a, 2);
}

}  // namespace

TEST_F(DirectorTest, DesignSizeIsLandscapeOnlyForAWindowWiderThanHigh) {
    EXPECT_EQ(View::designSizeFor({800, 800}), Size(768, 1024));
    EXPECT_EQ(View::designSizeFor({801, 800}), Size(1024, 768));
    boot({512, 768});
    const Vec2 p = director().getView().viewToDesign({128, 192});  // x by 1.5, y by 4/3, y up
    EXPECT_FLOAT_EQ(p.x, 192);
    EXPECT_FLOAT_EQ(p.y, 768);
}

// One step: timers, then actions, then the scene switch they asked for, then drawing.
TEST_F(DirectorTest, AFrameRunsTimersThenActionsThenTheSwitchThenDrawing) {
    boot({64, 48});
    director().runWithScene(sceneOf({255, 0, 0, 255}));
    Scene* first = director().getRunningScene();
    director().attachSurface();
    std::vector<std::string> log;
    first->runAction(Call::create([&] {
        log.push_back(director().getRunningScene() == first ? "action, first on stage"
                                                            : "action, too late");
    }));
    scheduler().scheduleOnce(
        first, "switch",
        [&](float) {
            log.push_back("timer");
            director().replaceScene(sceneOf({0, 255, 0, 255}));
        },
        0);
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"timer", "action, first on stage"}));
    EXPECT_NE(director().getRunningScene(), first);
    expectColour(centre(), {0, 255, 0, 255});  // the frame drawn shows the new scene
}

// The fade: the old scene darkens into the colour in the first half, the new one comes out of
// it in the second; events are held back for exactly its duration.
TEST_F(DirectorTest, FadeShowsTheOldSceneIntoTheColourAndTheNewOneOutOfIt) {
    boot({64, 48});
    director().runWithScene(sceneOf({255, 0, 0, 255}));
    director().attachSurface();
    auto next = sceneOf({0, 255, 0, 255});
    int touches = 0;
    auto listener = TouchListener::create();
    listener->onTouchBegan = [&](Touch*, Event*) { return ++touches > 0; };
    eventDispatcher().addListener(listener, next.get());
    director().replaceSceneWithFade(std::move(next), 1.0, {0, 0, 255});
    frames(1);  // the fade starts: the old scene as it was
    expectColour(centre(), {255, 0, 0, 255});
    frames(15);  // a quarter: half way into the colour
    expectColour(centre(), {128, 0, 128, 255});
    frames(15);  // half: all colour
    expectColour(centre(), {0, 0, 255, 255});
    frames(15);  // three quarters: half way out, to the new scene
    expectColour(centre(), {0, 128, 128, 255});
    frames(14);
    EXPECT_TRUE(director().isInTransition());
    director().touchBegan(0, {5, 5});
    director().touchEnded(0, {5, 5});
    EXPECT_EQ(touches, 0);
    frames(1);  // 1 s after it started
    EXPECT_FALSE(director().isInTransition());
    expectColour(centre(), {0, 255, 0, 255});
    director().touchBegan(0, {5, 5});
    EXPECT_EQ(touches, 1);
}

// Any duration gives a frame count in range: none for nothing or nonsense, and a huge one
// for a huge span rather than an overflowed conversion.
TEST_F(DirectorTest, FrameCountsOfAnyDurationAreInRange) {
    EXPECT_EQ(director().framesIn(1.0), 60);
    EXPECT_EQ(director().framesIn(0), 0);
    EXPECT_EQ(director().framesIn(-5), 0);
    EXPECT_EQ(director().framesIn(std::nan("")), 0);
    for (double huge : {1e12, 1e19, 1e300, HUGE_VAL}) {
        EXPECT_GE(director().framesIn(huge), 1'000'000'000'000) << huge;
    }
}

// Touch points from the platform, however wild, reach the game finite.
TEST_F(DirectorTest, TouchPointsReachTheGameFinite) {
    boot({320, 240});  // a scale below 1, where a float's range ends soonest
    Scene* scene = stage();
    std::vector<Vec2> seen;
    auto listener = std::make_unique<TouchListener>();
    listener->onTouchBegan = [&](Touch* t, Event*) {
        seen.push_back(t->getLocation());
        return true;
    };
    listener->onTouchMoved = [&](Touch* t, Event*) { seen.push_back(t->getLocation()); };
    listener->onTouchEnded = [&](Touch* t, Event*) { seen.push_back(t->getLocation()); };
    eventDispatcher().addListener(std::move(listener), scene);
    const float big = 3.4e38f;
    director().touchBegan(0, {big, -big});
    director().touchMoved(0, {std::nanf(""), HUGE_VALF});
    director().touchEnded(0, {-big, 1e30f});
    ASSERT_EQ(seen.size(), 3u);
    for (Vec2 p : seen) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << p.x << "," << p.y;
    }
}

// Frame statistics are off at first; on, they count what is on stage and cover only the top
// left corner of the frame; off again, the frame is the game's alone.
TEST_F(DirectorTest, FrameStatisticsShowInTheTopLeftCornerOnly) {
    boot({320, 240});
    director().runWithScene(sceneOf({255, 0, 0, 255}));
    director().attachSurface();
    EXPECT_FALSE(director().isDisplayStats());
    frames(2);
    const Image plain = *director().getSurface();

    director().setDisplayStats(true);
    frames(1);
    // The scene and its cover sprite; no action runs. Frame 3 at 3/60 s.
    EXPECT_EQ(director().statsText(), "frame 3  0.05 s  2 nodes  0 actions");
    const Image& shown = *director().getSurface();
    int changedTopLeft = 0;
    int changedElsewhere = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const bool differs = !(shown.at(x, y) == plain.at(x, y));
            const bool topLeft = x < shown.width() * 15 / 16 && y < shown.height() / 6;
            (topLeft ? changedTopLeft : changedElsewhere) += differs ? 1 : 0;
        }
    }
    EXPECT_GT(changedTopLeft, 100);
    EXPECT_EQ(changedElsewhere, 0);

    director().setDisplayStats(false);
    frames(1);
    EXPECT_TRUE(*director().getSurface() == plain);
}
