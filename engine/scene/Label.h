#pragma once

#include <memory>
#include <string>

#include "engine/render/Font.h"
#include "engine/render/Texture.h"
#include "engine/scene/Node.h"

namespace engine {

// A line or box of text. The picture is rendered again when text or style change; its content
// size is the rendered size. Anchor (0.5, 0.5).
class Label : public Node {
  public:
    Label();
    static std::unique_ptr<Label> createWithSystemFont(const std::string& text,
                                                       const std::string& font, float size,
                                                       Size dimensions = {},
                                                       TextHAlign h = TextHAlign::Left,
                                                       TextVAlign v = TextVAlign::Top);
    // From a font file found through the resource roots; a missing file falls back to a
    // system font.
    static std::unique_ptr<Label> createWithTTF(const std::string& text,
                                                const std::string& fontFile, float size,
                                                Size dimensions = {},
                                                TextHAlign h = TextHAlign::Left,
                                                TextVAlign v = TextVAlign::Top);

    const char* typeName() const override { return "Label"; }

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void setTextColor(Color4B color);
    void enableOutline(Color4B color, float size);
    void enableShadow(Color4B color = {0, 0, 0, 255}, Vec2 offset = {2, -2}, float blur = 0);
    void disableEffects();
    void setDimensions(float width, float height);
    void setAlignment(TextHAlign h, TextVAlign v);
    void setShrinkToFit(bool shrink);
    void setSystemFontSize(float size);
    const TextStyle& getStyle() const { return style_; }

    // The rendered picture (empty for empty text without a fixed box).
    const Image& getImage() const { return *texture_->image(); }
    void draw(Renderer& renderer, const Affine& nodeToCanvas) override;

  private:
    // Renders again; the content size follows the picture.
    void changed();

    std::string text_;
    TextStyle style_;
    // The rendered picture; a new texture for every rendering, so a renderer uploads it once.
    TexturePtr texture_;
};

}  // namespace engine
