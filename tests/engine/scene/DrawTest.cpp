// What the scene graph draws: order, visibility, and what a sprite does to its picture.
#include <gtest/gtest.h>

#include <memory>

#include "engine/EngineFixture.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Sprite.h"

using namespace engine;
using engine::testing::EngineTest;

namespace {

constexpr Color4B kRed{255, 0, 0, 255};
constexpr Color4B kGreen{0, 255, 0, 255};
constexpr Color4B kBlue{0, 0, 255, 255};
constexpr Color4B kWhite{255, 255, 255, 255};
constexpr Color4B kNone{0, 0, 0, 0};

TexturePtr solid(int w, int h, Color4B c) {
    auto image = std::make_shared<Image>(w, h);
    image->fill(c);
    return std::make_shared<Texture>("", image);
}

// A sprite of one colour covering the rectangle (x, y, w, h) of its parent.
std::unique_ptr<Sprite> block(float x, float y, int w, int h, Color4B c) {
    auto s = Sprite::createWithTexture(solid(w, h, c));
    s->setPosition(x + w / 2.0f, y + h / 2.0f);
    return s;
}

// Draws `root` into a 4 x 2 canvas, one unit a pixel.
Image draw(Node& root) {
    Image image(4, 2);
    {
        SoftwareRenderer renderer(image);
        root.visit(renderer, Affine::identity());
    }
    return image;
}

}  // namespace

using DrawTest = EngineTest;

// The parent covers the whole canvas; a child of negative z under it covers it too, a child of
// z 0 covers the right half.
TEST_F(DrawTest, NegativeZDrawsUnderTheParentAndZeroOrMoreOver) {
    auto parent = block(0, 0, 4, 2, kRed);
    parent->addChild(block(0, 0, 4, 2, kGreen), -1);
    parent->addChild(block(2, 0, 2, 2, kBlue), 0);
    const Image image = draw(*parent);
    EXPECT_EQ(image.at(0, 0), kRed);
    EXPECT_EQ(image.at(1, 1), kRed);
    EXPECT_EQ(image.at(2, 0), kBlue);
    EXPECT_EQ(image.at(3, 1), kBlue);
}

// Opacity and colour stay with their node; visibility takes the subtree with it.
TEST_F(DrawTest, OpacityAndColourDoNotPassToChildrenButVisibilityDoes) {
    auto parent = block(0, 0, 4, 2, kWhite);
    parent->addChild(block(0, 0, 4, 2, kGreen), -1);
    parent->addChild(block(2, 0, 2, 2, kBlue), 0);
    parent->setOpacity(0);
    parent->setColor({255, 0, 0});
    Image image = draw(*parent);
    EXPECT_EQ(image.at(0, 0), kGreen);
    EXPECT_EQ(image.at(3, 1), kBlue);

    parent->setOpacity(255);
    image = draw(*parent);
    EXPECT_EQ(image.at(0, 0), kRed);  // the white parent tinted red
    EXPECT_EQ(image.at(3, 1), kBlue);

    parent->setVisible(false);
    image = draw(*parent);
    EXPECT_EQ(image.at(0, 0), kNone);
    EXPECT_EQ(image.at(3, 1), kNone);
    EXPECT_EQ(image.at(1, 1), kNone);
}

// A picture red on the left and blue on the right, flipped, tinted and faded.
TEST_F(DrawTest, SpriteFlipsTintsAndFadesItsPicture) {
    auto image = std::make_shared<Image>(4, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            image->set(x, y, x < 2 ? kRed : kBlue);
        }
    }
    auto sprite = Sprite::createWithTexture(std::make_shared<Texture>("", image));
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(sprite->getBlendFunc(), (BlendFunc{BlendFactor::One, BlendFactor::OneMinusSrcAlpha}));
    sprite->setPosition(2, 1);
    Image out = draw(*sprite);
    EXPECT_EQ(out.at(0, 0), kRed);
    EXPECT_EQ(out.at(3, 0), kBlue);

    sprite->setFlippedX(true);
    out = draw(*sprite);
    EXPECT_EQ(out.at(0, 0), kBlue);
    EXPECT_EQ(out.at(3, 0), kRed);

    // Top row green, bottom row white: flipped in y, the rows swap.
    auto rows = std::make_shared<Image>(4, 2);
    for (int x = 0; x < 4; ++x) {
        rows->set(x, 0, kGreen);
        rows->set(x, 1, kWhite);
    }
    auto tall = Sprite::createWithTexture(std::make_shared<Texture>("", rows));
    tall->setPosition(2, 1);
    tall->setFlippedY(true);
    out = draw(*tall);
    EXPECT_EQ(out.at(0, 0), kWhite);
    EXPECT_EQ(out.at(0, 1), kGreen);

    // The tint multiplies the picture; opacity scales the premultiplied colour.
    tall->setFlippedY(false);
    tall->setColor({0, 255, 128});
    tall->setOpacity(128);
    out = draw(*tall);
    const Color4B tinted = out.at(0, 1);  // white x (0, 255, 128) at half opacity
    EXPECT_EQ(tinted.r, 0);
    EXPECT_NEAR(tinted.g, 128, 1);
    EXPECT_NEAR(tinted.b, 64, 1);
    EXPECT_NEAR(tinted.a, 128, 1);
}
