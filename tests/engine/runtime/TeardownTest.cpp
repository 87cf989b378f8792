// Destroying nodes in bulk: their timers, actions and listeners go with them, and the nodes that
// stay (or come after, possibly at a reused address) keep theirs.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/EngineFixture.h"
#include "engine/actions/Actions.h"
#include "engine/events/EventDispatcher.h"
#include "engine/runtime/Scheduler.h"

namespace engine::testing {
namespace {

class Teardown : public EngineTest {};

TEST_F(Teardown, DestroyedNodesTakeTheirTimersAndActionsAndOthersKeepTheirs) {
    Scene* scene = stage();
    std::vector<Node*> nodes;
    int fired = 0;
    for (int i = 0; i < 200; ++i) {
        Node* n = scene->addChild(Node::create());
        n->setTag(i);
        scheduler().schedule(
            n, "tick", [&fired](float) { ++fired; }, 0);
        n->runAction(MoveBy::create(10, {100, 0}));
        nodes.push_back(n);
    }
    frames(1);
    ASSERT_EQ(fired, 200);

    // The even nodes go, destroyed at the end of the next step; new nodes, most likely at the
    // freed addresses, schedule under the same key before any further step.
    for (int i = 0; i < 200; i += 2) {
        scene->removeChild(nodes[static_cast<std::size_t>(i)]);
    }
    frames(1);
    std::vector<Node*> fresh;
    for (int i = 0; i < 100; ++i) {
        Node* n = scene->addChild(Node::create());
        EXPECT_FALSE(scheduler().isScheduled(n, "tick"));
        scheduler().schedule(
            n, "tick", [&fired](float) { fired += 1000; }, 0);
        n->runAction(MoveBy::create(1, {60, 0}));
        fresh.push_back(n);
    }
    EXPECT_EQ(scheduler().size(), 200u);
    // The odd nodes' timers and the new ones' fire; the destroyed nodes' do not.
    fired = 0;
    frames(1);
    EXPECT_EQ(fired, 100 + 100 * 1000);

    // The survivors' actions still run: 1/10 of a 10 s move of 100 after 1 s more.
    const Node* survivor = nodes[1];
    const float before = survivor->getPosition().x;
    seconds(1.0);
    EXPECT_NEAR(survivor->getPosition().x - before, 10.0f, 0.05f);
    EXPECT_NEAR(fresh.front()->getPosition().x, 60.0f, 0.05f);
    EXPECT_EQ(fresh.front()->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(survivor->getNumberOfRunningActions(), 1u);
}

TEST_F(Teardown, ListenersOfADestroyedNodeStopHearingAndTheRestStillHear) {
    Scene* scene = stage();
    Node* gone = scene->addChild(Node::create());
    Node* kept = scene->addChild(Node::create());
    int goneHeard = 0, keptHeard = 0;
    auto listenerFor = [](int& heard) {
        auto l = std::make_shared<TouchListener>();
        l->onTouchBegan = [&heard](Touch*, Event*) {
            ++heard;
            return false;
        };
        return l;
    };
    eventDispatcher().addListener(listenerFor(goneHeard), gone);
    eventDispatcher().addListener(listenerFor(keptHeard), kept);
    scene->removeChild(gone);
    frames(1);
    director().touchBegan(0, {10, 10});
    director().touchEnded(0, {10, 10});
    EXPECT_EQ(goneHeard, 0);
    EXPECT_EQ(keptHeard, 1);
}

}  // namespace
}  // namespace engine::testing
