#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/Canvas.h"
#include "engine/render/simd/RowKernels.h"
#include "tests/support/EachKernelSet.h"
#include "tests/support/Lcg.h"
#include "tests/support/Pictures.h"

using namespace engine;

namespace {

using Px = std::array<int, 4>;  // prints well in failure messages

Px px(Color4B c) {
    return {c.r, c.g, c.b, c.a};
}

// All pixels, rows top-down.
std::vector<Px> pixels(const Image& image) {
    std::vector<Px> out;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            out.push_back(px(image.at(x, y)));
        }
    }
    return out;
}

// An image from pixels given row by row from the top.
Image picture(int w, int h, const std::vector<Color4B>& values) {
    Image image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.set(x, y, values[static_cast<std::size_t>(y * w + x)]);
        }
    }
    return image;
}

Image solid(int w, int h, Color4B c) {
    Image image(w, h);
    image.fill(c);
    return image;
}

constexpr Color4B kNone{0, 0, 0, 0};
constexpr Color4B kA{10, 20, 30, 255};
constexpr Color4B kB{40, 50, 60, 255};
constexpr Color4B kC{70, 80, 90, 255};
constexpr Color4B kD{100, 110, 120, 255};
constexpr Color4F kWhite{1, 1, 1, 1};
constexpr BlendFunc kOver = BlendFunc::alphaPremultiplied();
constexpr BlendFunc kEraseAlpha{BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha};
constexpr BlendFunc kEraseColor{BlendFactor::Zero, BlendFactor::OneMinusSrcColor};

// The 2x2 picture  A B / C D  (top row first).
Image quad() {
    return picture(2, 2, {kA, kB, kC, kD});
}

// Draws `source` into a fresh w x h canvas cleared to `background`.
Image drawn(int w, int h, const Image& source, const Affine& m, Color4F mod = kWhite,
            BlendFunc blend = kOver, Color4B background = kNone) {
    Image target = solid(w, h, background);
    Canvas(target).drawImage(source, m, mod, blend);
    return target;
}

TEST(CanvasTest, ClearFillsEveryPixel) {
    Image target(3, 2);
    Canvas(target).clear({1, 2, 3, 4});
    EXPECT_EQ(pixels(target), std::vector<Px>(6, Px{1, 2, 3, 4}));
}

