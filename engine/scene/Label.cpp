/*
 * Turns text and a style into a picture and draws that picture as the node's content. The
 * factories fill the style fields directly and render once at the end, while a setter stores its
 * values and renders at once through changed(), so a run of setters costs one rendering per call.
 * Drawing only places the finished picture.
 */
#include "engine/scene/Label.h"

#include "engine/platform/Files.h"
#include "engine/scene/Sprite.h"

namespace engine {

// Starts with an empty picture so that getImage() and draw() have a texture to dereference before
// the first rendering.
Label::Label() : texture_(std::make_shared<Texture>("", std::make_shared<Image>())) {
    setAnchorPoint({0.5f, 0.5f});
}

std::unique_ptr<Label> Label::createWithSystemFont(const std::string& text, const std::string& font,
                                                   float size, Size dimensions, TextHAlign h,
                                                   TextVAlign v) {
    auto label = std::make_unique<Label>();
    label->style_.fontName = font;
    label->style_.fontSize = size;
    label->style_.dimensions = dimensions;
    label->style_.hAlign = h;
    label->style_.vAlign = v;
    label->text_ = text;
    label->changed();
    return label;
}

std::unique_ptr<Label> Label::createWithTTF(const std::string& text, const std::string& fontFile,
                                            float size, Size dimensions, TextHAlign h,
                                            TextVAlign v) {
    auto label = std::make_unique<Label>();
    const std::string path = files().fullPathFor(fontFile);
    // An unresolved name is kept so the renderer reports it missing and falls back.
    label->style_.fontFile = path.empty() ? fontFile : path;
    label->style_.fontSize = size;
    label->style_.dimensions = dimensions;
    label->style_.hAlign = h;
    label->style_.vAlign = v;
    label->text_ = text;
    label->changed();
    return label;
}

void Label::setString(const std::string& text) {
    if (text != text_) {
        text_ = text;
        changed();
    }
}

void Label::setTextColor(Color4B color) {
    style_.color = color;
    changed();
}

void Label::enableOutline(Color4B color, float size) {
    // A size of 0 or less turns the outline off, though color and size are still stored.
    style_.outline = size > 0;
    style_.outlineColor = color;
    style_.outlineSize = size;
    changed();
}

void Label::enableShadow(Color4B color, Vec2 offset, float blur) {
    style_.shadow = true;
    style_.shadowColor = color;
    style_.shadowOffset = offset;
    style_.shadowBlur = blur;
    changed();
}

// Clears only the two switches; colors, sizes and offset stay in the style until the next enable
// call overwrites them.
void Label::disableEffects() {
    style_.outline = false;
    style_.shadow = false;
    changed();
}

void Label::setDimensions(float width, float height) {
    style_.dimensions = {width, height};
    changed();
}

void Label::setAlignment(TextHAlign h, TextVAlign v) {
    style_.hAlign = h;
    style_.vAlign = v;
    changed();
}

void Label::setShrinkToFit(bool shrink) {
    style_.shrinkToFit = shrink;
    changed();
}

void Label::setSystemFontSize(float size) {
    style_.fontSize = size;
    changed();
}

void Label::changed() {
    texture_ =
        std::make_shared<Texture>("", std::make_shared<Image>(renderText(text_, style_).image));
    // The anchor offset follows this size: at anchor 0.5, a picture growing from 100 to 140 wide
    // moves its left edge 20 units left.
    setContentSize(texture_->size());
}

void Label::draw(Renderer& renderer, const Affine& nodeToCanvas) {
    // Node color and opacity are applied while drawing, so changing them needs no new rendering,
    // unlike the text color in the style.
    const Color3B c = getColor();
    drawPicture(renderer, *texture_, nodeToCanvas, getContentSize(), false, false, c, getOpacity(),
                BlendFunc::alphaPremultiplied());
}

}  // namespace engine
