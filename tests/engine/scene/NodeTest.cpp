/*
 * Checks the geometry and bookkeeping of scene nodes: conversion between node and world space,
 * bounding boxes, child order, missing pictures and deferred removal. The fixture swaps the shared
 * texture cache's loader for a stub, so sprites get a known size without any file being read.
 * Transform tests set position, scale or rotation and compare the results with hand-computed
 * points, usually within a small tolerance. Tests that need a running scene call stage() first,
 * and the removal test also steps a frame so that its action runs.
 */
#include <gtest/gtest.h>

#include "engine/EngineFixture.h"
#include "engine/actions/Actions.h"
#include "engine/core/Misses.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

using namespace engine;
using engine::testing::EngineTest;

namespace {

class NodeTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The cache is shared state, so it is emptied before the stub goes in; an entry already
        // held under the same name could otherwise be served instead of the stub's.
        textureCache().clear();
        textureCache().setLoader([](const std::string& name) -> TexturePtr {
            if (name == "box.png") {
                // The texture is built from a size alone, which is enough here because these tests
                // measure sprites and never draw them.
                return std::make_shared<Texture>(name, Size(100, 50));
            }
            return nullptr;
        });
    }
    void TearDown() override {
        // The loader is restored before the cache is emptied, so no stub texture is left for a
        // later test to find.
        textureCache().resetLoader();
        textureCache().clear();
        EngineTest::TearDown();
    }
};

// Compares each axis within eps, since factors such as 0.3f have no exact float value.
void expectNear(Vec2 actual, Vec2 expected, float eps = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
}

}  // namespace

TEST_F(NodeTest, LayerScalesAboutItsCentreAndIsPlacedByItsCorner) {
    Scene* scene = stage();
    auto* layer = scene->addChild(Layer::create());
    layer->setScale(0.3f);
    // Position places the unscaled layer's corner while scaling pivots on the centre. For x: 512 +
    // 0.3 * (387.6 - 512) = 474.68, plus 3 gives 477.68.
    layer->setPosition(3, 350);
    auto* child = layer->addChild(Node::create());
    child->setPosition(387.6f, 567);
    // centre (512, 384) + 0.3 * (child - centre), then moved by (3, 350)
    expectNear(child->convertToWorldSpace({0, 0}), {477.68f, 788.9f});
    expectNear(layer->convertToNodeSpace({477.68f, 788.9f}), {387.6f, 567});
}

TEST_F(NodeTest, SqueezedLayerConvertsBothWays) {
    Scene* scene = stage();
    auto* layer = scene->addChild(Layer::create());
    layer->setScaleX(0.75f);
    // The squeeze keeps the centre: x' = 512 + 0.75 (x - 512).
    expectNear(layer->convertToWorldSpace({0, 100}), {128, 100});
    expectNear(layer->convertToWorldSpace({1024, 700}), {896, 700});
    expectNear(layer->convertToNodeSpace({128, 100}), {0, 100});
    auto* sprite = layer->addChild(Sprite::create("box.png"));
    sprite->setPosition(512, 384);
    const Rect box = sprite->getBoundingBox();  // in the layer's space: unsqueezed
    EXPECT_EQ(box, Rect(462, 359, 100, 50));
}

TEST_F(NodeTest, BoundingBoxFollowsAnchorScaleAndRotation) {
    auto sprite = Sprite::create("box.png");
    sprite->setPosition(200, 100);
    EXPECT_EQ(sprite->getBoundingBox(), Rect(150, 75, 100, 50));
    sprite->setScale(2, 0.5f);
    EXPECT_EQ(sprite->getBoundingBox(), Rect(100, 87.5f, 200, 25));
    // Scale goes back to 1 so that the quarter turn acts on the plain 100 x 50 box, which becomes
    // 50 x 100 around (200, 100).
    sprite->setScale(1);
    sprite->setRotation(90);
    const Rect r = sprite->getBoundingBox();
    EXPECT_NEAR(r.origin.x, 175, 1e-3);
    EXPECT_NEAR(r.origin.y, 50, 1e-3);
    EXPECT_NEAR(r.size.width, 50, 1e-3);
    EXPECT_NEAR(r.size.height, 100, 1e-3);
    // Positive angles turn clockwise: the x axis now points down.
    const Vec2 tip = sprite->convertToWorldSpaceAR({10, 0});
    EXPECT_NEAR(tip.x, 200, 1e-3);
    EXPECT_NEAR(tip.y, 90, 1e-3);
}

TEST_F(NodeTest, ScaleZeroGivesAnEmptyBoxThatNothingHits) {
    auto sprite = Sprite::create("box.png");
    sprite->setPosition(200, 100);
    sprite->setScale(0);
    const Rect box = sprite->getBoundingBox();
    EXPECT_TRUE(box.isEmpty());
    // The point tested is the sprite's own position, where the box has collapsed, so even that
    // must miss.
    EXPECT_FALSE(box.containsPoint({200, 100}));
    EXPECT_FALSE(box.intersectsRect(Rect(0, 0, 1000, 1000)));
}