// Integer translations, including ones that hang over each edge of the canvas.
TEST(CanvasTest, IntegerTranslationCopiesTexelsAndClips) {
    const Px n = px(kNone), a = px(kA), b = px(kB), c = px(kC), d = px(kD);
    struct Case {
        float x, y;
        std::vector<Px> expected;  // 3x3 canvas, rows top-down
    };
    const std::vector<Case> cases = {
        {0, 0, {n, n, n, a, b, n, c, d, n}},  {1, 1, {n, a, b, n, c, d, n, n, n}},
        {1, 0, {n, n, n, n, a, b, n, c, d}},  {-1, 0, {n, n, n, b, n, n, d, n, n}},  // left edge
        {2, 2, {n, n, c, n, n, n, n, n, n}},   // right and top edges
        {0, -1, {n, n, n, n, n, n, a, b, n}},  // bottom edge
        {-2, 0, {n, n, n, n, n, n, n, n, n}},  // just outside
        {3, 0, {n, n, n, n, n, n, n, n, n}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(pixels(drawn(3, 3, quad(), Affine::translation(k.x, k.y))), k.expected)
            << "offset " << k.x << "," << k.y;
    }
}

TEST(CanvasTest, ModulateTintsAndFades) {
    const Image texel = solid(1, 1, {200, 100, 50, 255});
    const BlendFunc replace = BlendFunc::disable();
    // A tint of (0.5, 1, 0.2) at full opacity.
    EXPECT_EQ(pixels(drawn(1, 1, texel, {}, {0.5f, 1.0f, 0.2f, 1.0f}, replace)),
              (std::vector<Px>{{100, 100, 10, 255}}));
    // Opacity 128 (premultiplied: every channel times 128/255).
    const float o = 128.0f / 255.0f;
    EXPECT_EQ(pixels(drawn(1, 1, texel, {}, {o, o, o, o}, replace)),
              (std::vector<Px>{{100, 50, 25, 128}}));
    // The same half-transparent colour over an opaque background:
    // src + round(dst * 127 / 255).
    EXPECT_EQ(pixels(drawn(1, 1, texel, {}, {o, o, o, o}, kOver, {10, 20, 30, 255})),
              (std::vector<Px>{{105, 60, 40, 255}}));
    // Opacity 0 leaves the destination alone.
    EXPECT_EQ(pixels(drawn(1, 1, texel, {}, {0, 0, 0, 0}, kOver, {10, 20, 30, 255})),
              (std::vector<Px>{{10, 20, 30, 255}}));
}

TEST(CanvasTest, DefaultBlendComposesPremultipliedOverBackground) {
    // Premultiplied half-transparent red, a fully transparent texel, an opaque one.
    const Image src = picture(3, 1, {{128, 0, 0, 128}, {0, 0, 0, 0}, {1, 2, 3, 255}});
    const Image out = drawn(3, 1, src, {}, kWhite, kOver, {0, 100, 200, 255});
    // 128 + round(0 * 127/255), round(100 * 127/255) = 50, round(200 * 127/255) = 100.
    EXPECT_EQ(pixels(out),
              (std::vector<Px>{{128, 50, 100, 255}, {0, 100, 200, 255}, {1, 2, 3, 255}}));
}

TEST(CanvasTest, NegativeScaleFlips) {
    const Px a = px(kA), b = px(kB), c = px(kC), d = px(kD);
    EXPECT_EQ(pixels(drawn(2, 2, quad(), {-1, 0, 0, 1, 2, 0})), (std::vector<Px>{b, a, d, c}));
    EXPECT_EQ(pixels(drawn(2, 2, quad(), {1, 0, 0, -1, 0, 2})), (std::vector<Px>{c, d, a, b}));
    EXPECT_EQ(pixels(drawn(2, 2, quad(), {-1, 0, 0, -1, 2, 2})), (std::vector<Px>{d, c, b, a}));
}

TEST(CanvasTest, QuarterTurns) {
    const Px a = px(kA), b = px(kB), c = px(kC), d = px(kD);
    // Counter-clockwise on screen (y up): (x, y) -> (-y, x), moved back into the canvas.
    EXPECT_EQ(pixels(drawn(2, 2, quad(), {0, 1, -1, 0, 2, 0})), (std::vector<Px>{b, d, a, c}));
    // Clockwise: (x, y) -> (y, -x).
    EXPECT_EQ(pixels(drawn(2, 2, quad(), {0, -1, 1, 0, 0, 2})), (std::vector<Px>{c, a, d, b}));
    // Half a turn equals both flips.
    EXPECT_EQ(pixels(drawn(2, 2, quad(), {-1, 0, 0, -1, 2, 2})), (std::vector<Px>{d, c, b, a}));
}

// A 2x1 picture stretched to 4x1: the pixel centres 0.5 .. 3.5 sample at texel x
// -0.25 (clamped to texel 0), 0.25, 0.75 and 1.25 (clamped to texel 1).
TEST(CanvasTest, BilinearScaleByHand) {
    const Image src = picture(2, 1, {{0, 100, 200, 255}, {255, 0, 100, 255}});
    const std::vector<Px> expected = {
        {0, 100, 200, 255},
        {64, 75, 175, 255},   // 0.75 A + 0.25 B: 63.75, 75, 175
        {191, 25, 125, 255},  // 0.25 A + 0.75 B: 191.25, 25, 125
        {255, 0, 100, 255},
    };
    EXPECT_EQ(pixels(drawn(4, 1, src, Affine::scaling(2, 1))), expected);
    EXPECT_EQ(pixels(drawn(4, 1, src, Affine::scaling(2, 1), kWhite, kOver)),
              pixels(drawn(4, 1, src, Affine::scaling(2, 1), kWhite, BlendFunc::disable())));
    // The same along y (a 1x2 picture, top texel first, stretched to 1x4), and mixed with
    // a half-transparent texel: 0.75 * (0,100,200,255) + 0.25 * (40,0,20,40) rounds to
    // (10, 75, 155, 201).
    const Image column = picture(1, 2, {{0, 100, 200, 255}, {40, 0, 20, 40}});
    EXPECT_EQ(pixels(drawn(1, 4, column, Affine::scaling(1, 2), kWhite, BlendFunc::disable())),
              (std::vector<Px>{
                  {0, 100, 200, 255}, {10, 75, 155, 201}, {30, 25, 65, 94}, {40, 0, 20, 40}}));
}

// Every factor pair on one pixel, against OpenGL's formula in real numbers.
TEST(CanvasTest, EveryBlendFactorPairActsAsOpenGl) {
    const std::array<Color4B, 3> sources = {
        {{200, 30, 90, 210}, {0, 0, 0, 0}, {255, 255, 255, 255}}};
    const std::array<Color4B, 3> dests = {{{60, 220, 130, 170}, {255, 0, 128, 255}, {0, 0, 0, 0}}};
    const auto factor = [](BlendFactor f, int c, const Px& s, const Px& d) {
        const double sc = s[c] / 255.0, sa = s[3] / 255.0, dc = d[c] / 255.0, da = d[3] / 255.0;
        switch (f) {
            case BlendFactor::Zero:
                return 0.0;
            case BlendFactor::One:
                return 1.0;
            case BlendFactor::SrcColor:
                return sc;
            case BlendFactor::OneMinusSrcColor:
                return 1 - sc;
            case BlendFactor::SrcAlpha:
                return sa;
            case BlendFactor::OneMinusSrcAlpha:
                return 1 - sa;
            case BlendFactor::DstColor:
                return dc;
            case BlendFactor::OneMinusDstColor:
                return 1 - dc;
            case BlendFactor::DstAlpha:
                return da;
            case BlendFactor::OneMinusDstAlpha:
                return 1 - da;
        }
        return 0.0;
    };
    for (int fs = 0; fs < 10; ++fs) {
        for (int fd = 0; fd < 10; ++fd) {
            const BlendFunc blend{static_cast<BlendFactor>(fs), static_cast<BlendFactor>(fd)};
            for (const Color4B& s : sources) {
                for (const Color4B& d : dests) {
                    Px expected;
                    for (int c = 0; c < 4; ++c) {
                        const double v = px(s)[c] / 255.0 * factor(blend.src, c, px(s), px(d)) +
                                         px(d)[c] / 255.0 * factor(blend.dst, c, px(s), px(d));
                        expected[c] = static_cast<int>(std::lround(std::min(1.0, v) * 255.0));
                    }
                    const Image one = solid(1, 1, s);
                    EXPECT_EQ(pixels(drawn(1, 1, one, {}, kWhite, blend, d)),
                              std::vector<Px>{expected})
                        << "factors " << fs << "/" << fd;
                }
            }
        }
    }
}

using testsupport::radialBrush;

TEST(CanvasTest, ErasingBlendsCutADisc) {
    const Image brush = radialBrush(16);
    const Color4B paint{200, 150, 100, 255};
    for (const BlendFunc blend : {kEraseAlpha, kEraseColor}) {
        Image target = solid(32, 32, paint);
        Canvas(target).drawImage(brush, Affine::translation(8, 8), kWhite, blend);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const bool inBrush = x >= 8 && x < 24 && y >= 8 && y < 24;
                const int s = inBrush ? brush.at(x - 8, y - 8).a : 0;
                const auto keep = [&](int d) {
                    return static_cast<int>(std::lround(d * (255 - s) / 255.0));
                };
                ASSERT_EQ(px(target.at(x, y)), (Px{keep(200), keep(150), keep(100), keep(255)}))
                    << x << "," << y;
            }
        }
        EXPECT_EQ(px(target.at(16, 16)), (Px{0, 0, 0, 0}));
        EXPECT_EQ(px(target.at(8, 8)), px(paint));  // the brush's corner is clear
    }
}

