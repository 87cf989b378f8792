#include "engine/scene/RenderTarget.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Canvas.h"
#include "engine/render/Png.h"

namespace engine {

namespace {
std::uint8_t toByte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
}  // namespace

RenderTarget::RenderTarget(int width, int height)
    : image_(std::make_shared<Image>(width > 0 ? width : 0, height > 0 ? height : 0)) {
    setAnchorPoint({0.5f, 0.5f});
    const Size size(static_cast<float>(image_->width()), static_cast<float>(image_->height()));
    setContentSize(size);
    auto sprite = Sprite::createWithTexture(std::make_shared<Texture>("", image_));
    sprite->setPosition(size.width / 2, size.height / 2);
    sprite_ = addChild(std::move(sprite));
}

void RenderTarget::clear(Color4B color) {
    // Premultiplied, as everything drawn into the canvas.
    const auto premultiply = [&](std::uint8_t c) {
        return static_cast<std::uint8_t>((c * color.a + 127) / 255);
    };
    Canvas(*image_).clear(
        {premultiply(color.r), premultiply(color.g), premultiply(color.b), color.a});
}

void RenderTarget::clear(float r, float g, float b, float a) {
    clear({toByte(r), toByte(g), toByte(b), toByte(a)});
}

void RenderTarget::begin() {
    drawing_ = true;
}

void RenderTarget::visitNode(Node* node) {
    if (node == nullptr || image_->empty()) {
        return;
    }
    Canvas canvas(*image_);
    node->visit(canvas, Affine::identity());
}

void RenderTarget::end() {
    drawing_ = false;
}

bool RenderTarget::saveToFile(const std::string& path) const {
    return savePng(path, *image_);
}

}  // namespace engine
