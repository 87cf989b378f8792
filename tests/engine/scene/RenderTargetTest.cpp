#include "engine/scene/RenderTarget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/EngineFixture.h"
#include "engine/render/Canvas.h"
#include "engine/render/Png.h"
#include "engine/scene/Scene.h"

using namespace engine;
using engine::testing::EngineTest;

namespace {

constexpr Color4B kRed{255, 0, 0, 255};
constexpr Color4B kNone{0, 0, 0, 0};

std::unique_ptr<Sprite> solid(int w, int h, Color4B c) {
    auto image = std::make_shared<Image>(w, h);
    image->fill(c);
    return Sprite::createWithTexture(std::make_shared<Texture>("", image));
}

}  // namespace

using RenderTargetTest = EngineTest;

// A 2 x 2 red square whose lower-left corner is at (1, 0) of its parent lands there in an 8 x 4
// canvas: in the bottom two rows (rows are read top-down), columns 1 and 2. Its parent's own
// transform plays no part, and the picture is there as soon as end() returns.
TEST_F(RenderTargetTest, DrawsANodeAtItsPlaceInItsParent) {
    Scene* scene = stage();
    auto* target = scene->addChild(RenderTarget::create(8, 4));
    EXPECT_EQ(target->getContentSize(), Size(8, 4));
    auto* parent = scene->addChild(Node::create());
    parent->setScale(3);
    parent->setPosition(100, 100);
    auto* square = parent->addChild(solid(2, 2, kRed));
    square->setPosition(2, 1);

    target->clear(0, 0, 0, 0);
    target->begin();
    target->visitNode(square);
    target->end();
    const Image image = target->readImage();
    ASSERT_EQ(image.width(), 8);
    ASSERT_EQ(image.height(), 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = y >= 2 && x >= 1 && x <= 2;
            EXPECT_EQ(image.at(x, y), inside ? kRed : kNone) << x << "," << y;
        }
    }
    // The sprite that shows the canvas shows these very pixels.
    const Image* shown = target->getSprite()->getTexture()->image();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(*shown == image);
}

// Clearing takes a straight colour and stores it premultiplied, as everything drawn there.
TEST_F(RenderTargetTest, ClearStoresPremultipliedColour) {
    auto target = RenderTarget::create(2, 2);
    target->clear(1.0f, 0.5f, 0.0f, 0.5f);
    const Color4B c = target->readImage().at(1, 1);
    EXPECT_EQ(c.a, 128);
    EXPECT_NEAR(c.r, 128, 1);
    EXPECT_NEAR(c.g, 64, 1);
    EXPECT_EQ(c.b, 0);
}

// Erasing with ZERO / ONE_MINUS_SRC_ALPHA clears the canvas where the brush is opaque and
// leaves it elsewhere; saved as PNG the alpha survives.
TEST_F(RenderTargetTest, ErasingBrushClearsAndThePngKeepsAlpha) {
    auto target = RenderTarget::create(4, 2);
    target->clear(0, 0, 1, 1);
    auto brush = solid(2, 2, {255, 255, 255, 255});
    brush->setPosition(1, 1);
    brush->setBlendFunc({BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha});
    target->begin();
    target->visitNode(brush.get());
    target->end();
    const Image image = target->readImage();
    EXPECT_EQ(image.at(0, 0), kNone);
    EXPECT_EQ(image.at(1, 1), kNone);
    EXPECT_EQ(image.at(2, 0), (Color4B{0, 0, 255, 255}));

    namespace fs = std::filesystem;
    const char* env = std::getenv("VELMORA_TEST_TMP");
    const fs::path dir =
        (env != nullptr && env[0] != '\0') ? fs::path(env) : fs::temp_directory_path();
    fs::create_directories(dir);
    const std::string file = (dir / "render-target.png").string();
    ASSERT_TRUE(target->saveToFile(file));
    const auto loaded = loadPng(file);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(*loaded == image);
    EXPECT_FALSE(target->saveToFile((dir / "no-such-dir" / "x.png").string()));
}
