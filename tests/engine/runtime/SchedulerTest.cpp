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

// The time past a call counts towards the next one: 0.125 s is not a whole number of frames,
// yet the timer runs 80 times in 10 s, call k in the frame where 0.125 k s is reached.
TEST_F(SchedulerTest, RepeatingTimerKeepsAPeriodThatIsNotWholeFrames) {
    Scene* scene = stage();
    std::vector<std::uint64_t> at;
    scheduler().schedule(
        scene, "tick", [&](float) { at.push_back(director().getFrameCount()); }, 0.125);
    seconds(10);
    EXPECT_EQ(at.size(), 80u);
    ASSERT_GE(at.size(), 4u);
    EXPECT_EQ(at[0], 8u);  // 7.5 frames, rounded up
    EXPECT_EQ(at[1], 15u);
    EXPECT_EQ(at[2], 23u);
    EXPECT_EQ(at[3], 30u);
}

TEST_F(SchedulerTest, RepeatCountDelayAndInterval) {
    Scene* scene = stage();
    std::vector<std::uint64_t> counted, delayed;
    // repeat 2: three calls in all, 0.1 s apart.
    scheduler().schedule(
        scene, "counted", [&](float) { counted.push_back(director().getFrameCount()); }, 0.1, 2);
    // First after the delay of 1 s, then every 0.5 s.
    scheduler().schedule(
        scene, "delayed", [&](float) { delayed.push_back(director().getFrameCount()); }, 0.5,
        Scheduler::kRepeatForever, 1.0);
    seconds(2);
    EXPECT_EQ(counted, (std::vector<std::uint64_t>{6, 12, 18}));
    EXPECT_EQ(delayed, (std::vector<std::uint64_t>{60, 90, 120}));
    EXPECT_FALSE(scheduler().isScheduled(scene, "counted"));
    EXPECT_TRUE(scheduler().isScheduled(scene, "delayed"));
}

// Timers of a node that is not on the stage do not tick; its time starts when it enters.
TEST_F(SchedulerTest, TimersOfANodeOffStageWaitUntilItEnters) {
    Scene* scene = stage();
    auto loose = Node::create();
    int fired = 0;
    scheduler().scheduleOnce(
        loose.get(), "once", [&](float) { ++fired; }, 0.5);
    frames(60);
    EXPECT_EQ(fired, 0);
    scene->addChild(std::move(loose));
    frames(29);
    EXPECT_EQ(fired, 0);
    frames(1);
    EXPECT_EQ(fired, 1);
}

// Within one step: a timer scheduled there starts counting in the next step, one cancelled
// there does not run, and the timers of a node removed there stop at once.
TEST_F(SchedulerTest, SchedulingCancellingAndRemovalDuringAStep) {
    Scene* scene = stage();
    auto* child = scene->addChild(Node::create());
    std::vector<std::string> log;
    scheduler().scheduleOnce(
        scene, "first",
        [&](float) {
            log.push_back("first@" + std::to_string(director().getFrameCount()));
            scheduler().schedule(
                scene, "added",
                [&](float) {
                    log.push_back("added@" + std::to_string(director().getFrameCount()));
                },
                0, 0);
            scheduler().unschedule(scene, "cancelled");
            child->removeFromParent();
        },
        0.5);
    scheduler().scheduleOnce(
        scene, "cancelled", [&](float) { log.push_back("cancelled"); }, 0.5);
    scheduler().scheduleOnce(
        child, "child", [&](float) { log.push_back("child"); }, 0.5);
    frames(31);
    EXPECT_EQ(log, (std::vector<std::string>{"first@30", "added@31"}));
}
