// Benchmarks of the software rasteriser, each case beside the same work done by pixman, and the
// floor loops that bound what any rasteriser can do on this machine.
//
// The scene: a full-screen opaque background and 40 semi-transparent sprites of 100-300 units
// (some scaled, some rotated; a fixed seed), drawn at the design size 1024x768 and at 1920x1080
// (the design area scaled to the window with exact fit, as the engine does). Cases:
//   Background/*   the background alone (a bilinear, axis-aligned scale to the window);
//   AxisAligned/*  the 30 axis-aligned sprites (plain and scaled) over it;
//   Rotated/*      the 10 rotated sprites over it;
//   Frame/*        the whole frame;
//                  each of these four for us also as velmora-fresh: every draw sampled afresh,
//                  without the samples kept for pictures drawn again unchanged (the benchmark
//                  draws the same frame again and again, which the kept samples make cheap);
//   Erase/*        200 stamps of a 64x64 radial brush at scale 3 along a swipe into a 1024x768
//                  render target with ZERO / ONE_MINUS_SRC_ALPHA;
//   Over/velmora   a full-layer, unscaled, semi-transparent OVER through the rasteriser;
//   Floor/*        memcpy of the frame, and a plain premultiplied OVER loop of the same layer
//                  built for x86-64-v2 and for the running machine.
//   Paired/*       Background, AxisAligned, Rotated, Frame (fresh) and Erase, ours and pixman's
//                  drawn in turn within each iteration, so both meet the same moments of a
//                  shared machine: the time is ours, `vs_pixman` the median over the
//                  iterations of pixman's time over ours, `pixman_ms` pixman's median.
// Pixman gets the same pictures as premultiplied a8r8g8b8 images and the same transforms, in its
// fastest correct form for each case: bilinear filtering with REPEAT_PAD (which is our clamp to
// the edge) clipped to exactly the pixels we cover (one box for an axis-aligned sprite, a region
// of row spans for a rotated one), opacity through a solid mask, and the erase in two steps
// (bilinear SRC of the brush into a scratch picture, then an unscaled OUT_REVERSE). The regions
// are built outside the timed loop. Each pixman case reports its mean difference from ours.
//
// Our cases run once for each kernel set of the row loops this processor has, named after it
// (Background/velmora-fresh-baseline, ...-sse4, ...-avx2, ...-avx512; the label gives the
// instruction set), so every vector width stands beside pixman in the same run; with
// VELMORA_KERNELS set, only for that set.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/floor/FloorOver.h"
#include "engine/render/Canvas.h"
#include "engine/render/simd/RowKernels.h"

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
    bool rotated;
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
            sprites.push_back(
                {&pic, place * anchor, {opacity, opacity, opacity, opacity}, angle != 0});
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

// Which part of the scene a case draws.
enum class Part { Background, AxisAligned, Rotated, Frame };

bool drawsSprite(Part part, const Sprite& sp) {
    return part == Part::Frame || (part == Part::Rotated) == sp.rotated;
}

void drawScene(Canvas& canvas, const Affine& view, Part part) {
    const Scene& s = scene();
    canvas.drawImage(s.background, view, {1, 1, 1, 1}, BlendFunc::alphaPremultiplied());
    if (part == Part::Background) {
        return;
    }
    for (const Sprite& sp : s.sprites) {
        if (drawsSprite(part, sp)) {
            canvas.drawImage(*sp.picture, view * sp.transform, sp.modulate,
                             BlendFunc::alphaPremultiplied());
        }
    }
}

// What an iteration of ours draws. The sprite cases draw over a background drawn once; the
// background is part of what is timed only in Background and Frame.
struct OurFrame {
    Image target;
    Canvas canvas;
    Affine view;
    Part part;

    OurFrame(int w, int h, Part p) : target(w, h), canvas(target), view(viewFor(w, h)), part(p) {}

