/*
 * Turns laid-out glyphs into 8-bit coverage masks and blends them into an image as shadow, outline
 * and fill. compose rasterises each outline glyph by itself, filled and, when an outline is
 * wanted, stroked too, and joins the rectangles into bounds; paint merges the masks over the part
 * that lands in the image and blends the layers from bottom to top. Both must get the same
 * Effects, since paint clips to bounds in which compose left room for the shadow. Block space has
 * y down while FreeType's y points up, so signs flip where the two meet.
 */
#include "engine/render/TextEffects.h"

#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine::text {

namespace {

// Success replaces `glyph` by its bitmap glyph and frees the outline, so a caller that still needs
// the outline passes a copy. Whatever the result, the caller still owns the handle and must
// release it. A glyph without pixels, such as a space, gives false.
bool toCoverage(FT_Glyph& glyph, int originX, int baseline, Coverage& out) {
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
        return false;
    }
    const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    const int w = static_cast<int>(bitmap.width);
    const int h = static_cast<int>(bitmap.rows);
    if (w <= 0 || h <= 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
        return false;
    }
    // FreeType's top counts upwards from the baseline, hence the subtraction: baseline 20, top 12
    // and 15 rows cover rows 8 to 23, the end excluded.
    out.rect = {originX + bitmapGlyph->left, baseline - bitmapGlyph->top,
                originX + bitmapGlyph->left + w, baseline - bitmapGlyph->top + h};
    out.alpha.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        // With a negative pitch the bottom row comes first in the buffer. Rows are copied one by
        // one because the pitch may be larger than w.
        const int sourceRow = bitmap.pitch >= 0 ? y : h - 1 - y;
        const unsigned char* src =
            bitmap.buffer + static_cast<std::ptrdiff_t>(sourceRow) * std::abs(bitmap.pitch);
        std::copy(src, src + w, out.alpha.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    return true;
}

// Maximum of `c`, moved by (dx, dy), into `mask`, which covers `rect`; what falls outside
// `rect` is left out.
void addCoverage(std::vector<std::uint8_t>& mask, const IRect& rect, const Coverage& c, int dx = 0,
                 int dy = 0) {
    const IRect moved = c.rect.shifted(dx, dy);
    const IRect part = moved.clipped(rect);
    if (part.empty()) {
        return;
    }
    const int w = part.width();
    for (int y = part.y0; y < part.y1; ++y) {
        // Both pointers start at the top-left corner of the shared part, each stepping by the
        // width of its own rectangle.
        const std::uint8_t* src = c.alpha.data() +
                                  static_cast<std::ptrdiff_t>(y - moved.y0) * moved.width() +
                                  (part.x0 - moved.x0);
        std::uint8_t* dst = mask.data() + static_cast<std::ptrdiff_t>(y - rect.y0) * rect.width() +
                            (part.x0 - rect.x0);
        for (int x = 0; x < w; ++x) {
            // The maximum, unlike a sum, stays within 255 and does not thicken overlaps: 200
            // meeting 100 stays 200.
            dst[x] = std::max(dst[x], src[x]);
        }
    }
}

std::size_t areaOf(const IRect& r) {
    return static_cast<std::size_t>(r.width()) * static_cast<std::size_t>(r.height());
}

// Box blur of radius r, horizontal then vertical; outside the mask counts as zero.
void boxBlur(std::vector<std::uint8_t>& mask, int w, int h, int r) {
    if (r <= 0) {
        return;
    }
    const int window = 2 * r + 1;
    std::vector<std::uint8_t> tmp(mask.size());
    // Slides a window sum along each line, so the cost does not grow with r. The sum still needs
    // source values already passed, so src and dst must be different buffers.
    const auto pass = [&](const std::vector<std::uint8_t>& src, std::vector<std::uint8_t>& dst,
                          int count, int length, std::ptrdiff_t step, std::ptrdiff_t lineStep) {
        for (int l = 0; l < count; ++l) {
            const std::ptrdiff_t base = l * lineStep;
            int sum = 0;
            for (int k = 0; k <= std::min(r, length - 1); ++k) {
                sum += src[static_cast<std::size_t>(base + k * step)];
            }
            for (int k = 0; k < length; ++k) {
                dst[static_cast<std::size_t>(base + k * step)] =
                    static_cast<std::uint8_t>((sum + window / 2) / window);
                if (k + r + 1 < length) {
                    sum += src[static_cast<std::size_t>(base + (k + r + 1) * step)];
                }
                if (k - r >= 0) {
                    sum -= src[static_cast<std::size_t>(base + (k - r) * step)];
                }
            }
        }
    };
    pass(mask, tmp, h, w, 1, w);
    pass(tmp, mask, w, h, w, 1);
}

// a * b / 255 rounded to nearest without a division, for factors up to 255: 255 * 128 gives 128,
// so full coverage changes nothing.
std::uint8_t mul255(unsigned a, unsigned b) {
    const unsigned t = a * b + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// Premultiplied `color` at `coverage` over the pixel at `p`.
void blendOver(std::uint8_t* p, Color4B color, std::uint8_t coverage) {
    const std::uint8_t a = mul255(color.a, coverage);
    if (a == 0) {
        return;
    }
    // Each product with a is at most a and each with keep at most keep, so no channel sum exceeds
    // 255 and colour stays within alpha.
    const unsigned keep = 255u - a;
    p[0] = static_cast<std::uint8_t>(mul255(color.r, a) + mul255(p[0], keep));
    p[1] = static_cast<std::uint8_t>(mul255(color.g, a) + mul255(p[1], keep));
    p[2] = static_cast<std::uint8_t>(mul255(color.b, a) + mul255(p[2], keep));
    p[3] = static_cast<std::uint8_t>(a + mul255(p[3], keep));
}

}  // namespace

Effects effectsOf(const TextStyle& style) {
    Effects e;
    // A NaN or infinite size counts as 0, which turns the outline off.
    const float outline =
        std::isfinite(style.outlineSize) ? std::min(style.outlineSize, 1024.0f) : 0;
    e.outline = style.outline && outline > 0;
    // In 1/64 pixel, so a size of 2.5 becomes 160.
    e.outlineRadius = e.outline ? static_cast<FT_Fixed>(std::lround(outline * 64.0f)) : 0;
    e.shadow = style.shadow;
    const auto clampedRound = [](float v, float limit) {
        return std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, -limit, limit))) : 0;
    };
    e.shadowDx = clampedRound(style.shadowOffset.x, 1024.0f);
    // The style's offset points up and block space down: a y of -3 moves the shadow 3 rows down.
    e.shadowDy = -clampedRound(style.shadowOffset.y, 1024.0f);
    e.blur = std::max(0, clampedRound(style.shadowBlur, 256.0f));
    return e;
}

