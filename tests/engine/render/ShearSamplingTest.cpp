#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/render/Canvas.h"
#include "engine/render/simd/RowKernels.h"
#include "tests/support/EachKernelSet.h"
#include "tests/support/Lcg.h"

using namespace engine;

namespace {

using testsupport::Lcg;

// Premultiplied pixels: clear, opaque and translucent ones mixed.
Image randomPicture(Lcg& rng, int w, int h) {
    Image image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int kind = rng.range(0, 3);
            const int a = kind == 0 ? 0 : kind == 1 ? 255 : rng.range(0, 255);
            const auto ch = [&] { return static_cast<std::uint8_t>(rng.range(0, a)); };
            image.set(x, y, {ch(), ch(), ch(), static_cast<std::uint8_t>(a)});
        }
    }
    return image;
}

// Where the two differ, the first pixel that does, as "x y: r g b a / r g b a".
std::string firstDifference(const Image& a, const Image& b) {
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const Color4B p = a.at(x, y), q = b.at(x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a) {
                return std::to_string(x) + " " + std::to_string(y) + ": " + std::to_string(p.r) +
                       " " + std::to_string(p.g) + " " + std::to_string(p.b) + " " +
                       std::to_string(p.a) + " / " + std::to_string(q.r) + " " +
                       std::to_string(q.g) + " " + std::to_string(q.b) + " " + std::to_string(q.a);
            }
        }
    }
    return "";
}

// Scaled by (sx, sy), tilted by `degrees` about x (columns stay columns, as the title's tilt),
// then moved by (tx, ty).
Affine tiltedAboutX(float degrees, float sx, float sy, float tx, float ty) {
    const float angle = degreesToRadians(degrees);
    return {std::cos(angle) * sx, -std::sin(angle) * sx, 0, sy, tx, ty};
}

// Each instruction set this processor runs.
class ShearedDraws : public testsupport::EachKernelSet {};

// Pictures whose columns stay columns (x sheared along y, scaled and flipped either way, at
// fractional positions, partly off the canvas and clipped) against the general path: the same
// pixels under every blend and modulate.
TEST_P(ShearedDraws, EqualTheGeneralPath) {
    Lcg rng{4242};
    const std::vector<BlendFunc> blends = {BlendFunc::alphaPremultiplied(),
                                           BlendFunc::disable(),
                                           {BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha},
                                           BlendFunc::additive(),
                                           BlendFunc::alphaNonPremultiplied(),
                                           {BlendFactor::DstColor, BlendFactor::OneMinusSrcAlpha}};
    const Color4F white{1, 1, 1, 1};
    for (int round = 0; round < 500; ++round) {
        // Now and then one texel wide or high (the general path's own), often large.
        const int most = round % 5 == 0 ? 160 : 40;
        const int w = round % 23 == 0 ? 1 : rng.range(2, most);
        const int h = round % 29 == 0 ? 1 : rng.range(2, most);
        const Image src = randomPicture(rng, w, h);
        const Image background = randomPicture(rng, round % 5 == 0 ? 220 : 64, 60);
        const float sx = (rng.range(0, 3) == 0 ? -1.0f : 1.0f) * rng.between(0.2f, 3.0f);
        const float sy = (rng.range(0, 3) == 0 ? -1.0f : 1.0f) * rng.between(0.2f, 3.0f);
        // Slight tilts (as the title's) to steep ones.
        const float degrees = round % 2 == 0 ? rng.between(-1.5f, 1.5f) : rng.between(-60, 60);
        const float tx = rng.between(-20, 60) + rng.unit();
        const float ty = rng.between(-20, 50) + rng.unit();
        const Affine m = tiltedAboutX(degrees, sx, sy, tx, ty);
        const Color4F mod =
            rng.range(0, 2) == 0 ? white : Color4F{rng.unit(), rng.unit(), rng.unit(), rng.unit()};
        const BlendFunc blend =
            blends[static_cast<std::size_t>(rng.range(0, static_cast<int>(blends.size()) - 1))];
        const bool clipped = rng.range(0, 2) == 0;
        const PixelRect clip{rng.range(0, 30), rng.range(0, 20), rng.range(30, background.width()),
                             rng.range(20, background.height())};
        Image fast = background;
        Image general = background;
        Canvas a(fast);
        Canvas b(general);
        if (clipped) {
            a.setClip(clip);
            b.setClip(clip);
        }
        a.drawImage(src, m, mod, blend);
        b.drawImageGeneral(src, m, mod, blend);
        ASSERT_EQ(firstDifference(fast, general), "")
            << rowKernels().name << ", round " << round << " (" << w << " x " << h << ", "
            << degrees << " degrees)";
    }
}