TEST(CanvasTest, ErasingByColourActsPerChannel) {
    Image target = solid(1, 1, {200, 150, 100, 255});
    Canvas(target).drawImage(solid(1, 1, {255, 0, 51, 102}), {}, kWhite, kEraseColor);
    // 200 * 0, 150 * 1, 100 * (204/255) = 80, 255 * (153/255) = 153.
    EXPECT_EQ(px(target.at(0, 0)), (Px{0, 150, 80, 153}));
}

// The game's stamp: the brush at scale 3 wipes a disc (everything within radius 10, where all
// four taps are opaque) and nothing beyond radius 26 (all four taps clear).
TEST(CanvasTest, ScaledErasingStamp) {
    const Image brush = radialBrush(16);
    Image target = solid(96, 96, {50, 60, 70, 255});
    const Affine stamp{3, 0, 0, 3, 48 - 24, 48 - 24};
    Canvas(target).drawImage(brush, stamp, kWhite, kEraseAlpha);
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 96; ++x) {
            const double r = std::hypot(x + 0.5 - 48, y + 0.5 - 48);
            if (r < 10) {
                ASSERT_EQ(target.at(x, y).a, 0) << x << "," << y;
            } else if (r > 26) {
                ASSERT_EQ(px(target.at(x, y)), (Px{50, 60, 70, 255})) << x << "," << y;
            }
        }
    }
}

