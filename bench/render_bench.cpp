// Benchmarks of the software rasteriser, and the same work done by pixman for comparison.
//
//   Frame/*: a typical screen: a full-screen opaque background and 40 semi-transparent
//            sprites of 100-300 units (some scaled, some rotated; a fixed seed), drawn at the
//            design size 1024x768 and at 1920x1080 (the design area scaled to the window with
//            exact fit, x by 1920/1024 and y by 1080/768, as the engine does).
//   Erase/*: 200 stamps of a 64x64 radial brush at scale 3 along a swipe into a 1024x768 render
//            target with ZERO / ONE_MINUS_SRC_ALPHA (pixman: OUT_REVERSE).
// Pixman gets the same pictures as premultiplied a8r8g8b8 images, bilinear filtering and the
// same transforms (its sprites use REPEAT_NONE over their bounding boxes).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/render/Canvas.h"

#ifdef VELMORA_HAVE_PIXMAN
#include <pixman.h>
#endif

using namespace engine;

namespace {

constexpr int kDesignW = 1024;
constexpr int kDesignH = 768;
constexpr int kSprites = 40;
constexpr int kStamps = 200;
constexpr int kBrush = 64;
constexpr float kBrushScale = 3.0f;

struct Rng {
    std::uint64_t state;
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    float unit() { return static_cast<float>(next() % 100000) / 100000.0f; }
    int range(int lo, int hi) {
        return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1));
    }
};

std::uint8_t u8(double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

// Opaque background: smooth gradients with some texture.
Image makeBackground() {
    Image image(kDesignW, kDesignH);
    for (int y = 0; y < kDesignH; ++y) {
        for (int x = 0; x < kDesignW; ++x) {
            image.set(x, y,
                      {u8(60 + 120.0 * x / kDesignW + ((x * 7 + y * 3) % 17)),
                       u8(90 + 100.0 * y / kDesignH), u8(180 - 60.0 * x / kDesignW), 255});
        }
    }
    return image;
}

// A sprite picture like the game's: an opaque rounded body with an antialiased edge, a
// half-transparent shadow band and fully transparent corners; premultiplied.
Image makeSpritePicture(int w, int h, Rng& rng) {
    Image image(w, h);
    const double r = 0.35 + 0.3 * rng.unit(), g = 0.2 + 0.6 * rng.unit(),
                 b = 0.3 + 0.5 * rng.unit();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double nx = (x + 0.5) / w * 2 - 1, ny = (y + 0.5) / h * 2 - 1;
            const double d = std::sqrt(std::pow(std::fabs(nx), 3) + std::pow(std::fabs(ny), 3));
            double alpha = std::clamp((1.0 - d) * std::min(w, h) * 0.5, 0.0, 1.0);
            if (ny > 0.55) {
                alpha *= 0.6;  // the shadow band
            }
            const double shade = 0.75 + 0.25 * std::sin(x * 0.15) * std::cos(y * 0.11);
            const double a = alpha * 255;
            image.set(x, y, {u8(r * shade * a), u8(g * shade * a), u8(b * shade * a), u8(a)});
        }
    }
    return image;
}

// Premultiplied white disc: opaque within 60% of the radius, fading to clear at the edge.
Image makeBrush() {
    Image image(kBrush, kBrush);
    const double c = kBrush / 2.0;
    for (int y = 0; y < kBrush; ++y) {
        for (int x = 0; x < kBrush; ++x) {
            const double r = std::hypot(x + 0.5 - c, y + 0.5 - c) / c;
            const std::uint8_t a = u8(std::clamp((1.0 - r) / 0.4, 0.0, 1.0) * 255);
            image.set(x, y, {a, a, a, a});
        }
    }
    return image;
}

struct Sprite {
    const Image* picture;
    Affine transform;  // picture to design space
    Color4F modulate;
};

struct Scene {
    Image background;
    std::vector<Image> pictures;
    std::vector<Sprite> sprites;
    Image brush;
    std::vector<Affine> stamps;  // brush to design space