// The title's tilt at the player's scales, drawn wide (runs of one row pair over many columns)
// and drawn again unchanged (the kept samples).
TEST_P(ShearedDraws, TheTitlesTiltEqualsTheGeneralPath) {
    Lcg rng{99};
    const Image src = randomPicture(rng, 300, 90);
    const Image background = randomPicture(rng, 640, 200);
    for (const float scale : {1.0f, 1.40625f, 0.703125f}) {
        for (const float degrees : {-1.0f, -0.37f, 0.01f, 1.0f}) {
            const Affine m = tiltedAboutX(degrees, scale, scale, 100.25f, 40.5f);
            Image general = background;
            Canvas(general).drawImageGeneral(src, m, {1, 1, 1, 1}, BlendFunc::alphaPremultiplied());
            for (int time = 0; time < 3; ++time) {
                Image fast = background;
                Canvas(fast).drawImage(src, m, {1, 1, 1, 1}, BlendFunc::alphaPremultiplied());
                ASSERT_EQ(firstDifference(fast, general), "")
                    << rowKernels().name << ", scale " << scale << ", " << degrees
                    << " degrees, draw " << time;
            }
        }
    }
}

// A picture opaque but for its edges (as the title's panel), sheared and drawn over what is
// there under opaque modulates: the pixels reading only its opaque texels are copies, from its
// second draw on; the rest blend. Equal to the general path at every draw.
TEST_P(ShearedDraws, OpaqueBodiesEqualTheGeneralPath) {
    Lcg rng{2024};
    for (int round = 0; round < 60; ++round) {
        const int w = rng.range(3, 200), h = rng.range(3, 80);
        Image src = randomPicture(rng, w, h);
        const int margin = rng.range(0, 4);
        for (int y = margin; y < h - margin; ++y) {
            for (int x = margin + (y * 7 + round) % 3; x < w - margin; ++x) {
                const auto c = static_cast<std::uint8_t>(rng.range(0, 255));
                src.set(x, y, {c, static_cast<std::uint8_t>(255 - c), 9, 255});
            }
        }
        const Image background = randomPicture(rng, 260, 120);
        const float degrees = rng.between(-3, 3);
        const float sx = (rng.range(0, 4) == 0 ? -1.0f : 1.0f) * rng.between(0.5f, 2.0f);
        const float sy = (rng.range(0, 4) == 0 ? -1.0f : 1.0f) * rng.between(0.5f, 2.0f);
        const float tx = rng.between(-10, 120) + rng.unit();
        const float ty = rng.between(-10, 60) + rng.unit();
        const Affine m = tiltedAboutX(degrees, sx, sy, tx, ty);
        const Color4F mod =
            rng.range(0, 1) == 0 ? Color4F{1, 1, 1, 1} : Color4F{rng.unit(), rng.unit(), 1, 1};
        const BlendFunc blend =
            rng.range(0, 1) == 0 ? BlendFunc::alphaPremultiplied() : BlendFunc::disable();
        Image general = background;
        Canvas(general).drawImageGeneral(src, m, mod, blend);
        for (int time = 0; time < 3; ++time) {
            Image fast = background;
            Canvas(fast).drawImage(src, m, mod, blend);
            ASSERT_EQ(firstDifference(fast, general), "")
                << rowKernels().name << ", round " << round << ", draw " << time;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachInstructionSet, ShearedDraws, ::testing::Values(0u, 1u, 2u, 3u));

}  // namespace
