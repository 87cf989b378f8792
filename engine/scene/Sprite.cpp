/*
 * Shows a texture stretched over the node's content rectangle. Setting a picture or texture also
 * resets the content size; draw() passes the node's state to the free function drawPicture(),
 * which turns flips, colour and opacity into one matrix and one colour factor for the renderer.
 */
#include "engine/scene/Sprite.h"

#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"

namespace engine {

Sprite::Sprite() {
    setAnchorPoint({0.5f, 0.5f});
}

std::unique_ptr<Sprite> Sprite::create(const std::string& picture) {
    auto sprite = std::make_unique<Sprite>();
    sprite->setPicture(picture);
    return sprite;
}

std::unique_ptr<Sprite> Sprite::createWithTexture(TexturePtr texture) {
    auto sprite = std::make_unique<Sprite>();
    sprite->setTexture(std::move(texture));
    return sprite;
}

void Sprite::setPicture(const std::string& picture) {
    texture_ = textureCache().get(picture);
    picture_ = picture;
    // This overwrites a size set by hand, so a custom size has to be set again after each change
    // of picture.
    setContentSize(texture_ ? texture_->size() : Size());
}

void Sprite::setTexture(TexturePtr texture) {
    texture_ = std::move(texture);
    // The old file name no longer describes what is shown.
    picture_.clear();
    setContentSize(texture_ ? texture_->size() : Size());
}

void Sprite::draw(Renderer& renderer, const Affine& nodeToCanvas) {
    if (!texture_ || texture_->image() == nullptr || getOpacity() == 0) {
        return;
    }
    drawPicture(renderer, *texture_, nodeToCanvas, getContentSize(), flipX_, flipY_, getColor(),
                getOpacity(), blend_);
}

void drawPicture(Renderer& renderer, const Texture& picture, const Affine& nodeToCanvas,
                 Size contentSize, bool flipX, bool flipY, Color3B color, int opacity,
                 BlendFunc blend) {
    const Image* pixels = picture.image();
    // An empty image must stop here, since its width and height are divisors below.
    if (pixels == nullptr || pixels->empty() || contentSize.width <= 0 || contentSize.height <= 0) {
        return;
    }
    const Image& image = *pixels;
    // Picture texels onto the content rectangle, mirrored inside it when flipped.
    const float sx = contentSize.width / static_cast<float>(image.width());
    const float sy = contentSize.height / static_cast<float>(image.height());
    // A flip negates the scale and shifts by the full size, keeping the picture inside its
    // rectangle. With a 50-texel image on a width of 100, texel 10 lands at 20, or at -20 + 100 =
    // 80 when flipped.
    Affine content{flipX ? -sx : sx,
                   0,
                   0,
                   flipY ? -sy : sy,
                   flipX ? contentSize.width : 0,
                   flipY ? contentSize.height : 0};
    const float alpha = static_cast<float>(opacity) / 255.0f;
    // Colour is multiplied by alpha too, as premultiplied blending expects: full red at opacity 51
    // gives (0.2, 0, 0, 0.2).
    const Color4F modulate{color.r / 255.0f * alpha, color.g / 255.0f * alpha,
                           color.b / 255.0f * alpha, alpha};
    // The content matrix applies first, taking texels to node space, and nodeToCanvas then takes
    // them to pixels.
    renderer.drawPicture(picture, nodeToCanvas * content, modulate, blend);
}

}  // namespace engine
