#include <gtest/gtest.h>

#include "engine/EngineFixture.h"
#include "engine/runtime/Scheduler.h"

using namespace engine;
using engine::testing::EngineTest;

using SchedulerTest = EngineTest;

TEST_F(SchedulerTest, OnceFiresAfterItsDelayAndRepeatingEveryInterval) {
    Scene* scene = stage();
    int once = 0, every = 0, perFrame = 0;
    scheduler().scheduleOnce(
        scene, "once", [&](float) { ++once; }, 1.0);
    scheduler().schedule(
        scene, "every", [&](float) { ++every; }, 0.5);
    scheduler().schedule(
        scene, "frame",
        [&](float dt) {
            EXPECT_FLOAT_EQ(dt, static_cast<float>(engine::testing::kFrame));
            ++perFrame;
        },
        0);
    frames(59);
    EXPECT_EQ(once, 0);
    EXPECT_EQ(every, 1);
    frames(1);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(every, 2);
    seconds(2);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(every, 6);
    EXPECT_EQ(perFrame, 180);
}

TEST_F(SchedulerTest, CancelByKeyAndReplaceByKey) {
    Scene* scene = stage();
    int a = 0, b = 0;
    scheduler().scheduleOnce(
        scene, "k", [&](float) { ++a; }, 0.5);
    scheduler().scheduleOnce(
        scene, "k", [&](float) { ++b; }, 0.5);  // replaces
    scheduler().scheduleOnce(
        scene, "other", [&](float) { ++a; }, 0.5);
    scheduler().unschedule(scene, "other");
    EXPECT_TRUE(scheduler().isScheduled(scene, "k"));
    seconds(1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(scheduler().isScheduled(scene, "k"));
}

TEST_F(SchedulerTest, TimersDieWithTheirNode) {
    Scene* scene = stage();
    auto* child = scene->addChild(Node::create());
    int fired = 0;
    scheduler().schedule(
        child, "tick", [&](float) { ++fired; }, 0.1);
    frames(6);
    EXPECT_EQ(fired, 1);
    child->removeFromParent();
    frames(1);  // destroyed at the end of this step
    EXPECT_EQ(scheduler().size(), 0u);
    seconds(1);
    EXPECT_EQ(fired, 1);
}

TEST_F(SchedulerTest, CallbackMayRescheduleItsOwnKey) {
    Scene* scene = stage();
    int fired = 0;
    std::function<void(float)> again = [&](float) {
        ++fired;
        scheduler().scheduleOnce(scene, "again", again, 0.5);
    };
    scheduler().scheduleOnce(scene, "again", again, 0.5);
    seconds(2);
    EXPECT_EQ(fired, 4);
}
