/*
 * Turns a UTF-8 string and a style into an image. renderText picks the primary face, splits the
 * text into paragraphs, lays them out and composes them at a given size, then sizes the image from
 * the composition's bounds and paints into it. When shrinking is asked for, layout and composition
 * are repeated at smaller sizes before anything is painted.
 */
#include "engine/render/Font.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/core/Utf8.h"
#include "engine/render/FontFaces.h"
#include "engine/render/TextEffects.h"
#include "engine/render/TextLayout.h"

namespace engine {

using namespace text;

namespace {

// Largest fixed box side accepted, in pixels.
constexpr float kMaxSide = 16384.0f;

// Zero stands for an axis without a fixed side, which is also how NaN, infinite and negative sides
// are taken. A fraction rounds up, so 100.2 gives 101.
int fixedSide(float side) {
    if (!std::isfinite(side) || side <= 0) {
        return 0;
    }
    return static_cast<int>(std::ceil(std::min(side, kMaxSide)));
}

// Image side and block offset for one axis; a fixed side aligns the content in it. A fitted
// side is at most kMaxSide too (a damaged font's metrics can make text miles long): the text
// beyond is cut off.
void placeAxis(int fixed, int lo, int hi, double align, int& side, int& offset) {
    const int extent = hi > lo ? hi - lo : 0;
    if (fixed > 0) {
        side = fixed;
        // Subtracting lo moves the content's first pixel to the aligned place. With a side of 100,
        // content from -2 to 38 and align 0.5, the slack is 60 and the offset 30 + 2 = 32, so
        // pixel -2 lands on 30. Content larger than the box makes the slack negative and sticks
        // out.
        offset = static_cast<int>(std::floor((fixed - extent) * align)) - lo;
    } else {
        side = std::min(extent, static_cast<int>(kMaxSide));
        offset = -lo;
    }
}

}  // namespace

void closeFonts() {
    closeFaces();
}

std::string resolveSystemFont(const std::string& family) {
    return text::systemFontPath(family);
}

bool fontHasGlyph(const TextStyle& style, char32_t codepoint) {
    FT_Face primary = primaryFace(style);
    // Glyph index 0 is the font's missing-glyph slot, so it counts as having none.
    return primary != nullptr && lookupGlyph(primary, style.fontName, codepoint).index != 0;
}

RenderedText renderText(const std::string& utf8, const TextStyle& style) {
    const int boxW = fixedSide(style.dimensions.width);
    const int boxH = fixedSide(style.dimensions.height);
    RenderedText result;
    result.usedFontSize = style.fontSize;
    // Without drawable text the caller still gets an empty picture of the box size, but only if
    // both sides are fixed; otherwise the image stays default-constructed.
    const auto blank = [&] {
        if (boxW > 0 && boxH > 0) {
            result.image = Image(boxW, boxH);
        }
        return result;
    };
    if (utf8.empty() || !std::isfinite(style.fontSize) || style.fontSize <= 0) {
        return blank();
    }
    FT_Face primary = primaryFace(style);
    if (primary == nullptr) {
        return blank();
    }
    const std::vector<Paragraph> paragraphs =
        splitParagraphs(decodeUtf8(utf8), primary, style.fontName);
    const Effects effects = effectsOf(style);

    // Room the outline and shadow take beside the line boxes.
    const double outline = static_cast<double>(effects.outlineRadius) / 64.0;
    const double shadowReach = effects.shadow ? outline + effects.blur : 0;
    const double shadowDx = effects.shadow ? effects.shadowDx : 0;
    const double marginX =
        std::max(outline, shadowReach - shadowDx) + std::max(outline, shadowReach + shadowDx);
    // With outline 2, blur 3 and shadowDx 4 the margins are 2 on the left and 9 on the right, so a
    // box of 200 wraps at 189. The floor of 1 keeps a very narrow box apart from the 0 passed for
    // an unfixed width.
    const double wrapWidth = boxW > 0 ? std::max(1.0, boxW - marginX) : 0;

    const auto build = [&](float size, bool breakWords) -> std::optional<Composition> {
        const auto size26 = static_cast<FT_F26Dot6>(std::lround(static_cast<double>(size) * 64));
        std::optional<Layout> layout =
            layoutText(paragraphs, primary, size26, wrapWidth, breakWords);
        if (!layout) {
            return std::nullopt;
        }
        return compose(*layout, size26, style.hAlign, effects);
    };
    const auto fits = [&](const Composition& c) {
        return (boxW == 0 || c.bounds.width() <= boxW) && (boxH == 0 || c.bounds.height() <= boxH);
    };

    std::optional<Composition> comp;
    const bool shrink = style.shrinkToFit && (boxW > 0 || boxH > 0);
    if (shrink) {
        comp = build(style.fontSize, false);
        if (comp && !fits(*comp)) {
            // Largest whole size below that fits; the smallest one when none does.
            int lo = 1;
            // For 12 the search starts at 11, for 12.5 at 12. A size of 1 or less has no whole
            // size below it and keeps its first composition.
            int hi = static_cast<int>(std::ceil(style.fontSize)) - 1;
            std::optional<Composition> best;
            if (hi >= 1) {
                // The bisection relies on smaller sizes fitting whenever a larger one does. From
                // 12 with 7 the largest fit, it tries 6, 9, 7 and 8; best and usedFontSize change
                // together, so they end up matching.
                while (lo <= hi) {
                    const int mid = lo + (hi - lo) / 2;
                    std::optional<Composition> candidate = build(static_cast<float>(mid), false);
                    if (candidate && fits(*candidate)) {
                        best = std::move(candidate);
                        result.usedFontSize = static_cast<float>(mid);
                        lo = mid + 1;
                    } else {
                        hi = mid - 1;
                    }
                }
                if (!best) {
                    result.usedFontSize = 1.0f;
                    // As a last resort words may be broken too, which the sizes tried before did
                    // not allow.
                    best = build(1.0f, true);
                }
                comp = std::move(best);
            }
        }
    } else {
        comp = build(style.fontSize, true);
    }
    if (!comp) {
        return blank();
    }

    int width = 0;
    int height = 0;
    int offsetX = 0;
    int offsetY = 0;
    placeAxis(boxW, comp->bounds.x0, comp->bounds.x1, alignFactor(style.hAlign), width, offsetX);
    const double vAlign = style.vAlign == TextVAlign::Top      ? 0.0
                          : style.vAlign == TextVAlign::Center ? 0.5
                                                               : 1.0;
    placeAxis(boxH, comp->bounds.y0, comp->bounds.y1, vAlign, height, offsetY);
    if (width > 0 && height > 0) {
        result.image = Image(width, height);
        paint(*comp, effects, style, result.image, offsetX, offsetY);
    }
    return result;
}

}  // namespace engine
