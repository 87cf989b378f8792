/*
 * Draws nodes into an off-screen texture that a child sprite shows. Between begin() and end() one
 * renderer stays open and is shared by clear() and visitNode(); outside that pair each of these
 * opens and closes the target for itself. An empty canvas never opens a target.
 */
#include "engine/scene/RenderTarget.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Png.h"
#include "engine/render/Renderer.h"

namespace engine {

namespace {
std::uint8_t toByte(float v) {
    // Clamping comes first so that values outside 0 to 1 cannot wrap in the byte; 0.5 gives 127.5,
    // rounded to 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
}  // namespace

RenderTarget::RenderTarget(int width, int height)
    : image_(std::make_shared<Image>(width > 0 ? width : 0, height > 0 ? height : 0)) {
    setAnchorPoint({0.5f, 0.5f});
    const Size size(static_cast<float>(image_->width()), static_cast<float>(image_->height()));
    setContentSize(size);
    texture_ = std::make_shared<Texture>("", image_);
    auto sprite = Sprite::createWithTexture(texture_);
    // The sprite's anchor is its centre, so half the size makes it cover the canvas: 200 by 100
    // puts it at (100, 50).
    sprite->setPosition(size.width / 2, size.height / 2);
    sprite_ = addChild(std::move(sprite));
}

void RenderTarget::clear(Color4B color) {
    // Premultiplied, as everything drawn into the canvas.
    const auto premultiply = [&](std::uint8_t c) {
        // Adding 127 rounds to the nearest value instead of down: 3 at alpha 128 is 384 / 255,
        // about 1.5, and gives 2.
        return static_cast<std::uint8_t>((c * color.a + 127) / 255);
    };
    const Color4B premultiplied{premultiply(color.r), premultiply(color.g), premultiply(color.b),
                                color.a};
    if (image_->empty()) {
        return;
    }
    if (renderer_ != nullptr) {
        renderer_->clear(premultiplied);
        return;
    }
    RenderBackend& backend = renderBackend();
    backend.beginTarget(*texture_).clear(premultiplied);
    backend.endTarget(*texture_);
}

void RenderTarget::clear(float r, float g, float b, float a) {
    clear({toByte(r), toByte(g), toByte(b), toByte(a)});
}

void RenderTarget::begin() {
    // A nested begin() is ignored, so the first end() closes the target however many begins came
    // before it.
    if (drawing_) {
        return;
    }
    drawing_ = true;
    if (!image_->empty()) {
        renderer_ = &renderBackend().beginTarget(*texture_);
    }
}

void RenderTarget::visitNode(Node* node) {
    if (node == nullptr || image_->empty()) {
        return;
    }
    if (renderer_ != nullptr) {
        // The identity stands in for the parent's transform, so the node's ancestors do not move
        // or scale the picture.
        node->visit(*renderer_, Affine::identity());
        return;
    }
    RenderBackend& backend = renderBackend();
    node->visit(backend.beginTarget(*texture_), Affine::identity());
    backend.endTarget(*texture_);
}

void RenderTarget::end() {
    if (renderer_ != nullptr) {
        renderBackend().endTarget(*texture_);
        renderer_ = nullptr;
    }
    drawing_ = false;
}

const Image& RenderTarget::image() const {
    // The read must come before image_ is handed out, or the caller could see pixels older than
    // the last drawing.
    renderBackend().readTarget(*texture_);
    return *image_;
}

bool RenderTarget::saveToFile(const std::string& path) const {
    return savePng(path, image());
}

}  // namespace engine
