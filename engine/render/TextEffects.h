#pragma once

// Lines of glyphs drawn at one size, with the style's outline and shadow, into an image.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"

namespace engine::text {

struct IRect {
    int x0 = INT_MAX;
    int y0 = INT_MAX;
    int x1 = INT_MIN;
    int y1 = INT_MIN;

    bool empty() const { return x0 >= x1 || y0 >= y1; }
    int width() const { return empty() ? 0 : x1 - x0; }
    int height() const { return empty() ? 0 : y1 - y0; }
    void add(const IRect& o) {
        if (o.empty()) {
            return;
        }
        x0 = std::min(x0, o.x0);
        y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1);
        y1 = std::max(y1, o.y1);
    }
    IRect shifted(int dx, int dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    IRect grown(int r) const { return {x0 - r, y0 - r, x1 + r, y1 + r}; }
    IRect clipped(const IRect& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

struct Coverage {
    IRect rect;
    std::vector<std::uint8_t> alpha;  // rect.width() * rect.height(), rows top-down
};

// Everything drawn at one size, positioned in block space: x right and y down from the
// top-left corner of the line boxes.
struct Composition {
    std::vector<Coverage> fills;
    std::vector<Coverage> rings;
    IRect shape;   // fills and rings
    IRect bounds;  // line boxes, shape and shadow
};

struct Effects {
    bool outline = false;
    FT_Fixed outlineRadius = 0;  // 26.6
    bool shadow = false;
    int shadowDx = 0;
    int shadowDy = 0;  // down
    int blur = 0;
};

// The style's outline and shadow, in whole pixels within sane bounds.
Effects effectsOf(const TextStyle& style);

// 0 for left, 0.5 centred, 1 right.
double alignFactor(TextHAlign a);

// The layout's glyphs rasterised at `size`, each line aligned in the widest.
Composition compose(const Layout& layout, FT_F26Dot6 size, TextHAlign hAlign,
                    const Effects& effects);

// Paints the composition into `image`, block space shifted by (offsetX, offsetY). Its masks
// cover only what reaches the image: the image's area, and that grown by the blur for the
// shadow, however far the composition reaches beyond.
void paint(const Composition& comp, const Effects& effects, const TextStyle& style, Image& image,
           int offsetX, int offsetY);

}  // namespace engine::text