    Scene() : background(makeBackground()), brush(makeBrush()) {
        Rng rng{20240611};
        for (int i = 0; i < 12; ++i) {
            pictures.push_back(makeSpritePicture(rng.range(100, 300), rng.range(100, 300), rng));
        }
        for (int i = 0; i < kSprites; ++i) {
            const Image& pic = pictures[static_cast<std::size_t>(rng.range(0, 11))];
            const float x = static_cast<float>(rng.range(0, kDesignW));
            const float y = static_cast<float>(rng.range(0, kDesignH));
            float sx = 1, sy = 1, angle = 0;
            const int kind = i % 8;
            if (kind == 1 || kind == 4) {  // scaled
                sx = sy = 0.6f + 0.9f * rng.unit();
            } else if (kind == 6) {  // scaled on one axis
                sx = 0.7f + 0.6f * rng.unit();
            } else if (kind == 3 || kind == 7) {  // rotated
                angle = degreesToRadians(360.0f * rng.unit());
                sx = sy = 0.8f + 0.4f * rng.unit();
            }
            const float cs = std::cos(angle), sn = std::sin(angle);
            const Affine place{cs * sx, -sn * sx, sn * sy, cs * sy, x, y};
            const Affine anchor = Affine::translation(-pic.width() / 2.0f, -pic.height() / 2.0f);
            const float opacity = (i % 5 == 2) ? 0.7f : 1.0f;
            sprites.push_back({&pic, place * anchor, {opacity, opacity, opacity, opacity}});
        }
        for (int i = 0; i < kStamps; ++i) {
            const float t = static_cast<float>(i) / (kStamps - 1);
            const float x = 80.0f + 860.0f * t;
            const float y =
                384.0f + 220.0f * std::sin(t * 7.0f) + 0.37f * static_cast<float>(i % 3);
            stamps.push_back(Affine::translation(x, y) * Affine::scaling(kBrushScale, kBrushScale) *
                             Affine::translation(-kBrush / 2.0f, -kBrush / 2.0f));
        }
    }
};

const Scene& scene() {
    static const Scene s;
    return s;
}

Affine viewFor(int w, int h) {
    return Affine::scaling(static_cast<float>(w) / kDesignW, static_cast<float>(h) / kDesignH);
}

void drawFrame(Canvas& canvas, const Affine& view) {
    const Scene& s = scene();
    canvas.drawImage(s.background, view, {1, 1, 1, 1}, BlendFunc::alphaPremultiplied());
    for (const Sprite& sp : s.sprites) {
        canvas.drawImage(*sp.picture, view * sp.transform, sp.modulate,
                         BlendFunc::alphaPremultiplied());
    }
}

void BM_Frame(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Image target(w, h);
    Canvas canvas(target);
    const Affine view = viewFor(w, h);
    for (auto _ : state) {
        drawFrame(canvas, view);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Frame)
    ->Name("Frame/velmora")
    ->Args({1024, 768})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

void BM_Erase(benchmark::State& state) {
    const Scene& s = scene();
    Image target(kDesignW, kDesignH);
    Canvas canvas(target);
    const BlendFunc erase{BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha};
    for (auto _ : state) {
        state.PauseTiming();
        canvas.clear({180, 120, 60, 255});
        state.ResumeTiming();
        for (const Affine& m : s.stamps) {
            canvas.drawImage(s.brush, m, {1, 1, 1, 1}, erase);
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Erase)->Name("Erase/velmora")->Unit(benchmark::kMillisecond);

#ifdef VELMORA_HAVE_PIXMAN

// A premultiplied a8r8g8b8 copy of an image.
struct PixmanPicture {
    std::vector<std::uint32_t> pixels;
    pixman_image_t* image = nullptr;
    int w = 0, h = 0;

    explicit PixmanPicture(const Image& src)
        : pixels(static_cast<std::size_t>(src.width()) * src.height()),
          w(src.width()),
          h(src.height()) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Color4B c = src.at(x, y);
                pixels[static_cast<std::size_t>(y * w + x)] =
                    static_cast<std::uint32_t>(c.a) << 24 | static_cast<std::uint32_t>(c.r) << 16 |
                    static_cast<std::uint32_t>(c.g) << 8 | c.b;
            }
        }
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixels.data(), w * 4);
    }
    PixmanPicture(int width, int height)
        : pixels(static_cast<std::size_t>(width) * height), w(width), h(height) {
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixels.data(), w * 4);
    }
    PixmanPicture(const PixmanPicture&) = delete;
    PixmanPicture& operator=(const PixmanPicture&) = delete;
    ~PixmanPicture() { pixman_image_unref(image); }
};

