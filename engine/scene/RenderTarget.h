#pragma once

#include <memory>
#include <string>

#include "engine/render/Image.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

namespace engine {

// An off-screen canvas of a fixed size in design units (one pixel a unit), shown through a
// sprite child. Nodes drawn between begin() and end() land at their place in their parent;
// the picture is up to date as soon as end() returns.
class RenderTarget : public Node {
  public:
    RenderTarget(int width, int height);
    static std::unique_ptr<RenderTarget> create(int width, int height) {
        return std::make_unique<RenderTarget>(width, height);
    }

    const char* typeName() const override { return "RenderTarget"; }

    void clear(Color4B color);
    void clear(float r, float g, float b, float a);
    void begin();
    // Draws `node` and its subtree with the node's transform relative to its own parent.
    void visitNode(Node* node);
    void end();
    bool isDrawing() const { return drawing_; }

    // The sprite that shows the canvas (a child of this node).
    Sprite* getSprite() const { return sprite_; }
    // The canvas's pixels, rows top-down (read back from the renderer when it keeps them).
    const Image& image() const;
    Image readImage() const { return image(); }
    // Saves as PNG with alpha; false when the file cannot be written.
    bool saveToFile(const std::string& path) const;

  private:
    std::shared_ptr<Image> image_;
    TexturePtr texture_;
    Renderer* renderer_ = nullptr;  // between begin() and end()
    Sprite* sprite_ = nullptr;
    bool drawing_ = false;
};

}  // namespace engine
