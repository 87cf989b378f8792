/*
 * Runs actions on nodes of a live scene in fixed steps of 1/60 s and compares position, scale,
 * rotation, opacity or picture after a known number of frames. The fixture boots the engine, puts
 * a scene on stage and adds one node; tests that need more nodes hang them on the same scene.
 * Actions advance only when frames(), seconds() or framesUntilIdle() step the director, so each
 * test starts an action first and then lets time pass. The director is shared by all tests and is
 * reset around each of them. Expected times are frame counts: 0.5 s is 30 frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EngineFixture.h"
#include "engine/actions/Actions.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Sprite.h"

using namespace engine;
using engine::testing::EngineTest;

namespace {

class ActionTest : public EngineTest {
  protected:
    void SetUp() override {
        // The base must go first: it resets the director and sets the window, and a scene staged
        // before that would be lost to the reset.
        EngineTest::SetUp();
        scene = stage();
        // Added to a scene already on stage, so its actions run at once; those of a node off stage
        // would wait.
        node = scene->addChild(Node::create());
    }
    // Both pointers are borrowed. The director owns the scene and the scene owns the node, so
    // neither may be used after its owner has let it go.
    Scene* scene = nullptr;
    Node* node = nullptr;
};

// Frames until the node has no running action (at most `limit`).
int framesUntilIdle(Node* n, int limit = 1000) {
    // Counting from 1 makes the result the number of steps taken. At least one step is made even
    // if the node is idle from the start, and the node must outlive the steps because it is asked
    // after each one.
    for (int i = 1; i <= limit; ++i) {
        director().stepFrame(engine::testing::kFrame);
        if (n->getNumberOfRunningActions() == 0) {
            return i;
        }
    }
    // The limit was reached. No frame count is negative, so the caller's comparison fails.
    return -1;
}

}  // namespace

TEST_F(ActionTest, EachTimedActionEndsOnTimeAtItsEndState) {
    struct Case {
        const char* name;
        // A factory, so that each case builds its own action right before it is run.
        std::function<ActionPtr()> make;
        std::function<void(Node*)> check;
    };
    // Targets set by value are compared exactly, because an action must land on its target and not
    // on a sum of small steps. Only moveBy allows a tolerance. The eased cases show that a curve
    // that swings past its end still finishes exactly there.
    const std::vector<Case> cases = {
        {"moveTo",
         [] {
             return MoveTo::create(0.5, {100, 50});
         },
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(100, 50)); }},
        {"moveBy",
         [] {
             return MoveBy::create(0.5, {10, -5});
         },
         [](Node* n) {
             EXPECT_NEAR(n->getPositionX(), 10, 1e-4);
             EXPECT_NEAR(n->getPositionY(), -5, 1e-4);
         }},
        {"scaleTo", [] { return ScaleTo::create(0.5, 0.25f); },
         [](Node* n) {
             EXPECT_EQ(n->getScaleX(), 0.25f);
             EXPECT_EQ(n->getScaleY(), 0.25f);
         }},
        {"scaleToXY", [] { return ScaleTo::create(0.5, 2.0f, 3.0f); },
         [](Node* n) {
             EXPECT_EQ(n->getScaleX(), 2.0f);
             EXPECT_EQ(n->getScaleY(), 3.0f);
         }},
        {"rotateTo", [] { return RotateTo::create(0.5, 45); },
         [](Node* n) {
             EXPECT_EQ(n->getRotationX(), 45);
             EXPECT_EQ(n->getRotationY(), 45);
         }},
        {"rotateToXY", [] { return RotateTo::create(0.5, -1, 0); },
         [](Node* n) {
             EXPECT_EQ(n->getRotationX(), -1);
             EXPECT_EQ(n->getRotationY(), 0);
         }},
        {"fadeTo", [] { return FadeTo::create(0.5, 100); },
         [](Node* n) { EXPECT_EQ(n->getOpacity(), 100); }},
        {"fadeOut", [] { return FadeOut::create(0.5); },
         [](Node* n) { EXPECT_EQ(n->getOpacity(), 0); }},
        {"delay", [] { return Delay::create(0.5); }, [](Node*) {}},
        {"elasticOut",
         [] {
             return EaseElasticOut::create(MoveTo::create(0.5, {30, 0}), 0.3f);
         },
         [](Node* n) { EXPECT_EQ(n->getPositionX(), 30); }},
        {"elasticIn",
         [] {
             return EaseElasticIn::create(MoveTo::create(0.5, {30, 0}), 0.4f);
         },
         [](Node* n) { EXPECT_EQ(n->getPositionX(), 30); }},
        {"backOut", [] { return EaseBackOut::create(ScaleTo::create(0.5, 2.0f)); },
         [](Node* n) { EXPECT_EQ(n->getScaleX(), 2.0f); }},
        {"easeOut", [] { return EaseOut::create(ScaleTo::create(0.5, 2.0f), 0.3f); },
         [](Node* n) { EXPECT_EQ(n->getScaleX(), 2.0f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new node for each case, so that no position, scale or opacity is left over from the
        // one before.
        auto* n = scene->addChild(Node::create());
        n->runAction(c.make());
        EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
        EXPECT_EQ(framesUntilIdle(n), 30);  // 0.5 s = 30 frames, removed in the step it ends
        c.check(n);
    }
}

// Half of a move of 60 units puts the node at 30. Stopping the action leaves the node there,
// neither jumping to the target nor going back, and the next 30 frames change nothing.
TEST_F(ActionTest, MidwayValuesInterpolate) {
    node->runAction(MoveTo::create(1.0, {60, 0}));
    frames(30);
    EXPECT_NEAR(node->getPositionX(), 30, 1e-3);
    node->stopAllActions();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    frames(30);
    EXPECT_NEAR(node->getPositionX(), 30, 1e-3);
}

TEST_F(ActionTest, EasingsOvershootOnTheWayAndLandOnTheirEnds) {
    // At both ends of the course the elastic curves must give exactly 0 and 1 for each period;
    // otherwise an eased action would start with a jump or end beside its target.
    for (float p : {0.3f, 0.4f, 0.8f}) {
        EXPECT_EQ(easing::elasticOut(0, p), 0);
        EXPECT_EQ(easing::elasticOut(1, p), 1);
        EXPECT_EQ(easing::elasticIn(0, p), 0);
        EXPECT_EQ(easing::elasticIn(1, p), 1);
    }
    EXPECT_GT(easing::elasticOut(0.15f, 0.3f), 1.0f);  // springs past the end
    EXPECT_LT(easing::elasticIn(0.85f, 0.3f), 0.0f);   // winds back before leaving
    EXPECT_NEAR(easing::backOut(0), 0, 1e-6);
    EXPECT_NEAR(easing::backOut(1), 1, 1e-6);
    EXPECT_GT(easing::backOut(0.7f), 1.0f);
    // A rate below 1 turns ease out into a slow start: halfway through, 0.5 to the power 1/0.3 is
    // about 0.099.
    EXPECT_NEAR(easing::easeOut(0.5f, 0.3f), std::pow(0.5f, 1 / 0.3f), 1e-6);
}

// A fade from 254 back to 255 serves as a busy timer: 255 again only when it ends.
TEST_F(ActionTest, FadeReachesItsTargetOpacityOnlyAtItsEnd) {
    node->setOpacity(254);
    node->runAction(FadeIn::create(1.0));
    // After 59 of 60 frames the value is 254 + 59/60, about 254.98. It must show as 254, so
    // fractions are cut off and not rounded; rounding would report 255 much too early.
    frames(59);
    EXPECT_EQ(node->getOpacity(), 254);
    frames(1);
    EXPECT_EQ(node->getOpacity(), 255);

    node->runAction(FadeTo::create(1.0, 55));
    frames(30);
    // Halfway from 255 to 55: 255 - 100 = 155.
    EXPECT_EQ(node->getOpacity(), 155);
    frames(30);
    EXPECT_EQ(node->getOpacity(), 55);
}

// Steps without duration take no frame of their own. The delay ends in frame 30, and both calls
// and the zero-length move follow within that same step.
TEST_F(ActionTest, ZeroDurationStepsRunInTheStepTheirPredecessorEnds) {
    std::vector<int> firedAt;
    node->runAction(Sequence::create(
        Delay::create(0.5),
        Call::create([&] { firedAt.push_back(static_cast<int>(director().getFrameCount())); }),
        Call::create([&] { firedAt.push_back(static_cast<int>(director().getFrameCount())); }),
        MoveTo::create(0, {5, 5})));
    frames(29);
    EXPECT_TRUE(firedAt.empty());
    frames(1);
    // The frame counter starts from the fixture's reset, so its value equals the frames stepped in
    // this test. Two equal entries show that the second call did not wait for another frame.
    EXPECT_EQ(firedAt, (std::vector<int>{30, 30}));
    EXPECT_EQ(node->getPosition(), Vec2(5, 5));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, SequenceCarriesTimeFromOneStepToTheNext) {
    // Each move takes 15 frames. The second starts from where the first ended, so x stays at 10
    // while y goes from 0 to 20.
    node->runAction(
        Sequence::create(MoveTo::create(0.25, {10, 0}), MoveTo::create(0.25, {10, 20})));
    frames(15);
    EXPECT_EQ(node->getPosition(), Vec2(10, 0));
    frames(15);
    EXPECT_EQ(node->getPosition(), Vec2(10, 20));
}

// The group lasts as long as its longest member. After 30 frames the move is done but the fade is
// halfway, so the group still counts as one running action; it needs 30 more.
TEST_F(ActionTest, SpawnRunsTogetherForTheLongest) {
    node->runAction(Spawn::create(MoveTo::create(0.5, {10, 0}), FadeTo::create(1.0, 0)));
    frames(30);
    EXPECT_EQ(node->getPosition(), Vec2(10, 0));
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(framesUntilIdle(node), 30);
    EXPECT_EQ(node->getOpacity(), 0);
}

TEST_F(ActionTest, RepeatRunsNTimesAndRepeatForeverKeepsItsPeriod) {
    int calls = 0;
    node->runAction(
        Repeat::create(Sequence::create(Delay::create(0.2), Call::create([&] { ++calls; })), 3));
    // Three rounds of 0.2 s make 0.6 s, or 36 frames, with the call at the end of each round
    // included.
    EXPECT_EQ(framesUntilIdle(node), 36);
    EXPECT_EQ(calls, 3);

    int ticks = 0;
    node->runAction(RepeatForever::create(
        Sequence::create(Delay::create(0.25), Call::create([&] { ++ticks; }))));
    seconds(10);
    // 10 s divided by 0.25 s gives 40 rounds. The action stays on the node, since it has no end of
    // its own.
    EXPECT_EQ(ticks, 40);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTest, PulseFromScaleZeroGrowsThenPulses) {
    // From 0 the first round grows to 0.8 in 18 frames and to 1.0 in the next 18. The second round
    // then shrinks from 1.0 back to 0.8, so the growth from 0 is seen only once.
    node->setScale(0);
    node->runAction(RepeatForever::create(
        Sequence::create(ScaleTo::create(0.3, 0.8f), ScaleTo::create(0.3, 1.0f))));
    frames(18);
    EXPECT_FLOAT_EQ(node->getScaleX(), 0.8f);
    frames(18);
    EXPECT_FLOAT_EQ(node->getScaleX(), 1.0f);
    frames(18);
    EXPECT_FLOAT_EQ(node->getScaleX(), 0.8f);
}

// The tag is set on the running action through the pointer that runAction returns. Stopping by tag
// ends that action alone; the fade beside it goes on. The pointer is compared only while the
// action still runs.
TEST_F(ActionTest, StopByTagAndRunningCounts) {
    auto* a = node->runAction(MoveTo::create(1, {1, 1}));
    a->setTag(7);
    node->runAction(FadeTo::create(1, 0));
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);
    EXPECT_EQ(node->getActionByTag(7), a);
    node->stopActionByTag(7);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
}

TEST_F(ActionTest, CallbackMayStopItsOwnActionsAndStartNewOnes) {
    int after = 0;
    // The first call stops the very sequence it is a step of, then starts a move on the same node.
    // Stopping must cut off the second call without touching the move, which was started
    // afterwards.
    node->runAction(Sequence::create(Call::create([this] {
                                         node->stopAllActions();
                                         node->runAction(MoveTo::create(0.1, {7, 7}));
                                     }),
                                     Call::create([&] { ++after; })));
    frames(1);
    EXPECT_EQ(after, 0);  // the rest of the stopped sequence never runs
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    // The move of 0.1 s takes 6 frames, counted from the frame after the one that started it.
    frames(6);
    EXPECT_EQ(node->getPosition(), Vec2(7, 7));
}

TEST_F(ActionTest, ActionsOfNodesOffStageWaitUntilTheyEnter) {
    auto loose = Node::create();
    loose->runAction(MoveTo::create(0.1, {5, 0}));
    frames(10);
    EXPECT_EQ(loose->getPosition(), Vec2(0, 0));
    // The scene takes ownership and `loose` is empty afterwards, so the test goes on with the
    // returned pointer. The ten frames spent off stage do not count: the move still needs its full
    // 6.
    auto* placed = scene->addChild(std::move(loose));
    frames(6);
    EXPECT_EQ(placed->getPosition(), Vec2(5, 0));
}

TEST_F(ActionTest, FrameAnimationShowsEachPictureForItsDelay) {
    // Stands in for picture files: any name yields a 10 x 10 texture. It has to be in place before
    // the first sprite is created.
    textureCache().setLoader(
        [](const std::string& name) { return std::make_shared<Texture>(name, Size(10, 10)); });
    auto* sprite = scene->addChild(Sprite::create("a.png"));
    sprite->runAction(FrameAnimation::create({"f1.png", "f2.png", "f3.png"}, 0.1));
    // At 0.1 s, or 6 frames, a picture, the checks fall in frames 1 and 5 for the first, 7 and 11
    // for the second and 13 for the third. Frames 6 and 12, where the picture changes, are left
    // out on purpose of the checks. By frame 18 the animation is over and the last picture stays.
    frames(1);
    EXPECT_EQ(sprite->getPicture(), "f1.png");
    frames(4);  // 5/60 s: still the first picture's 0.1 s
    EXPECT_EQ(sprite->getPicture(), "f1.png");
    frames(2);
    EXPECT_EQ(sprite->getPicture(), "f2.png");
    frames(4);  // 11/60 s
    EXPECT_EQ(sprite->getPicture(), "f2.png");
    frames(2);
    EXPECT_EQ(sprite->getPicture(), "f3.png");
    frames(5);
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(sprite->getPicture(), "f3.png");
    // The cache is shared between tests, so both the loader and the textures it made are cleared
    // away. The checks above do not leave the test on failure, so this is reached even then.
    textureCache().resetLoader();
    textureCache().clear();
}

// Halfway and a quarter of the way through, each timed action is where a straight course puts
// it: from the node's values when the action starts to its target.
TEST_F(ActionTest, EachTimedActionRunsAStraightCourse) {
    struct Case {
        const char* name;
        // Sets where the course begins. Most starts differ from a new node's values, so an action
        // that ignored them would be caught.
        std::function<void(Node*)> prepare;
        std::function<ActionPtr()> make;
        std::function<void(Node*, float)> check;  // with the fraction of the course run
    };
    // For moveTo from (20, 40) to (120, -60), a quarter of the way is (45, 15) and half is (70,
    // -10). The fades allow a difference of 1 because opacity is a whole number while the straight
    // course is not.
    const std::vector<Case> cases = {
        {"moveTo", [](Node* n) { n->setPosition(20, 40); },
         [] {
             return MoveTo::create(1.0, {120, -60});
         },
         [](Node* n, float f) {
             EXPECT_NEAR(n->getPositionX(), 20 + 100 * f, 1e-3);
             EXPECT_NEAR(n->getPositionY(), 40 - 100 * f, 1e-3);
         }},
        {"moveBy", [](Node* n) { n->setPosition(10, 10); },
         [] {
             return MoveBy::create(1.0, {40, -20});
         },
         [](Node* n, float f) {
             EXPECT_NEAR(n->getPositionX(), 10 + 40 * f, 1e-3);
             EXPECT_NEAR(n->getPositionY(), 10 - 20 * f, 1e-3);
         }},
        {"scaleTo", [](Node* n) { n->setScale(1); }, [] { return ScaleTo::create(1.0, 3.0f); },
         [](Node* n, float f) {
             EXPECT_NEAR(n->getScaleX(), 1 + 2 * f, 1e-4);
             EXPECT_NEAR(n->getScaleY(), 1 + 2 * f, 1e-4);
         }},
        {"scaleToXY", [](Node* n) { n->setScale(2, 0); },
         [] { return ScaleTo::create(1.0, 0.0f, 4.0f); },
         [](Node* n, float f) {
             EXPECT_NEAR(n->getScaleX(), 2 - 2 * f, 1e-4);
             EXPECT_NEAR(n->getScaleY(), 4 * f, 1e-4);
         }},
        {"rotateTo", [](Node* n) { n->setRotation(10); }, [] { return RotateTo::create(1.0, 90); },
         [](Node* n, float f) {
             EXPECT_NEAR(n->getRotationX(), 10 + 80 * f, 1e-3);
             EXPECT_NEAR(n->getRotationY(), 10 + 80 * f, 1e-3);
         }},
        {"rotateToXY", [](Node* n) { n->setRotation(0, 0); },
         [] { return RotateTo::create(1.0, -40, 20); },
         [](Node* n, float f) {
             EXPECT_NEAR(n->getRotationX(), -40 * f, 1e-3);
             EXPECT_NEAR(n->getRotationY(), 20 * f, 1e-3);
         }},
        {"fadeOut", [](Node* n) { n->setOpacity(255); }, [] { return FadeOut::create(1.0); },
         [](Node* n, float f) { EXPECT_NEAR(n->getOpacity(), 255 * (1 - f), 1.0); }},
        {"fadeIn", [](Node* n) { n->setOpacity(55); }, [] { return FadeIn::create(1.0); },
         [](Node* n, float f) { EXPECT_NEAR(n->getOpacity(), 55 + 200 * f, 1.0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* n = scene->addChild(Node::create());
        // Must come before runAction, since the course starts from the node's values at the
        // action's start.
        c.prepare(n);
        n->runAction(c.make());
        // 15, 30 and 60 frames of a 60-frame action: a quarter, a half and the end.
        frames(15);
        c.check(n, 0.25f);
        frames(15);
        c.check(n, 0.5f);
        frames(30);
        c.check(n, 1.0f);
        EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    }
}

// An eased action follows its curve on the way, not only at its end. A move of 100 units over
// 1 s shows the curve's value times 100, sampled at whole frames.
TEST_F(ActionTest, EasedActionsFollowTheirCurveOnTheWay) {
    struct Sample {
        // Frames since the action started, in rising order within a case.
        int frame;
        float x;
    };
    struct Case {
        const char* name;
        // Wraps the move it is given in the easing under test and takes over its ownership.
        std::function<ActionPtr(ActionPtr)> ease;
        std::vector<Sample> samples;
    };
    // Ease in of rate r: t^r; ease out: t^(1/r). Elastic out of period p: an oscillation about
    // the end of period p, its swing shrinking as 2^(-10 t), starting from 0; with p = 0.4 it
    // crosses the end at t = 0.1, 0.3, 0.5, swings out by 1/4 at t = 0.2 and back by 1/16 at
    // t = 0.4. Elastic in is elastic out run backwards: in(t) = 1 - out(1 - t).
    const std::vector<Case> cases = {
        {"easeIn 2",
         [](ActionPtr a) { return EaseIn::create(std::move(a), 2.0f); },
         {{15, 6.25f}, {30, 25}, {45, 56.25f}}},
        {"easeOut 2",
         [](ActionPtr a) { return EaseOut::create(std::move(a), 2.0f); },
         {{15, 50}, {30, 70.7107f}}},
        {"easeOut 0.5",
         [](ActionPtr a) { return EaseOut::create(std::move(a), 0.5f); },
         {{15, 6.25f}, {30, 25}}},
        {"elasticOut 0.4",
         [](ActionPtr a) { return EaseElasticOut::create(std::move(a), 0.4f); },
         {{6, 100}, {12, 125}, {18, 100}, {24, 93.75f}, {30, 100}}},
        {"elasticIn 0.4",
         [](ActionPtr a) { return EaseElasticIn::create(std::move(a), 0.4f); },
         {{30, 0}, {36, 6.25f}, {42, 0}, {48, -25}, {54, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* n = scene->addChild(Node::create());
        n->runAction(c.ease(MoveTo::create(1.0, {100, 0})));
        int at = 0;
        for (const Sample& s : c.samples) {
            // Steps only the distance from the last sample, which is why the samples must be in
            // rising order.
            frames(s.frame - at);
            at = s.frame;
            // For ease in of rate 2, frame 45 is t = 0.75 and 0.75 squared is 0.5625, so x is
            // 56.25. Ease out of rate 0.5 has the exponent 1/0.5 = 2 and so gives the same values
            // as ease in of rate 2.
            EXPECT_NEAR(n->getPositionX(), s.x, 0.01f) << "frame " << s.frame;
        }
        frames(60 - at);
        // Compared exactly, whatever the curve did on the way.
        EXPECT_EQ(n->getPositionX(), 100);
        EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    }
}

// Back out overshoots its end by a tenth of the way before it settles.
TEST_F(ActionTest, BackOutOvershootsByATenthThenSettles) {
    node->runAction(EaseBackOut::create(MoveTo::create(1.0, {100, 0})));
    float peak = 0;
    int peakFrame = 0;
    // Goes one frame at a time and keeps the highest position and the frame it first appeared in.
    // The true peak may fall between two frames, hence the tolerance below.
    for (int i = 1; i <= 60; ++i) {
        frames(1);
        if (node->getPositionX() > peak) {
            peak = node->getPositionX();
            peakFrame = i;
        }
    }
    // The peak is 110 of 100 units and lies in the second half of the course, after which the node
    // comes back to exactly 100.
    EXPECT_NEAR(peak, 110, 0.05f);
    EXPECT_GT(peakFrame, 30);
    EXPECT_LT(peakFrame, 60);
    EXPECT_EQ(node->getPositionX(), 100);
}

// Rounds that are not whole frames: the time past the end of a round counts towards the next,
// so a 0.125 s round runs 80 times in 10 s (not once every 8 frames).
TEST_F(ActionTest, RepeatsKeepPeriodsThatAreNotWholeFrames) {
    std::vector<std::uint64_t> at;
    node->runAction(RepeatForever::create(Sequence::create(
        Delay::create(0.125), Call::create([&] { at.push_back(director().getFrameCount()); }))));
    seconds(10);
    // If the time past the end of a round were dropped, each round would take 8 frames and the 600
    // frames would hold only 75 of them.
    EXPECT_EQ(at.size(), 80u);
    // Ends the test here if there are too few entries, because the next lines index the first
    // four.
    ASSERT_GE(at.size(), 4u);
    // Round k ends at 0.125 k s: in frame 7.5 k, rounded up.
    EXPECT_EQ(at[0], 8u);
    // Rounds end at 7.5, 15, 22.5 and 30 frames, so the gaps between calls alternate between 8 and
    // 7.
    EXPECT_EQ(at[1], 15u);
    EXPECT_EQ(at[2], 23u);
    EXPECT_EQ(at[3], 30u);

    // A new node, because the first still carries its endless action and would not become idle.
    auto* counted = scene->addChild(Node::create());
    int calls = 0;
    counted->runAction(
        Repeat::create(Sequence::create(Delay::create(0.125), Call::create([&] { ++calls; })), 8));
    // Eight rounds of 0.125 s are exactly 1 s, so the carried time also adds up when the number of
    // rounds is limited.
    EXPECT_EQ(framesUntilIdle(counted), 60);
    EXPECT_EQ(calls, 8);

    auto* mover = scene->addChild(Node::create());
    // Each round moves on from where the last one ended, so the distances add up instead of
    // starting over.
    mover->runAction(RepeatForever::create(MoveBy::create(0.125, {8, 0})));
    seconds(1);
    EXPECT_NEAR(mover->getPositionX(), 64, 1e-3);  // eight whole rounds of 8 units
}

TEST_F(ActionTest, SequenceCarriesTimeThatIsNotWholeFrames) {
    node->runAction(
        Sequence::create(MoveTo::create(0.125, {10, 0}), MoveTo::create(0.125, {10, 15})));
    frames(8);  // 0.1333 s: the first move is done and the second has run 1/120 s of 0.125
    EXPECT_EQ(node->getPositionX(), 10);
    // 1/120 s is a fifteenth of 0.125 s, and a fifteenth of the way from 0 to 15 is 1.
    EXPECT_NEAR(node->getPositionY(), 1, 1e-3);
    frames(7);
    EXPECT_EQ(node->getPosition(), Vec2(10, 15));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// An action started during the action step takes its first step in the next one, whichever
// node runs it.
TEST_F(ActionTest, ActionStartedDuringAStepBeginsInTheNext) {
    // The starter is added first so that it is stepped before the other node, which makes the new
    // move appear while the other node's own turn in that step is still to come.
    auto* starter = scene->addChild(Node::create());
    auto* other = scene->addChild(Node::create());
    starter->runAction(Call::create([other] { other->runAction(MoveTo::create(0.1, {60, 0})); }));
    other->runAction(Delay::create(5));  // already stepped, after the starter
    // The other node has a turn in this very step because of its delay. The new move must not use
    // it, so x is still 0.
    frames(1);
    EXPECT_EQ(other->getPositionX(), 0);
    frames(5);
    // Five of the move's six frames have run: 5/6 of 60 is 50. Had it begun one step early it
    // would already be at 60.
    EXPECT_NEAR(other->getPositionX(), 50, 1e-3);
    frames(1);
    EXPECT_EQ(other->getPositionX(), 60);
}

// A node removed during the step hears no more of it: its later actions wait, and the node
// goes at the end of the step.
TEST_F(ActionTest, NodeRemovedDuringTheStepRunsNoMoreActions) {
    int laterRan = 0;
    // Started first, so the node is already removed when the turn of the call below would come.
    node->runAction(RemoveSelf::create());
    node->runAction(Call::create([&] { ++laterRan; }));
    frames(1);
    EXPECT_EQ(laterRan, 0);
    // The scene has let the node go, so `node` must not be used from here on.
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

// Parameters that would divide by zero or raise 0 to a negative power still give finite
// progress at every step.
TEST_F(ActionTest, EasingsStayFiniteForAnyParameter) {
    // 0 would be a divisor, a negative rate raises 0 to a negative power at the start of the
    // course, and 1e-30 makes a huge exponent out of 1/r.
    const float odd[] = {0.0f, -0.5f, -1e30f, 1e-30f};
    for (float v : odd) {
        // 101 points, both ends included, because t = 0 and t = 1 are where such a power or
        // division is most likely to go wrong.
        for (int i = 0; i <= 100; ++i) {
            const float t = static_cast<float>(i) / 100;
            for (float e : {easing::elasticIn(t, v), easing::elasticOut(t, v), easing::easeIn(t, v),
                            easing::easeOut(t, v)}) {
                ASSERT_TRUE(std::isfinite(e)) << "parameter " << v << " at " << t;
            }
        }
    }
    // Replaces the scene of the fixture. The local `node` hides the member of the same name, which
    // belonged to the scene before and must not be used here.
    Node* node = stage()->addChild(Node::create());
    node->runAction(EaseElasticOut::create(MoveTo::create(0.5, {100, 100}), 0));
    node->runAction(EaseIn::create(ScaleTo::create(0.5, 2.0f), -2));
    // 40 frames cover the 30 of both actions and some beyond, so the values are checked at the
    // start, on the way and after the end.
    for (int i = 0; i < 40; ++i) {
        frames(1);
        ASSERT_TRUE(std::isfinite(node->getPositionX()) && std::isfinite(node->getScaleX()));
    }
}