// Draws `pic` mapped by `toCanvas` (drawing space, y up, as Canvas takes it) into the y-down
// pixman target, over the bounding box of the mapped picture. Pixman's transform maps
// destination pixels to source pixels, both y down.
void compositePixman(pixman_op_t op, const PixmanPicture& pic, pixman_image_t* mask,
                     const Affine& toCanvas, PixmanPicture& target) {
    const Affine inv = toCanvas.inverse();
    const double H = target.h, h = pic.h;
    // Source (x_s, h - y_s) from destination (x, H - y):
    //   x_s = ia x + ic (H - yd) + itx ;  ysd = h - (ib x + id (H - yd) + ity)
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(inv.a);
    t.matrix[0][1] = pixman_double_to_fixed(-inv.c);
    t.matrix[0][2] = pixman_double_to_fixed(inv.c * H + inv.tx);
    t.matrix[1][0] = pixman_double_to_fixed(-inv.b);
    t.matrix[1][1] = pixman_double_to_fixed(inv.d);
    t.matrix[1][2] = pixman_double_to_fixed(h - inv.d * H - inv.ty);
    pixman_image_set_transform(pic.image, &t);
    pixman_image_set_filter(pic.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(pic.image, PIXMAN_REPEAT_NONE);
    const Rect box =
        toCanvas.applyRect(Rect(0, 0, static_cast<float>(pic.w), static_cast<float>(pic.h)));
    const int x0 = std::max(0, static_cast<int>(std::floor(box.getMinX())));
    const int x1 = std::min(target.w, static_cast<int>(std::ceil(box.getMaxX())));
    const int y0 = std::max(0, static_cast<int>(std::floor(target.h - box.getMaxY())));
    const int y1 = std::min(target.h, static_cast<int>(std::ceil(target.h - box.getMinY())));
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    pixman_image_composite32(op, pic.image, mask, target.image, x0, y0, 0, 0, x0, y0, x1 - x0,
                             y1 - y0);
}

struct PixmanScene {
    PixmanPicture background;
    std::vector<std::unique_ptr<PixmanPicture>> pictures;
    PixmanPicture brush;
    pixman_image_t* fade;  // the opacity mask of the faded sprites

    PixmanScene() : background(scene().background), brush(scene().brush) {
        for (const Image& p : scene().pictures) {
            pictures.push_back(std::make_unique<PixmanPicture>(p));
        }
        pixman_color_t c{0, 0, 0, static_cast<std::uint16_t>(0.7 * 0xFFFF)};
        fade = pixman_image_create_solid_fill(&c);
    }
    ~PixmanScene() { pixman_image_unref(fade); }

    const PixmanPicture& pictureOf(const Image* img) const {
        return *pictures[static_cast<std::size_t>(img - scene().pictures.data())];
    }
};

const PixmanScene& pixmanScene() {
    static const PixmanScene s;
    return s;
}

void drawFramePixman(PixmanPicture& target, const Affine& view) {
    const PixmanScene& ps = pixmanScene();
    compositePixman(PIXMAN_OP_OVER, ps.background, nullptr, view, target);
    for (const Sprite& sp : scene().sprites) {
        // Opacity through a solid mask, as pixman does it.
        compositePixman(PIXMAN_OP_OVER, ps.pictureOf(sp.picture),
                        sp.modulate.a < 1.0f ? ps.fade : nullptr, view * sp.transform, target);
    }
}

// Mean absolute difference per channel between pixman's frame and ours: the two do the same
// work (they differ only along the sprites' edges, where pixman fades to transparent).
double frameDifference(const PixmanPicture& theirs, const Affine& view) {
    Image ours(theirs.w, theirs.h);
    Canvas canvas(ours);
    drawFrame(canvas, view);
    double sum = 0;
    for (int y = 0; y < theirs.h; ++y) {
        for (int x = 0; x < theirs.w; ++x) {
            const std::uint32_t p = theirs.pixels[static_cast<std::size_t>(y * theirs.w + x)];
            const Color4B c = ours.at(x, y);
            sum += std::abs(static_cast<int>(p >> 16 & 255) - c.r) +
                   std::abs(static_cast<int>(p >> 8 & 255) - c.g) +
                   std::abs(static_cast<int>(p & 255) - c.b) +
                   std::abs(static_cast<int>(p >> 24) - c.a);
        }
    }
    return sum / (4.0 * theirs.w * theirs.h);
}

void BM_FramePixman(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    PixmanPicture target(w, h);
    const Affine view = viewFor(w, h);
    for (auto _ : state) {
        drawFramePixman(target, view);
        benchmark::DoNotOptimize(target.pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["diff_vs_velmora"] = frameDifference(target, view);
}
BENCHMARK(BM_FramePixman)
    ->Name("Frame/pixman")
    ->Args({1024, 768})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

void BM_ErasePixman(benchmark::State& state) {
    const PixmanScene& ps = pixmanScene();
    PixmanPicture target(kDesignW, kDesignH);
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(target.pixels.begin(), target.pixels.end(), 0xFFB4783Cu);
        state.ResumeTiming();
        for (const Affine& m : scene().stamps) {
            compositePixman(PIXMAN_OP_OUT_REVERSE, ps.brush, nullptr, m, target);
        }
        benchmark::DoNotOptimize(target.pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ErasePixman)->Name("Erase/pixman")->Unit(benchmark::kMillisecond);

#endif

}  // namespace

BENCHMARK_MAIN();
