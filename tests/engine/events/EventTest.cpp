/*
 * Sends touches and keys through the director and checks which listeners hear them, in what order
 * and at what coordinates. A touch is offered from front to back when it begins, and a listener's
 * answer then decides whether it also receives the moves and the end or cancellation. Most tests
 * have their callbacks append to a shared log and compare it whole, so a missing, extra or
 * misplaced call shows up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EngineFixture.h"
#include "engine/events/EventDispatcher.h"

using namespace engine;
using engine::testing::EngineTest;

namespace {

// GoogleTest builds a new fixture object for each test, so the log starts empty every time.
class EventTest : public EngineTest {
  protected:
    // Binds a recording listener to the node and returns it, so that a test can change its
    // switches afterwards. The callbacks hold `this` and must not fire once the fixture is gone;
    // the name is captured by copy because the reference may not outlive this call.
    std::shared_ptr<TouchListener> listen(Node* node, const std::string& name, bool claim) {
        auto l = TouchListener::create();
        l->onTouchBegan = [this, name, claim](Touch* t, Event*) {
            log.push_back(name + ":began");
            lastWorld = t->getLocation();
            return claim;
        };
        l->onTouchMoved = [this, name](Touch* t, Event*) {
            log.push_back(name + ":moved");
            previousWorld = t->getPreviousLocation();
            lastWorld = t->getLocation();
        };
        l->onTouchEnded = [this, name](Touch*, Event*) { log.push_back(name + ":ended"); };
        l->onTouchCancelled = [this, name](Touch*, Event*) { log.push_back(name + ":cancelled"); };
        eventDispatcher().addListener(l, node);
        return l;
    }
    std::vector<std::string> log;
    Vec2 lastWorld, previousWorld;
};

}  // namespace

TEST_F(EventTest, FrontMostHearsFirstAndOnlyClaimersHearTheRest) {
    Scene* scene = stage();
    auto* back = scene->addChild(Node::create(), 0);
    auto* front = scene->addChild(Node::create(), 5);
    auto* behind =
        scene->addChild(Node::create(), 0);  // inserted later at the same z: in front of `back`
    listen(back, "back", true);
    // The front listener declines, so it hears the beginning and nothing more. The other two both
    // claim, and as neither swallows, both get the move and the end.
    listen(front, "front", false);
    listen(behind, "behind", true);
    director().touchBegan(0, {10, 10});
    director().touchMoved(0, {20, 10});
    director().touchEnded(0, {20, 10});
    EXPECT_EQ(log,
              (std::vector<std::string>{"front:began", "behind:began", "back:began", "behind:moved",
                                        "back:moved", "behind:ended", "back:ended"}));
}

TEST_F(EventTest, SwallowingClaimerHidesTheTouchFromListenersBehind) {
    Scene* scene = stage();
    listen(scene->addChild(Node::create(), 0), "back", true);
    auto front = listen(scene->addChild(Node::create(), 1), "front", true);
    // Claiming alone would still let `back` hear the touch; swallowing is what stops it. The flag
    // is set after binding but before the touch begins.
    front->setSwallowTouches(true);
    director().touchBegan(0, {1, 1});
    director().touchCancelled(0, {1, 1});
    EXPECT_EQ(log, (std::vector<std::string>{"front:began", "front:cancelled"}));
}

TEST_F(EventTest, LocationsAreConvertedFromWindowPixelsToDesignUnits) {
    // The window has two pixels per design unit and its y axis points down. The top left pixel (0,
    // 0) becomes (0, 768), and (1024, 768) becomes (1024 / 2, 768 - 768 / 2) = (512, 384).
    boot({2048, 1536});
    Scene* scene = stage();
    listen(scene, "s", true);
    director().touchBegan(0, {0, 0});
    EXPECT_EQ(lastWorld, Vec2(0, 768));
    director().touchMoved(0, {1024, 768});
    EXPECT_EQ(previousWorld, Vec2(0, 768));
    EXPECT_EQ(lastWorld, Vec2(512, 384));
}

TEST_F(EventTest, ListenerAndDispatcherSwitches) {
    Scene* scene = stage();
    auto l = listen(scene, "s", true);
    l->setEnabled(false);
    director().touchBegan(0, {1, 1});
    director().touchEnded(0, {1, 1});
    EXPECT_TRUE(log.empty());
    l->setEnabled(true);
    // The listener is on again here, so the silence that follows comes from the dispatcher's own
    // switch, which also holds back the key event below.
    eventDispatcher().setEnabled(false);
    director().touchBegan(0, {1, 1});
    director().touchEnded(0, {1, 1});
    EXPECT_TRUE(log.empty());

    auto keys = KeyListener::create();
    std::vector<KeyCode> released;
    keys->onKeyReleased = [&](KeyCode k, Event*) { released.push_back(k); };
    eventDispatcher().addListener(keys, scene);
    director().keyReleased(KeyCode::Back);
    EXPECT_TRUE(released.empty());
    eventDispatcher().setEnabled(true);
    director().keyReleased(KeyCode::Back);
    EXPECT_EQ(released, std::vector<KeyCode>{KeyCode::Back});
    // With both switches back on, the same listener hears touches again without being added anew.
    director().touchBegan(0, {1, 1});
    EXPECT_EQ(log, std::vector<std::string>{"s:began"});
}

TEST_F(EventTest, ListenersGoWithTheirNodeAndOnlyTheRunningSceneHears) {
    Scene* scene = stage();
    auto* child = scene->addChild(Node::create());
    listen(child, "child", true);
    // This scene is kept alive but never run, so its listener stays silent for the whole test.
    auto offstage = Scene::create();
    listen(offstage.get(), "offstage", true);
    // The touch below comes before the next frame, so a detached node must stop hearing at once,
    // not only when it is destroyed.
    child->removeFromParent();
    director().touchBegan(0, {1, 1});
    EXPECT_TRUE(log.empty());
    // Lets the pending destruction happen, so the touch that ends next meets a dispatcher whose
    // listener has lost its node.
    frames(1);
    director().touchEnded(0, {1, 1});
    EXPECT_TRUE(log.empty());
}

// Priority follows drawing order: children of negative z are drawn under their parent and hear
// after it, children of z 0 and above hear before it; listeners of one node hear in the order
// they were added.
TEST_F(EventTest, PriorityFollowsZBelowAndAboveZeroAndTheOrderOfListenersOnANode) {
    Scene* scene = stage();
    auto* parent = scene->addChild(Node::create());
    auto* under = parent->addChild(Node::create(), -1);
    auto* level = parent->addChild(Node::create(), 0);
    auto* over = parent->addChild(Node::create(), 2);
    auto* deepUnder = under->addChild(Node::create(), 3);  // over `under`, still under `parent`
    // Everyone declines, so the touch passes through all the listeners and the log shows the
    // complete order.
    listen(parent, "parent1", false);
    listen(parent, "parent2", false);
    listen(under, "under", false);
    listen(level, "level", false);
    listen(over, "over", false);
    listen(deepUnder, "deepUnder", false);
    listen(scene, "scene", false);
    director().touchBegan(0, {1, 1});
    // `deepUnder` has z 3, but that counts only among the children of `under`. The whole branch
    // sits at -1 below `parent`, so it is heard after both of the parent's listeners.
    EXPECT_EQ(log, (std::vector<std::string>{"over:began", "level:began", "parent1:began",
                                             "parent2:began", "deepUnder:began", "under:began",
                                             "scene:began"}));
}

// Each finger is claimed on its own: moves and ends of a touch go to its claimer only.
TEST_F(EventTest, TwoFingersAreClaimedSeparately) {
    Scene* scene = stage();
    auto* a = scene->addChild(Node::create(), 1);
    auto* b = scene->addChild(Node::create(), 0);
    auto la = TouchListener::create();
    la->onTouchBegan = [&](Touch* t, Event*) { return t->getId() == 0; };
    la->onTouchMoved = [&](Touch* t, Event*) {
        log.push_back("a:moved" + std::to_string(t->getId()));
    };
    eventDispatcher().addListener(la, a);
    auto lb = TouchListener::create();
    lb->onTouchBegan = [&](Touch* t, Event*) { return t->getId() == 1; };
    lb->onTouchMoved = [&](Touch* t, Event*) {
        log.push_back("b:moved" + std::to_string(t->getId()));
    };
    eventDispatcher().addListener(lb, b);
    // Touch 0 is claimed by `la`. Touch 1 is offered to `la` first because of its higher z, is
    // declined there and goes on to `lb`.
    director().touchBegan(0, {1, 1});
    director().touchBegan(1, {2, 2});
    // The moves arrive in the opposite order to the beginnings, so the log shows that routing goes
    // by touch id.
    director().touchMoved(1, {3, 3});
    director().touchMoved(0, {3, 3});
    EXPECT_EQ(log, (std::vector<std::string>{"b:moved1", "a:moved0"}));
}

// A claim lasts as long as its touch, even for a listener switched off when the touch ended:
// a later touch with the same id reaches it only if it claims that one.
TEST_F(EventTest, AClaimEndsWithItsTouch) {
    Scene* scene = stage();
    bool claim = true;
    auto l = TouchListener::create();
    l->onTouchBegan = [&](Touch*, Event*) { return claim; };
    l->onTouchMoved = [&](Touch*, Event*) { log.push_back("moved"); };
    l->onTouchEnded = [&](Touch*, Event*) { log.push_back("ended"); };
    eventDispatcher().addListener(l, scene);
    director().touchBegan(0, {1, 1});
    // Switched off in mid-touch, the listener does not hear the end, yet its claim must still be
    // dropped. A claim left behind would let the move of the second touch 0 log "moved".
    l->setEnabled(false);
    director().touchEnded(0, {1, 1});
    l->setEnabled(true);
    claim = false;
    director().touchBegan(0, {1, 1});
    director().touchMoved(0, {2, 2});
    director().touchEnded(0, {2, 2});
    EXPECT_TRUE(log.empty());
}

// A node's listeners go when the node is destroyed: they are unbound and can be bound again.
TEST_F(EventTest, ListenersOfADestroyedNodeAreRemoved) {
    Scene* scene = stage();
    auto* child = scene->addChild(Node::create());
    // The test's own pointer keeps the listener alive after its node is gone, so its binding can
    // be inspected.
    auto l = listen(child, "l", true);
    EXPECT_EQ(l->getNode(), child);
    child->removeFromParent();
    frames(1);  // destroyed at the end of the step
    EXPECT_EQ(l->getNode(), nullptr);
    auto* other = scene->addChild(Node::create());
    eventDispatcher().addListener(l, other);
    EXPECT_EQ(l->getNode(), other);
    // Exactly one entry shows that the old binding is gone and that binding again did not add the
    // listener twice.
    EXPECT_EQ(eventDispatcher().touchListenersFor(scene).size(), 1u);
    director().touchBegan(0, {1, 1});
    EXPECT_EQ(log, std::vector<std::string>{"l:began"});
}
