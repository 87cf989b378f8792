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
        EngineTest::SetUp();
        scene = stage();
        node = scene->addChild(Node::create());
    }
    Scene* scene = nullptr;
    Node* node = nullptr;
};

// Frames until the node has no running action (at most `limit`).
int framesUntilIdle(Node* n, int limit = 1000) {
    for (int i = 1; i <= limit; ++i) {
        director().stepFrame(engine::testing::kFrame);
        if (n->getNumberOfRunningActions() == 0) {
            return i;
        }
    }
    return -1;
}

}  // namespace

TEST_F(ActionTest, EachTimedActionEndsOnTimeAtItsEndState) {
    struct Case {
        const char* name;
        std::function<ActionPtr()> make;
        std::function<void(Node*)> check;
    };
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
        auto* n = scene->addChild(Node::create());
        n->runAction(c.make());
        EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
        EXPECT_EQ(framesUntilIdle(n), 30);  // 0.5 s = 30 frames, removed in the step it ends
        c.check(n);
    }
}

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
    EXPECT_NEAR(easing::easeOut(0.5f, 0.3f), std::pow(0.5f, 1 / 0.3f), 1e-6);
}

// A fade from 254 back to 255 serves as a busy timer: 255 again only when it ends.
TEST_F(ActionTest, FadeReachesItsTargetOpacityOnlyAtItsEnd) {
    node->setOpacity(254);
    node->runAction(FadeIn::create(1.0));
    frames(59);
    EXPECT_EQ(node->getOpacity(), 254);
    frames(1);
    EXPECT_EQ(node->getOpacity(), 255);

    node->runAction(FadeTo::create(1.0, 55));
    frames(30);
    EXPECT_EQ(node->getOpacity(), 155);
    frames(30);
    EXPECT_EQ(node->getOpacity(), 55);
}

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
    EXPECT_EQ(firedAt, (std::vector<int>{30, 30}));
    EXPECT_EQ(node->getPosition(), Vec2(5, 5));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, SequenceCarriesTimeFromOneStepToTheNext) {
    node->runAction(
        Sequence::create(MoveTo::create(0.25, {10, 0}), MoveTo::create(0.25, {10, 20})));
    frames(15);
    EXPECT_EQ(node->getPosition(), Vec2(10, 0));
    frames(15);
    EXPECT_EQ(node->getPosition(), Vec2(10, 20));
}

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
    EXPECT_EQ(framesUntilIdle(node), 36);
    EXPECT_EQ(calls, 3);

    int ticks = 0;
    node->runAction(RepeatForever::create(
        Sequence::create(Delay::create(0.25), Call::create([&] { ++ticks; }))));
    seconds(10);
    EXPECT_EQ(ticks, 40);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTest, PulseFromScaleZeroGrowsThenPulses) {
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
    node->runAction(Sequence::create(Call::create([this] {
                                         node->stopAllActions();
                                         node->runAction(MoveTo::create(0.1, {7, 7}));
                                     }),
                                     Call::create([&] { ++after; })));
    frames(1);
    EXPECT_EQ(after, 0);  // the rest of the stopped sequence never runs
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    frames(6);
    EXPECT_EQ(node->getPosition(), Vec2(7, 7));
}

TEST_F(ActionTest, ActionsOfNodesOffStageWaitUntilTheyEnter) {
    auto loose = Node::create();
    loose->runAction(MoveTo::create(0.1, {5, 0}));
    frames(10);
    EXPECT_EQ(loose->getPosition(), Vec2(0, 0));
    auto* placed = scene->addChild(std::move(loose));
    frames(6);
    EXPECT_EQ(placed->getPosition(), Vec2(5, 0));
}

TEST_F(ActionTest, FrameAnimationShowsEachPictureForItsDelay) {
    textureCache().setLoader(
        [](const std::string& name) { return std::make_shared<Texture>(name, Size(10, 10)); });
    auto* sprite = scene->addChild(Sprite::create("a.png"));
    sprite->runAction(FrameAnimation::create({"f1.png", "f2.png", "f3.png"}, 0.1));
    frames(1);
    EXPECT_EQ(sprite->getPicture(), "f1.png");
    frames(6);
    EXPECT_EQ(sprite->getPicture(), "f2.png");
    frames(6);
    EXPECT_EQ(sprite->getPicture(), "f3.png");
    frames(5);
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(sprite->getPicture(), "f3.png");
    textureCache().resetLoader();
    textureCache().clear();
}

// Parameters that would divide by zero or raise 0 to a negative power still give finite
// progress at every step.
TEST_F(ActionTest, EasingsStayFiniteForAnyParameter) {
    const float odd[] = {0.0f, -0.5f, -1e30f, 1e-30f};
    for (float v : odd) {
        for (int i = 0; i <= 100; ++i) {
            const float t = static_cast<float>(i) / 100;
            for (float e : {easing::elasticIn(t, v), easing::elasticOut(t, v), easing::easeIn(t, v),
                            easing::easeOut(t, v)}) {
                ASSERT_TRUE(std::isfinite(e)) << "parameter " << v << " at " << t;
            }
        }
    }
    Node* node = stage()->addChild(Node::create());
    node->runAction(EaseElasticOut::create(MoveTo::create(0.5, {100, 100}), 0));
    node->runAction(EaseIn::create(ScaleTo::create(0.5, 2.0f), -2));
    for (int i = 0; i < 40; ++i) {
        frames(1);
        ASSERT_TRUE(std::isfinite(node->getPositionX()) && std::isfinite(node->getScaleX()));
    }
}