// Pictures that share an edge through pixel centres: every centre is covered exactly once
// (left and bottom edges belong to a picture, right and top ones do not).
TEST(CanvasTest, SharedEdgesCoverOnce) {
    const Image one = solid(2, 2, {10, 10, 10, 10});
    const BlendFunc add{BlendFactor::One, BlendFactor::One};
    Image target = solid(5, 5, kNone);
    Canvas canvas(target);
    canvas.drawImage(one, Affine::translation(0.5f, 0.5f), kWhite, add);
    canvas.drawImage(one, Affine::translation(2.5f, 0.5f), kWhite, add);
    canvas.drawImage(one, Affine::translation(0.5f, 2.5f), kWhite, add);
    canvas.drawImage(one, Affine::translation(2.5f, 2.5f), kWhite, add);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool covered = x < 4 && y > 0;  // centres 0.5 .. 3.5 from the left and bottom
            EXPECT_EQ(target.at(x, y).a, covered ? 10 : 0) << x << "," << y;
        }
    }
}

TEST(CanvasTest, DegenerateDrawsNothing) {
    const Image before = solid(4, 4, {1, 2, 3, 4});
    Image target = before;
    Canvas canvas(target);
    canvas.drawImage(quad(), Affine::scaling(0, 1), kWhite, BlendFunc::disable());
    canvas.drawImage(quad(), {1, 2, 2, 4, 0, 0}, kWhite, BlendFunc::disable());
    canvas.drawImage(Image(), {}, kWhite, BlendFunc::disable());
    canvas.drawImage(Image(0, 5), {}, kWhite, BlendFunc::disable());
    canvas.drawImage(quad(), Affine::translation(NAN, 0), kWhite, BlendFunc::disable());
    EXPECT_EQ(target, before);
}