    void reset() {}
    void draw() {
        if (part == Part::AxisAligned || part == Part::Rotated) {
            for (const Sprite& sp : scene().sprites) {
                if (drawsSprite(part, sp)) {
                    canvas.drawImage(*sp.picture, view * sp.transform, sp.modulate,
                                     BlendFunc::alphaPremultiplied());
                }
            }
        } else {
            drawScene(canvas, view, part);
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
};

void runOurs(benchmark::State& state, Part part) {
    OurFrame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), part);
    for (auto _ : state) {
        frame.draw();
    }
}

void BM_Background(benchmark::State& state) {
    runOurs(state, Part::Background);
}
void BM_AxisAligned(benchmark::State& state) {
    runOurs(state, Part::AxisAligned);
}
void BM_Rotated(benchmark::State& state) {
    runOurs(state, Part::Rotated);
}
void BM_Frame(benchmark::State& state) {
    runOurs(state, Part::Frame);
}

// The same with every draw sampled afresh (the kept samples of pictures drawn again unchanged
// switched off): the rasteriser's own speed, as for pictures that move every frame.
void runFresh(benchmark::State& state, Part part) {
    Canvas::setSampleCacheEnabled(false);
    runOurs(state, part);
    Canvas::setSampleCacheEnabled(true);
}
void BM_BackgroundFresh(benchmark::State& state) {
    runFresh(state, Part::Background);
}
void BM_AxisAlignedFresh(benchmark::State& state) {
    runFresh(state, Part::AxisAligned);
}
void BM_RotatedFresh(benchmark::State& state) {
    runFresh(state, Part::Rotated);
}
void BM_FrameFresh(benchmark::State& state) {
    runFresh(state, Part::Frame);
}

#define VELMORA_WINDOWS(b) b->Args({1024, 768})->Args({1920, 1080})->Unit(benchmark::kMillisecond)

// The erase's stamps into a render target reset to a plain colour before each iteration.
struct OurErase {
    Image target{kDesignW, kDesignH};
    Canvas canvas{target};

    void reset() { canvas.clear({180, 120, 60, 255}); }
    void draw() {
        const BlendFunc erase{BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha};
        for (const Affine& m : scene().stamps) {
            canvas.drawImage(scene().brush, m, {1, 1, 1, 1}, erase);
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
};

void BM_Erase(benchmark::State& state) {
    OurErase erase;
    for (auto _ : state) {
        state.PauseTiming();
        erase.reset();
        state.ResumeTiming();
        erase.draw();
    }
}

// A full-screen layer, half transparent, with some texture: what the floor loops blend.
Image makeLayer(int w, int h) {
    Image image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t a = static_cast<std::uint8_t>(96 + (x * 3 + y) % 128);
            image.set(x, y,
                      {static_cast<std::uint8_t>(a * 3 / 4), static_cast<std::uint8_t>(a / 2),
                       static_cast<std::uint8_t>(a / 3), a});
        }
    }
    return image;
}