double alignFactor(TextHAlign a) {
    return a == TextHAlign::Left ? 0.0 : a == TextHAlign::Center ? 0.5 : 1.0;
}

Composition compose(const Layout& layout, FT_F26Dot6 size, TextHAlign hAlign,
                    const Effects& effects) {
    Composition comp;
    FT_Stroker stroker = nullptr;
    // If no stroker can be made it stays null, and the text is composed without rings.
    if (effects.outline && FT_Stroker_New(library(), &stroker) == 0) {
        FT_Stroker_Set(stroker, effects.outlineRadius, FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
    }
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const Line& line = layout.lines[i];
        const double offset = (layout.width - line.advance) * alignFactor(hAlign);
        // Rounded from the exact position, so errors do not add up over lines: ascender 12.4 and
        // line height 15.3 give 12, 28, 43.
        const int baseline = static_cast<int>(
            std::lround(layout.ascender + static_cast<double>(i) * layout.lineHeight));
        for (const Placed& placed : line.glyphs) {
            // Glyphs of one line may come from different faces, so the size is set for each. A
            // glyph that fails is left out without moving the others, as their x is already fixed.
            if (!setSize(placed.glyph.face, size) ||
                FT_Load_Glyph(placed.glyph.face, placed.glyph.index, kLoadFlags) != 0) {
                continue;
            }
            FT_Glyph glyph = nullptr;
            if (FT_Get_Glyph(placed.glyph.face->glyph, &glyph) != 0) {
                continue;
            }
            if (glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
                FT_Done_Glyph(glyph);
                continue;
            }
            // Whole pixels go to the bitmap position, the fraction into the outline.
            const double x = offset + placed.x;
            // floor keeps the fraction non-negative left of the origin too: x = -0.25 gives pixel
            // -1 and 48/64. A fraction rounded up to 64 is still right, being one whole pixel in
            // the outline.
            const double whole = std::floor(x);
            const auto fraction = static_cast<FT_Pos>(std::lround((x - whole) * 64.0));
            const int originX = static_cast<int>(whole);
            FT_Outline_Translate(&reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, fraction, 0);

            FT_Glyph fill = nullptr;
            // The fill is rasterised from a copy, because that consumes the glyph and the stroker
            // needs the outline afterwards.
            if (FT_Glyph_Copy(glyph, &fill) == 0) {
                Coverage c;
                if (toCoverage(fill, originX, baseline, c)) {
                    comp.shape.add(c.rect);
                    comp.fills.push_back(std::move(c));
                }
                FT_Done_Glyph(fill);
            }
            // On success the stroked glyph takes the place of the original in `glyph`, so the one
            // FT_Done_Glyph below suits both outcomes.
            if (stroker != nullptr && FT_Glyph_Stroke(&glyph, stroker, 1) == 0) {
                Coverage c;
                if (toCoverage(glyph, originX, baseline, c)) {
                    comp.shape.add(c.rect);
                    comp.rings.push_back(std::move(c));
                }
            }
            FT_Done_Glyph(glyph);
        }
    }
    if (stroker != nullptr) {
        FT_Stroker_Done(stroker);
    }
    // Starts from the line boxes, so the bounds have the layout's size even when nothing has ink.
    comp.bounds = {0, 0, static_cast<int>(std::ceil(layout.width)),
                   static_cast<int>(std::ceil(layout.height))};
    comp.bounds.add(comp.shape);
    // An empty shape still holds the INT_MAX and INT_MIN defaults, which would overflow when
    // shifted or grown.
    if (effects.shadow && !comp.shape.empty()) {
        comp.bounds.add(comp.shape.shifted(effects.shadowDx, effects.shadowDy).grown(effects.blur));
    }
    return comp;
}