// Exact transforms (powers of two, quarter turns, integers) drawn into a canvas and into a
// larger one moved by the margin must agree on the common pixels: clipping changes nothing.
TEST(CanvasTest, ClippingMatchesALargerCanvas) {
    Image src(7, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            const auto a = static_cast<std::uint8_t>(40 * x + 13 * y + 10);
            src.set(x, y,
                    {static_cast<std::uint8_t>(a / 2), static_cast<std::uint8_t>(a / 3), 0, a});
        }
    }
    const std::vector<Affine> transforms = {
        {2, 0, 0, 2, -5, -3}, {0.5f, 0, 0, 0.5f, 6, 7}, {0, 2, -2, 0, 4, -6},
        {-2, 0, 0, 1, 3, 2},  {1, 1, -1, 1, 4, 0},      {2, 0.5f, 0, 0.5f, 1.25f, 2.5f},
    };
    const int margin = 16;
    for (const Affine& m : transforms) {
        const Image small = drawn(10, 8, src, m, {0.5f, 0.75f, 1, 1});
        Affine shifted = m;
        shifted.tx += margin;
        shifted.ty += margin;
        const Image large =
            drawn(10 + 2 * margin, 8 + 2 * margin, src, shifted, {0.5f, 0.75f, 1, 1});
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 10; ++x) {
                ASSERT_EQ(px(small.at(x, y)), px(large.at(x + margin, y + margin)))
                    << "transform " << (&m - transforms.data()) << " at " << x << "," << y;
            }
        }
    }
}

using testsupport::Lcg;

// `opaque`: every pixel; `opaqueBody`: as a sprite or a brush, the pixels a few away from the
// edges opaque and those nearest the left and right edges clear (all 0).
Image randomPicture(Lcg& rng, int w, int h, bool opaque = false, bool opaqueBody = false) {
    Image image(w, h);
    const int margin = std::min(w, h) / 5;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool inBody = opaqueBody && x >= margin + (y % 3) && x < w - margin &&
                                y >= margin && y < h - margin;
            const bool clear = opaqueBody && (x < (margin + y % 4) / 2 || x >= w - margin / 2);
            if (clear) {
                image.set(x, y, {0, 0, 0, 0});
                continue;
            }
            const int kind = opaque || inBody ? 1 : rng.range(0, 3);
            const int a = kind == 0 ? 0 : kind == 1 ? 255 : rng.range(0, 255);
            const auto ch = [&] { return static_cast<std::uint8_t>(rng.range(0, a)); };
            image.set(x, y, {ch(), ch(), ch(), static_cast<std::uint8_t>(a)});
        }
    }
    return image;
}

// The draw of `src` into a target a column wider than `like`: the shortcuts that a picture's
// runs of clear and opaque texels allow are taken from its second draw with the same pixels on.
void drawnBefore(const Image& src, const Affine& m, Color4F mod, BlendFunc blend,
                 const Image& like) {
    Image other(like.width() + 1, like.height());
    Canvas(other).drawImage(src, m, mod, blend);
}

// `src` drawn over `background` by drawImage (after drawnBefore when `shortcuts`) and by
// drawImageGeneral.
struct DrawnBothWays {
    Image fast, general;
};
DrawnBothWays drawnBothWays(const Image& src, const Affine& m, Color4F mod, BlendFunc blend,
                            const Image& background, bool shortcuts) {
    DrawnBothWays out{background, background};
    if (shortcuts) {
        drawnBefore(src, m, mod, blend, out.fast);
    }
    Canvas(out.fast).drawImage(src, m, mod, blend);
    Canvas(out.general).drawImageGeneral(src, m, mod, blend);
    return out;
}

// drawImage (with its fast paths) against drawImageGeneral: identical on every pixel, with every
// instruction set this processor runs.
class FastPaths : public testsupport::EachKernelSet {};