void BM_Over(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const Image layer = makeLayer(w, h);
    Image target(w, h);
    Canvas canvas(target);
    canvas.clear({40, 80, 120, 255});
    for (auto _ : state) {
        canvas.drawImage(layer, Affine{}, {1, 1, 1, 1}, BlendFunc::alphaPremultiplied());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

// Our cases once for each kernel set the processor runs (or only the one VELMORA_KERNELS names),
// named CASE/velmora[-fresh]-SET: every width beside pixman in the same run.
struct OurCase {
    const char* name;
    void (*run)(benchmark::State&);
    bool windows;  // at 1024x768 and 1920x1080, else at the erase's render target only
};
constexpr OurCase kOurCases[] = {
    {"Background/velmora", BM_Background, true},
    {"AxisAligned/velmora", BM_AxisAligned, true},
    {"Rotated/velmora", BM_Rotated, true},
    {"Frame/velmora", BM_Frame, true},
    {"Background/velmora-fresh", BM_BackgroundFresh, true},
    {"AxisAligned/velmora-fresh", BM_AxisAlignedFresh, true},
    {"Rotated/velmora-fresh", BM_RotatedFresh, true},
    {"Frame/velmora-fresh", BM_FrameFresh, true},
    {"Erase/velmora", BM_Erase, false},
    {"Over/velmora", BM_Over, true},
};

// Every set the processor runs, or only the one VELMORA_KERNELS names.
std::vector<const RowKernels*> kernelSetsToRun() {
    if (const char* id = std::getenv("VELMORA_KERNELS"); id != nullptr && *id != '\0') {
        return {&rowKernels()};  // throws for a set the processor lacks
    }
    const auto all = availableRowKernels();
    return {all.begin(), all.end()};
}

const bool kRegistered = [] {
    for (const RowKernels* set : kernelSetsToRun()) {
        for (const OurCase& c : kOurCases) {
            const std::string name = std::string(c.name) + "-" + set->id;
            benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(
                name.c_str(), [set, run = c.run](benchmark::State& state) {
                    const RowKernels& previous = rowKernels();
                    useRowKernels(*set);
                    run(state);
                    useRowKernels(previous);
                    state.SetLabel(set->name);
                });
            if (c.windows) {
                VELMORA_WINDOWS(b);
            } else {
                b->Unit(benchmark::kMillisecond);
            }
        }
    }
    return true;
}();

void BM_FloorMemcpy(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const Image layer = makeLayer(w, h);
    Image target(w, h);
    const std::size_t bytes = layer.stride() * static_cast<std::size_t>(h);
    for (auto _ : state) {
        std::memcpy(target.data(), layer.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
VELMORA_WINDOWS(BENCHMARK(BM_FloorMemcpy)->Name("Floor/memcpy"));

template <void (*Over)(std::uint8_t*, const std::uint8_t*, std::size_t)>
void BM_FloorOver(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const Image layer = makeLayer(w, h);
    Image target(w, h);
    Canvas(target).clear({40, 80, 120, 255});
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    for (auto _ : state) {
        Over(target.data(), layer.data(), pixels);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
VELMORA_WINDOWS(BENCHMARK(BM_FloorOver<floorOverBaseline>)->Name("Floor/over-x86-64-v2"));
VELMORA_WINDOWS(BENCHMARK(BM_FloorOver<floorOverNative>)->Name("Floor/over-native"));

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

// The pixels we cover for a picture of w x h mapped by `toCanvas` into a target of W x H, as
// y-down boxes (a row span each, rows with the same span merged): a pixel is covered when its
// centre maps into the picture's rectangle, left and bottom edges in, right and top out.
std::vector<pixman_box32_t> coveredBoxes(const Affine& toCanvas, int w, int h, int W, int H) {
    const Affine inv = toCanvas.inverse();
    std::vector<pixman_box32_t> boxes;
    for (int j = 0; j < H; ++j) {
        const double Y = H - j - 0.5;
        int first = -1, last = -1;
        for (int i = 0; i < W; ++i) {
            const double X = i + 0.5;
            const double sx = inv.a * X + inv.c * Y + inv.tx;
            const double sy = inv.b * X + inv.d * Y + inv.ty;
            if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
                if (first < 0) {
                    first = i;
                }
                last = i;
            }
        }
        if (first < 0) {
            continue;
        }
        if (!boxes.empty() && boxes.back().y2 == j && boxes.back().x1 == first &&
            boxes.back().x2 == last + 1) {
            boxes.back().y2 = j + 1;
        } else {
            boxes.push_back({first, j, last + 1, j + 1});
        }
    }
    return boxes;
}

// One prepared draw: the picture's transform (destination to source pixels, both y down), its
// covered pixels as a clip region and their bounding box.
struct PixmanDraw {
    const PixmanPicture* picture = nullptr;
    pixman_transform_t transform{};
    pixman_region32_t clip{};
    bool clipped = false;  // more than one box
    pixman_box32_t extent{};
    bool faded = false;
    bool empty = true;

    PixmanDraw(const PixmanPicture& pic, const Affine& toCanvas, int W, int H, bool fade)
        : picture(&pic), faded(fade) {
        const Affine inv = toCanvas.inverse();
        const double h = pic.h;
        // Source (x_s, h - y_s) from destination (x, H - y).
        pixman_transform_init_identity(&transform);
        transform.matrix[0][0] = pixman_double_to_fixed(inv.a);
        transform.matrix[0][1] = pixman_double_to_fixed(-inv.c);
        transform.matrix[0][2] = pixman_double_to_fixed(inv.c * H + inv.tx);
        transform.matrix[1][0] = pixman_double_to_fixed(-inv.b);
        transform.matrix[1][1] = pixman_double_to_fixed(inv.d);
        transform.matrix[1][2] = pixman_double_to_fixed(h - inv.d * H - inv.ty);
        std::vector<pixman_box32_t> boxes = coveredBoxes(toCanvas, pic.w, pic.h, W, H);
        empty = boxes.empty();
        clipped = boxes.size() > 1;
        pixman_region32_init_rects(&clip, boxes.data(), static_cast<int>(boxes.size()));
        if (!empty) {
            extent = *pixman_region32_extents(&clip);
        }
    }
    PixmanDraw(const PixmanDraw&) = delete;
    PixmanDraw& operator=(const PixmanDraw&) = delete;
    ~PixmanDraw() { pixman_region32_fini(&clip); }

    void composite(pixman_op_t op, pixman_image_t* mask, PixmanPicture& target) {
        if (empty) {
            return;
        }
        pixman_image_set_transform(picture->image, &transform);
        pixman_image_set_filter(picture->image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_repeat(picture->image, PIXMAN_REPEAT_PAD);
        if (clipped) {
            pixman_image_set_clip_region32(target.image, &clip);
        }
        pixman_image_composite32(op, picture->image, faded ? mask : nullptr, target.image,
                                 extent.x1, extent.y1, 0, 0, extent.x1, extent.y1,
                                 extent.x2 - extent.x1, extent.y2 - extent.y1);
        if (clipped) {
            pixman_image_set_clip_region32(target.image, nullptr);
        }
    }
};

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

// The draws of a part of the scene for a window.
struct PixmanFrame {
    std::unique_ptr<PixmanDraw> background;
    std::vector<std::unique_ptr<PixmanDraw>> sprites;

    PixmanFrame(int W, int H, Part part) {
        const PixmanScene& ps = pixmanScene();
        const Affine view = viewFor(W, H);
        background = std::make_unique<PixmanDraw>(ps.background, view, W, H, false);
        if (part == Part::Background) {
            return;
        }
        for (const Sprite& sp : scene().sprites) {
            if (drawsSprite(part, sp)) {
                sprites.push_back(std::make_unique<PixmanDraw>(
                    ps.pictureOf(sp.picture), view * sp.transform, W, H, sp.modulate.a < 1.0f));
            }
        }
    }

    void drawSprites(PixmanPicture& target) {
        for (auto& d : sprites) {
            d->composite(PIXMAN_OP_OVER, pixmanScene().fade, target);
        }
    }
};

// Mean absolute difference per channel between a pixman picture and an image of ours.
double difference(const PixmanPicture& theirs, const Image& ours) {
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

// What an iteration of pixman's draws: the same part of the scene as OurFrame.
struct PixmanCase {
    PixmanPicture target;
    PixmanFrame frame;
    Part part;
    bool spritesOnly;

    PixmanCase(int w, int h, Part p)
        : target(w, h),
          frame(w, h, p),
          part(p),
          spritesOnly(p == Part::AxisAligned || p == Part::Rotated) {
        if (spritesOnly) {
            frame.background->composite(PIXMAN_OP_SRC, nullptr, target);
        }
    }

    void reset() {}
    void draw() {
        if (!spritesOnly) {
            frame.background->composite(PIXMAN_OP_OVER, nullptr, target);
        }
        frame.drawSprites(target);
        benchmark::DoNotOptimize(target.pixels.data());
        benchmark::ClobberMemory();
    }

    // The same drawing once more, from the background up, against ours.
    double differenceFromOurs() {
        frame.background->composite(PIXMAN_OP_SRC, nullptr, target);
        frame.drawSprites(target);
        Image ours(target.w, target.h);
        Canvas canvas(ours);
        drawScene(canvas, viewFor(target.w, target.h), part);
        return difference(target, ours);
    }
};

void runPixman(benchmark::State& state, Part part) {
    PixmanCase c(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), part);
    for (auto _ : state) {
        c.draw();
    }
    state.counters["diff_vs_velmora"] = c.differenceFromOurs();
}

void BM_BackgroundPixman(benchmark::State& state) {
    runPixman(state, Part::Background);
}
void BM_AxisAlignedPixman(benchmark::State& state) {
    runPixman(state, Part::AxisAligned);
}
void BM_RotatedPixman(benchmark::State& state) {
    runPixman(state, Part::Rotated);
}
void BM_FramePixman(benchmark::State& state) {
    runPixman(state, Part::Frame);
}
VELMORA_WINDOWS(BENCHMARK(BM_BackgroundPixman)->Name("Background/pixman"));
VELMORA_WINDOWS(BENCHMARK(BM_AxisAlignedPixman)->Name("AxisAligned/pixman"));
VELMORA_WINDOWS(BENCHMARK(BM_RotatedPixman)->Name("Rotated/pixman"));
VELMORA_WINDOWS(BENCHMARK(BM_FramePixman)->Name("Frame/pixman"));

// Erasing in two steps: the brush scaled into a scratch picture of its box (SRC, bilinear), then
// taken out of the target unscaled (OUT_REVERSE).
struct PixmanErase {
    PixmanPicture target{kDesignW, kDesignH};
    std::vector<std::unique_ptr<PixmanDraw>> stamps;
    std::unique_ptr<PixmanPicture> scratch;

    PixmanErase() {
        int scratchW = 0, scratchH = 0;
        for (const Affine& m : scene().stamps) {
            stamps.push_back(
                std::make_unique<PixmanDraw>(pixmanScene().brush, m, kDesignW, kDesignH, false));
            const pixman_box32_t& e = stamps.back()->extent;
            scratchW = std::max(scratchW, e.x2 - e.x1);
            scratchH = std::max(scratchH, e.y2 - e.y1);
        }
        scratch = std::make_unique<PixmanPicture>(scratchW, scratchH);
    }

    void reset() { std::fill(target.pixels.begin(), target.pixels.end(), 0xFFB4783Cu); }
    void draw() {
        for (auto& d : stamps) {
            stamp(*d);
        }
        benchmark::DoNotOptimize(target.pixels.data());
        benchmark::ClobberMemory();
    }

    void stamp(PixmanDraw& d) {
        if (d.empty) {
            return;
        }
        const PixmanPicture& brush = pixmanScene().brush;
        const pixman_box32_t e = d.extent;
        const int w = e.x2 - e.x1, h = e.y2 - e.y1;
        // The scratch's pixel (0, 0) is the target's (x1, y1).
        pixman_transform_t t = d.transform;
        t.matrix[0][2] += t.matrix[0][0] * e.x1 + t.matrix[0][1] * e.y1;
        t.matrix[1][2] += t.matrix[1][0] * e.x1 + t.matrix[1][1] * e.y1;
        pixman_image_set_transform(brush.image, &t);
        pixman_image_set_filter(brush.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_repeat(brush.image, PIXMAN_REPEAT_PAD);
        if (d.clipped) {
            pixman_region32_translate(&d.clip, -e.x1, -e.y1);
            pixman_image_composite32(PIXMAN_OP_CLEAR, brush.image, nullptr, scratch->image, 0, 0, 0,
                                     0, 0, 0, w, h);
            pixman_image_set_clip_region32(scratch->image, &d.clip);
        }
        pixman_image_composite32(PIXMAN_OP_SRC, brush.image, nullptr, scratch->image, 0, 0, 0, 0, 0,
                                 0, w, h);
        if (d.clipped) {
            pixman_image_set_clip_region32(scratch->image, nullptr);
            pixman_region32_translate(&d.clip, e.x1, e.y1);
        }
        pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, scratch->image, nullptr, target.image, 0, 0,
                                 0, 0, e.x1, e.y1, w, h);
    }
};

void BM_ErasePixman(benchmark::State& state) {
    PixmanErase theirs;
    for (auto _ : state) {
        state.PauseTiming();
        theirs.reset();
        state.ResumeTiming();
        theirs.draw();
    }
    OurErase ours;
    ours.reset();
    ours.draw();
    state.counters["diff_vs_velmora"] = difference(theirs.target, ours.target);
}
BENCHMARK(BM_ErasePixman)->Name("Erase/pixman")->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// Ours and pixman's drawn in turn, which goes first alternating; resets are not timed.
template <class Ours, class Theirs>
void runPaired(benchmark::State& state, Ours& ours, Theirs& theirs) {
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    std::vector<double> ratios, theirTimes;
    bool oursFirst = true;
    for (auto _ : state) {
        ours.reset();
        theirs.reset();
        double ourTime = 0, theirTime = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool oursNow = (turn == 0) == oursFirst;
            const Clock::time_point start = Clock::now();
            if (oursNow) {
                ours.draw();
                ourTime = seconds(Clock::now() - start);
            } else {
                theirs.draw();
                theirTime = seconds(Clock::now() - start);
            }
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(ourTime);
        ratios.push_back(theirTime / ourTime);
        theirTimes.push_back(theirTime * 1e3);
    }
    state.counters["vs_pixman"] = median(ratios);
    state.counters["pixman_ms"] = median(theirTimes);
}

void runPairedPart(benchmark::State& state, Part part) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Canvas::setSampleCacheEnabled(false);
    OurFrame ours(w, h, part);
    PixmanCase theirs(w, h, part);
    runPaired(state, ours, theirs);
    Canvas::setSampleCacheEnabled(true);
}

const bool kPairedRegistered = [] {
    struct PairedCase {
        const char* name;
        Part part;
    };
    constexpr PairedCase kCases[] = {{"Background", Part::Background},
                                     {"AxisAligned", Part::AxisAligned},
                                     {"Rotated", Part::Rotated},
                                     {"Frame", Part::Frame}};
    for (const RowKernels* set : kernelSetsToRun()) {
        const auto withSet = [set](auto run) {
            return [set, run](benchmark::State& state) {
                const RowKernels& previous = rowKernels();
                useRowKernels(*set);
                run(state);
                useRowKernels(previous);
                state.SetLabel(set->name);
            };
        };
        for (const PairedCase& c : kCases) {
            const std::string name = std::string("Paired/") + c.name + "-" + set->id;
            VELMORA_WINDOWS(benchmark::RegisterBenchmark(
                                name.c_str(), withSet([part = c.part](benchmark::State& state) {
                                    runPairedPart(state, part);
                                })))
                ->UseManualTime();
        }
        const std::string erase = std::string("Paired/Erase-") + set->id;
        benchmark::RegisterBenchmark(erase.c_str(), withSet([](benchmark::State& state) {
                                         OurErase ours;
                                         PixmanErase theirs;
                                         runPaired(state, ours, theirs);
                                     }))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

#endif

}  // namespace

BENCHMARK_MAIN();