TEST_F(NodeTest, PerAxisRotationShears) {
    auto node = Node::create();
    node->setRotation(-1, 0);  // only the x axis turns
    const Affine m = node->nodeToParentTransform();
    // Minus one degree turns the x axis anticlockwise, so b is +sin(1°), about 0.01745; c and d
    // belong to the y axis, whose angle is 0.
    EXPECT_NEAR(m.b, std::sin(degreesToRadians(1)), 1e-6);
    EXPECT_NEAR(m.c, 0, 1e-6);
    EXPECT_NEAR(m.d, 1, 1e-6);
}

TEST_F(NodeTest, ChildrenDrawInZOrderThenInsertionOrder) {
    auto parent = Node::create();
    auto* a = parent->addChild(Node::create(), 1);
    auto* b = parent->addChild(Node::create(), -1);
    auto* c = parent->addChild(Node::create(), 1);
    auto* d = parent->addChild(Node::create(), 0);
    const auto& kids = parent->getChildren();
    ASSERT_EQ(kids.size(), 4u);
    EXPECT_EQ(kids[0].get(), b);
    EXPECT_EQ(kids[1].get(), d);
    EXPECT_EQ(kids[2].get(), a);
    EXPECT_EQ(kids[3].get(), c);
    // Changing z on an attached child must reorder the list: a moves from third place to last,
    // past c.
    a->setLocalZOrder(5);
    EXPECT_EQ(parent->getChildren().back().get(), a);
}

TEST_F(NodeTest, MissingPictureGivesAnEmptySpriteAndIsListed) {
    // The list of misses outlives a single test, so it is emptied for the count below to be exact.
    clearMissing();
    auto sprite = Sprite::create("nothere.png");
    EXPECT_EQ(sprite->getContentSize(), Size(0, 0));
    EXPECT_EQ(sprite->getPicture(), "nothere.png");
    auto again = Sprite::create("nothere.png");
    // Two sprites asked for the same absent name, yet it is listed once.
    ASSERT_EQ(missingResources().size(), 1u);
    EXPECT_EQ(missingResources()[0], "nothere.png");
    EXPECT_EQ(Sprite::create()->getTag(), -1);
}

TEST_F(NodeTest, RemovedNodeLivesUntilTheEndOfTheStep) {
    Scene* scene = stage();
    auto* child = scene->addChild(Node::create());
    bool ranAfterRemoval = false;
    child->runAction(Call::create([child, &ranAfterRemoval] {
        child->removeFromParent();
        // Reading child here relies on the node outliving its removal; it is already detached and
        // stopped while its own callback is still running.
        ranAfterRemoval = child->getParent() == nullptr && !child->isRunning();
    }));
    frames(1);
    EXPECT_TRUE(ranAfterRemoval);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

// Scenes and plain layers are as large as the design area, whichever the orientation, and
// turn about its centre.
TEST_F(NodeTest, ScenesAndLayersCoverTheDesignAreaOfEitherOrientation) {
    for (Size window : {Size(1920, 1080), Size(1080, 1920)}) {
        boot(window);
        const Size design = View::designSizeFor(window);
        EXPECT_EQ(Scene::create()->getContentSize(), design);
        auto layer = Layer::create();
        EXPECT_EQ(layer->getContentSize(), design);
        layer->setScale(0.5f);
        expectNear(layer->convertToWorldSpace({design.width / 2, design.height / 2}),
                   {design.width / 2, design.height / 2});
        // With a 1024 x 768 design the corner lands at 512 + 0.5 * (0 - 512) = 256, a quarter of
        // the width.
        expectNear(layer->convertToWorldSpace({0, 0}), {design.width / 4, design.height / 4});
    }
}

// A scale so small that undoing it overflows a float converts like a scale of 0: to the
// origin, never to an infinity.
TEST_F(NodeTest, ConvertingIntoATinyScaleStaysFinite) {
    Scene* scene = stage();
    auto* layer = scene->addChild(Layer::create());
    // At 1e-38 the inverse is about 1e38, and multiplying that by a coordinate of 100 passes the
    // float limit of roughly 3.4e38. At 1e-20 the inverse fits, but the product of both scales,
    // 1e-40, is below the normal float range.
    for (float s : {0.0f, 1e-20f, 1e-38f}) {
        layer->setScale(s);
        const Vec2 p = layer->convertToNodeSpace({100, 700});
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << s;
        const Vec2 q = layer->convertToNodeSpaceAR({100, 700});
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y)) << s;
    }
}
