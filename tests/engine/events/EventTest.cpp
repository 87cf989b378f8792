#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EngineFixture.h"
#include "engine/events/EventDispatcher.h"

using namespace engine;
using engine::testing::EngineTest;

namespace {

class EventTest : public EngineTest {
  protected:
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
    front->setSwallowTouches(true);
    director().touchBegan(0, {1, 1});
    director().touchCancelled(0, {1, 1});
    EXPECT_EQ(log, (std::vector<std::string>{"front:began", "front:cancelled"}));
}

TEST_F(EventTest, LocationsAreConvertedFromWindowPixelsToDesignUnits) {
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
    director().touchBegan(0, {1, 1});
    EXPECT_EQ(log, std::vector<std::string>{"s:began"});
}

TEST_F(EventTest, ListenersGoWithTheirNodeAndOnlyTheRunningSceneHears) {
    Scene* scene = stage();
    auto* child = scene->addChild(Node::create());
    listen(child, "child", true);
    auto offstage = Scene::create();
    listen(offstage.get(), "offstage", true);
    child->removeFromParent();
    director().touchBegan(0, {1, 1});
    EXPECT_TRUE(log.empty());
    frames(1);
    director().touchEnded(0, {1, 1});
    EXPECT_TRUE(log.empty());
}