void paint(const Composition& comp, const Effects& effects, const TextStyle& style, Image& image,
           int offsetX, int offsetY) {
    if (comp.shape.empty() || image.empty()) {
        return;
    }
    // The image in block space, and the part of the composition that lands in it.
    const IRect picture{-offsetX, -offsetY, image.width() - offsetX, image.height() - offsetY};
    // Image pixel 0 lies at block -offsetX: with an offset of 10, an image 100 wide spans -10 to
    // 90. Clipping to it keeps the writes below inside the image.
    const IRect area = comp.bounds.clipped(picture);
    if (area.empty()) {
        return;
    }
    const int w = area.width();
    std::vector<std::uint8_t> fill(areaOf(area), 0);
    for (const Coverage& c : comp.fills) {
        addCoverage(fill, area, c);
    }
    std::vector<std::uint8_t> outline;
    if (effects.outline) {
        // The outline mask includes the fill, so the outline colour also lies beneath the fill's
        // soft edges and no background shows between them.
        outline = fill;
        for (const Coverage& c : comp.rings) {
            addCoverage(outline, area, c);
        }
    }
    // The blurred shadow over the area needs the moved shape as far as the blur reaches around
    // it; beyond the bounds there is none, as the blur takes it.
    const IRect shadowArea =
        effects.shadow ? area.grown(effects.blur).clipped(comp.bounds) : IRect{};
    std::vector<std::uint8_t> shadow;
    if (effects.shadow) {
        shadow.assign(areaOf(shadowArea), 0);
        for (const Coverage& c : comp.fills) {
            addCoverage(shadow, shadowArea, c, effects.shadowDx, effects.shadowDy);
        }
        // The rings join the shadow before the blur, so it is cast by the outlined shape as a
        // whole.
        if (effects.outline) {
            for (const Coverage& c : comp.rings) {
                addCoverage(shadow, shadowArea, c, effects.shadowDx, effects.shadowDy);
            }
        }
        boxBlur(shadow, shadowArea.width(), shadowArea.height(), effects.blur);
    }
    for (int y = area.y0; y < area.y1; ++y) {
        std::uint8_t* row = image.row(y + offsetY);
        const std::size_t maskRow = static_cast<std::size_t>(y - area.y0) * w;
        // The shadow mask has its own origin and width, so it is indexed apart from the other two.
        const std::size_t shadowRow =
            effects.shadow ? static_cast<std::size_t>(y - shadowArea.y0) * shadowArea.width() : 0;
        for (int x = area.x0; x < area.x1; ++x) {
            const std::size_t m = maskRow + static_cast<std::size_t>(x - area.x0);
            std::uint8_t* p = row + static_cast<std::size_t>(x + offsetX) * 4;
            if (effects.shadow) {
                blendOver(p, style.shadowColor,
                          shadow[shadowRow + static_cast<std::size_t>(x - shadowArea.x0)]);
            }
            if (effects.outline) {
                blendOver(p, style.outlineColor, outline[m]);
            }
            // The fill comes last, covering the inner half of the stroke and whatever shadow lies
            // under the letters.
            blendOver(p, style.color, fill[m]);
        }
    }
}

}  // namespace engine::text