TEST_P(FastPaths, EqualTheGeneralPath) {
    Lcg rng{12345};
    const std::vector<BlendFunc> blends = {kOver,
                                           kEraseAlpha,
                                           kEraseColor,
                                           BlendFunc::disable(),
                                           BlendFunc::alphaNonPremultiplied(),
                                           BlendFunc::additive(),
                                           {BlendFactor::One, BlendFactor::One},
                                           {BlendFactor::DstColor, BlendFactor::OneMinusSrcAlpha},
                                           {BlendFactor::OneMinusDstAlpha, BlendFactor::One}};
    for (int round = 0; round < 400; ++round) {
        // Small pictures (every pixel near an edge), larger ones (with interior blocks) and now
        // and then a large one on a wider target (long interior runs).
        // (Half the pictures with an opaque body below are large: long runs of copies.)
        const bool large = round % 7 == 3 || round % 8 == 7;
        const int most = large ? 150 : round % 3 == 0 ? 40 : 9;
        // Opaque pictures, whose draws under OVER are copies.
        const bool opaque = round % 4 == 1;
        // Pictures with an opaque body, whose inner pixels under OVER are copies.
        const bool opaqueBody = round % 4 == 3;
        const Image src =
            randomPicture(rng, rng.range(1, most), rng.range(1, most), opaque, opaqueBody);
        const Image background = large ? randomPicture(rng, 200, 160) : randomPicture(rng, 48, 40);
        const float x = static_cast<float>(rng.range(-12, 40));
        const float y = static_cast<float>(rng.range(-12, 36));
        Affine m;
        switch (round % 6) {
            case 0:
                m = Affine::translation(x, y);
                break;  // aligned copy
            case 1:
                m = {-1, 0, 0, rng.range(0, 1) ? 1.0f : -1.0f, x, y};
                break;  // flips
            case 2:
                m = {0.3f + 2.5f * rng.unit(), 0, 0, 0.3f + 2.5f * rng.unit(), x + rng.unit(), y};
                break;
            case 3:
                m = {1, 0, 0, 1, x + 0.5f, y + 0.25f * rng.range(0, 3)};
                break;  // half-texel offsets
            case 4: {
                const float angle = 6.2831853f * rng.unit();
                const float s = 0.5f + 2 * rng.unit();
                m = {s * std::cos(angle),
                     s * std::sin(angle),
                     -s * std::sin(angle),
                     s * std::cos(angle),
                     x,
                     y};
                break;
            }
            default:
                m = {1.5f, 0.4f * rng.unit(), -0.6f * rng.unit(), -0.7f, x, y + 8};
                break;  // shear
        }
        if (round % 7 == 0) {
            m.a *= 0.2f;  // strong minification
            m.b *= 0.2f;
        }
        Color4F mod =
            rng.range(0, 2) == 0 ? kWhite : Color4F{rng.unit(), rng.unit(), rng.unit(), rng.unit()};
        if (opaque && rng.range(0, 1) == 0) {
            mod.a = 1;  // a tint that keeps the picture opaque
        }
        BlendFunc blend =
            blends[static_cast<std::size_t>(rng.range(0, static_cast<int>(blends.size()) - 1))];
        if (opaqueBody && rng.range(0, 1) == 0) {
            // Under an opaque modulate the inner pixels are copies or cleared.
            blend = rng.range(0, 1) == 0 ? kOver : kEraseAlpha;
            mod.a = 1;
        }
        const auto [fast, general] = drawnBothWays(src, m, mod, blend, background, opaqueBody);
        ASSERT_EQ(pixels(fast), pixels(general)) << rowKernels().name << ", round " << round;
    }
}

// Enlarged axis-aligned draws of sprite- and brush-like pictures under the blends that pass over
// clear texels and copy or clear where the texels are opaque: every offset of those runs against
// the blocks the shortcuts work in.
TEST_P(FastPaths, ShortcutsOfClearAndOpaqueTexelsEqualTheGeneralPath) {
    Lcg rng{777};
    const BlendFunc blends[] = {kOver, kEraseAlpha, {BlendFactor::One, BlendFactor::One}};
    for (int round = 0; round < 300; ++round) {
        const Image src = randomPicture(rng, rng.range(8, 90), rng.range(4, 40), false, true);
        const Image background = randomPicture(rng, 256, 120);
        const float sx = (rng.range(0, 1) ? 1.0f : -1.0f) * (1.0f + 2.0f * rng.unit());
        const Affine m{sx, 0, 0, 1.0f + 1.5f * rng.unit(), 128.0f + rng.unit(), 4.0f * rng.unit()};
        const Affine centred = m * Affine::translation(-src.width() / 2.0f, 0);
        Color4F mod = rng.range(0, 1) ? kWhite : Color4F{rng.unit(), rng.unit(), rng.unit(), 1};
        const BlendFunc blend = blends[rng.range(0, 2)];
        const auto [fast, general] = drawnBothWays(src, centred, mod, blend, background, true);
        ASSERT_EQ(pixels(fast), pixels(general)) << rowKernels().name << ", round " << round;
    }
}

