#pragma once

#include <memory>
#include <string>

#include "engine/render/Texture.h"
#include "engine/scene/Node.h"

namespace engine {

// Shows a picture. Default anchor (0.5, 0.5). The content size is the picture's size; an
// empty sprite has size 0 and draws nothing.
class Sprite : public Node {
  public:
    Sprite();
    // From a picture file found through the resource roots; a missing file gives an empty
    // sprite (and is listed among the misses).
    static std::unique_ptr<Sprite> create(const std::string& picture);
    static std::unique_ptr<Sprite> create() { return std::make_unique<Sprite>(); }
    static std::unique_ptr<Sprite> createWithTexture(TexturePtr texture);

    const char* typeName() const override { return "Sprite"; }

    // Shows another picture file (the content size follows it).
    void setPicture(const std::string& picture);
    // The picture file shown ("" for an empty sprite or one made from a texture).
    const std::string& getPicture() const { return picture_; }

    void setTexture(TexturePtr texture);
    const TexturePtr& getTexture() const { return texture_; }

    void setFlippedX(bool f) { flipX_ = f; }
    void setFlippedY(bool f) { flipY_ = f; }
    bool isFlippedX() const { return flipX_; }
    bool isFlippedY() const { return flipY_; }

    void setBlendFunc(BlendFunc b) { blend_ = b; }
    BlendFunc getBlendFunc() const { return blend_; }

    void draw(Renderer& renderer, const Affine& nodeToCanvas) override;

  private:
    std::string picture_;
    TexturePtr texture_;
    bool flipX_ = false;
    bool flipY_ = false;
    BlendFunc blend_;
};

// Draws a picture transformed with a sprite's flips, colour, opacity and blend.
void drawPicture(Renderer& renderer, const Texture& picture, const Affine& nodeToCanvas,
                 Size contentSize, bool flipX, bool flipY, Color3B color, int opacity,
                 BlendFunc blend);

}  // namespace engine
