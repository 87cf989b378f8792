#pragma once

#include <string>
#include <string_view>

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/render/Image.h"

namespace engine {

enum class TextHAlign { Left, Center, Right };
enum class TextVAlign { Top, Center, Bottom };

struct TextStyle {
    std::string fontName = "arial";  // system family, resolved through fontconfig
    std::string fontFile;    // path of a .ttf/.otf; wins when readable, else fontName is used
    float fontSize = 12.0f;  // em size in pixels
    Color4B color{255, 255, 255, 255};  // straight (not premultiplied) alpha
    bool outline = false;
    float outlineSize = 0.0f;  // pixels beyond the glyph edge
    Color4B outlineColor{0, 0, 0, 255};
    bool shadow = false;
    Vec2 shadowOffset{0, 0};  // y up
    float shadowBlur = 0.0f;  // box blur radius in pixels
    Color4B shadowColor{0, 0, 0, 255};
    Size dimensions{0, 0};  // a zero axis fits the text; a positive one is a fixed box side
    TextHAlign hAlign = TextHAlign::Left;
    TextVAlign vAlign = TextVAlign::Top;
    bool shrinkToFit = false;  // with a fixed box: reduce the size until the text fits it
};

struct RenderedText {
    Image image;
    float usedFontSize = 0;
};

// Rasterises `utf8` into a premultiplied image. A fixed width wraps lines at spaces.
// Not thread-safe: fonts are cached process-wide, for use from one thread.
RenderedText renderText(const std::string& utf8, const TextStyle& style);

// Closes every font opened so far; the next text opens its fonts again (a font file replaced
// on disk is read anew). For tools and tests.
void closeFonts();

// Path of the regular face fontconfig picks for `family`, or "" when there is no usable font.
std::string resolveSystemFont(const std::string& family);

// Whether `codepoint` has a real glyph in the style's font or in a system fallback for it.
bool fontHasGlyph(const TextStyle& style, char32_t codepoint);

}  // namespace engine