// OVER of sprite-like pictures turned and enlarged (the wide sets test each vector of source
// values for all opaque or all 0 first): opaque stretches, clear ones, and now and then texels of
// alpha 0 with a colour, which add to the destination and must not be passed over.
TEST_P(FastPaths, OverOfOpaqueAndClearStretchesEqualsTheGeneralPath) {
    Lcg rng{4242};
    for (int round = 0; round < 200; ++round) {
        Image src = randomPicture(rng, rng.range(8, 120), rng.range(8, 90), false, true);
        if (round % 3 == 0) {
            for (int k = 0; k < 4; ++k) {
                src.set(rng.range(0, src.width() - 1), rng.range(0, src.height() - 1),
                        {static_cast<std::uint8_t>(rng.range(1, 255)), 0, 0, 0});
            }
        }
        const Image background = randomPicture(rng, 256, 200);
        const float angle = round % 4 == 0 ? 0.0f : 6.2831853f * rng.unit();
        const float s = 1.0f + 2.0f * rng.unit();
        const Affine m = Affine{s * std::cos(angle), s * std::sin(angle), -s * std::sin(angle),
                                s * std::cos(angle), 128.0f + rng.unit(), 100.0f + rng.unit()} *
                         Affine::translation(-src.width() / 2.0f, -src.height() / 2.0f);
        const Color4F mod = rng.range(0, 2) == 0 ? Color4F{0.7f, 0.7f, 0.7f, 0.7f}
                            : rng.range(0, 1)    ? Color4F{rng.unit(), rng.unit(), rng.unit(), 1}
                                                 : kWhite;
        const auto [fast, general] = drawnBothWays(src, m, mod, kOver, background, true);
        ASSERT_EQ(pixels(fast), pixels(general)) << rowKernels().name << ", round " << round;
    }
}

// OVER of pictures whose channels exceed their alpha (not premultiplied), enlarged along both
// axes, white and tinted: the sums past 255 saturate as in the general path.
TEST_P(FastPaths, OverOfChannelsAboveAlphaSaturatesAsTheGeneralPath) {
    Lcg rng{4242};
    for (int round = 0; round < 120; ++round) {
        Image src(rng.range(2, 60), rng.range(2, 30));
        for (int y = 0; y < src.height(); ++y) {
            for (int x = 0; x < src.width(); ++x) {
                const auto any = [&] { return static_cast<std::uint8_t>(rng.range(0, 255)); };
                const std::uint8_t a = rng.range(0, 3) == 0 ? 255 : any();
                src.set(x, y, {any(), any(), any(), a});
            }
        }
        const Image background = randomPicture(rng, 160, 90);
        const Affine m{1.0f + 2.0f * rng.unit(),
                       0,
                       0,
                       1.0f + 2.0f * rng.unit(),
                       rng.range(-8, 60) + rng.unit(),
                       rng.range(-8, 40) + rng.unit()};
        const Color4F mod =
            rng.range(0, 1) ? kWhite : Color4F{rng.unit(), rng.unit(), rng.unit(), 1};
        const auto [fast, general] = drawnBothWays(src, m, mod, kOver, background, false);
        ASSERT_EQ(pixels(fast), pixels(general)) << rowKernels().name << ", round " << round;
    }
}

// Baseline, SSE4.1, AVX2, AVX-512 (as far as the processor goes).
INSTANTIATE_TEST_SUITE_P(EachInstructionSet, FastPaths, ::testing::Values(0u, 1u, 2u, 3u));

}  // namespace
