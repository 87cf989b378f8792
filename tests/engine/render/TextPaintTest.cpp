#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/TextEffects.h"

namespace engine::text {
namespace {

// Glyph-like coverage over `rect`, the same for the same seed.
Coverage coverage(IRect rect, std::uint32_t seed) {
    Coverage c;
    c.rect = rect;
    c.alpha.resize(static_cast<std::size_t>(rect.width()) * rect.height());
    for (std::uint8_t& a : c.alpha) {
        seed = seed * 1664525u + 1013904223u;
        const unsigned v = seed >> 24;
        a = static_cast<std::uint8_t>(v < 64 ? 0 : v > 200 ? 255 : v);
    }
    return c;
}

// A composition as compose() builds it: the shape holds fills and rings, the bounds the line
// boxes, the shape and the moved, blurred shadow.
Composition composition(std::vector<Coverage> fills, std::vector<Coverage> rings, const Effects& e,
                        IRect lineBoxes) {
    Composition comp;
    comp.fills = std::move(fills);
    comp.rings = std::move(rings);
    for (const auto* list : {&comp.fills, &comp.rings}) {
        for (const Coverage& c : *list) {
            comp.shape.add(c.rect);
        }
    }
    comp.bounds = lineBoxes;
    comp.bounds.add(comp.shape);
    if (e.shadow) {
        comp.bounds.add(comp.shape.shifted(e.shadowDx, e.shadowDy).grown(e.blur));
    }
    return comp;
}

TextStyle colours() {
    TextStyle style;
    style.color = {250, 200, 40, 230};
    style.outlineColor = {20, 60, 200, 255};
    style.shadowColor = {90, 0, 90, 160};
    return style;
}

// An image showing `window` of block space over a background that differs pixel to pixel.
Image background(const IRect& window) {
    Image image(window.width(), window.height());
    for (int y = 0; y < window.height(); ++y) {
        for (int x = 0; x < window.width(); ++x) {
            const auto bx = static_cast<unsigned>(x + window.x0);
            const auto by = static_cast<unsigned>(y + window.y0);
            image.set(x, y,
                      {static_cast<std::uint8_t>(bx * 7), static_cast<std::uint8_t>(by * 5),
                       static_cast<std::uint8_t>((bx ^ by) * 3),
                       static_cast<std::uint8_t>(128 + (bx + by) % 100)});
        }
    }
    return image;
}

std::vector<std::uint8_t> bytes(const Image& image) {
    return {image.data(), image.data() + image.stride() * static_cast<std::size_t>(image.height())};
}

Image painted(const Composition& comp, const Effects& e, const IRect& window) {
    Image image = background(window);
    paint(comp, e, colours(), image, -window.x0, -window.y0);
    return image;
}

// A picture that shows only part of the text (or none of it) gets each pixel it shows as a
// picture of all of it has it: the shadow blurred in from beyond its edges included.
TEST(TextPaint, APartOfTheTextPaintsAsTheWholeDoes) {
    struct Case {
        const char* name;
        bool outline;
        bool shadow;
        int dx, dy, blur;
    };
    const Case cases[] = {
        {"fill only", false, false, 0, 0, 0},
        {"outline", true, false, 0, 0, 0},
        {"shadow without blur", false, true, 3, 2, 0},
        {"blurred shadow down right", true, true, 4, 3, 2},
        {"blurred shadow up left", true, true, -6, -5, 3},
        {"blur wider than the text", false, true, 1, 1, 9},
    };
    const std::vector<IRect> windows = {
        {-3, -2, 20, 9},  {5, 4, 17, 11},       {-30, -30, 2, 2},
        {14, -8, 60, 40}, {30, 10, 31, 11},     {-12, 6, 8, 7},
        {0, 0, 36, 18},   {100, 100, 120, 110}, {-40, -40, -20, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effects e;
        e.outline = c.outline;
        e.outlineRadius = c.outline ? 2 * 64 : 0;
        e.shadow = c.shadow;
        e.shadowDx = c.dx;
        e.shadowDy = c.dy;
        e.blur = c.blur;
        std::vector<Coverage> fills = {coverage({2, 3, 11, 14}, 1), coverage({9, 1, 20, 15}, 2),
                                       coverage({24, 4, 33, 16}, 3)};
        std::vector<Coverage> rings;
        if (c.outline) {
            for (std::size_t i = 0; i < fills.size(); ++i) {
                rings.push_back(
                    coverage(fills[i].rect.grown(2), 10u + static_cast<std::uint32_t>(i)));
            }
        }
        const Composition comp = composition(std::move(fills), std::move(rings), e, {0, 0, 36, 18});
        // Block space around the text and every window.
        IRect all = comp.bounds;
        for (const IRect& window : windows) {
            all.add(window);
        }
        const Image whole = painted(comp, e, all);
        for (const IRect& window : windows) {
            SCOPED_TRACE(std::to_string(window.x0) + "," + std::to_string(window.y0) + " " +
                         std::to_string(window.width()) + "x" + std::to_string(window.height()));
            const Image part = painted(comp, e, window);
            int differing = 0;
            for (int y = 0; y < window.height(); ++y) {
                for (int x = 0; x < window.width(); ++x) {
                    const Color4B want = whole.at(x + window.x0 - all.x0, y + window.y0 - all.y0);
                    const Color4B got = part.at(x, y);
                    differing +=
                        got.r != want.r || got.g != want.g || got.b != want.b || got.a != want.a;
                }
            }
            EXPECT_EQ(differing, 0);
        }
        // The text is there to see: the whole picture is not just the background.
        EXPECT_NE(bytes(whole), bytes(background(all)));
    }
}

// Glyphs placed a billion pixels apart (a damaged font's advances) cost the small picture's
// masks only: masks over the text's whole extent would be 2^60 bytes, which no allocator gives.
TEST(TextPaint, TextFarBeyondASmallPictureCostsOnlyThePicture) {
    Effects e;
    e.outline = true;
    e.outlineRadius = 64;
    e.shadow = true;
    e.shadowDx = 3;
    e.shadowDy = 2;
    e.blur = 2;
    const int far = 1 << 29;
    const std::vector<Coverage> near = {coverage({4, 4, 20, 24}, 7)};
    const std::vector<Coverage> nearRings = {coverage({3, 3, 21, 25}, 8)};
    std::vector<Coverage> fills = near;
    std::vector<Coverage> rings = nearRings;
    fills.push_back(coverage({-far, -far, -far + 8, -far + 8}, 9));
    fills.push_back(coverage({far - 8, far - 8, far, far}, 10));
    const Composition spread = composition(fills, rings, e, {0, 0, 40, 30});
    ASSERT_GE(static_cast<double>(spread.bounds.width()) * spread.bounds.height(), 1e18);
    const Composition alone = composition(near, nearRings, e, {0, 0, 40, 30});

    const IRect window{-2, -1, 62, 31};
    Image got;
    EXPECT_NO_THROW(got = painted(spread, e, window));
    const Image want = painted(alone, e, window);
    ASSERT_EQ(got.width(), want.width());
    EXPECT_EQ(bytes(got), bytes(want));
    EXPECT_NE(bytes(want), bytes(background(window)));
}

}  // namespace
}  // namespace engine::text
