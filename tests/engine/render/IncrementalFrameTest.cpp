// Frames redrawn only where they changed: what counts as a change, and frames that come out as a
// full redraw does them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/IncrementalFrame.h"
#include "engine/render/Renderer.h"

namespace engine {
namespace {

std::shared_ptr<Texture> picture(int w, int h, std::uint8_t shade, std::uint8_t alpha) {
    auto image = std::make_shared<Image>(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto c = static_cast<std::uint8_t>((shade + x * 9 + y * 5) % (alpha + 1));
            image->set(x, y, {c, static_cast<std::uint8_t>(alpha - c / 2), c, alpha});
        }
    }
    return std::make_shared<Texture>("", image);
}

struct Placed {
    std::shared_ptr<Texture> texture;
    Affine transform;
    float opacity = 1;
    bool shown = true;
};

struct Scene {
    Color4B background{20, 30, 40, 255};
    std::vector<Placed> items;
    // Items from here on are drawn as the frame's overlay.
    std::size_t overlayFrom = SIZE_MAX;

    void draw(Renderer& r) const {
        r.clear(background);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Placed& p = items[i];
            if (i == overlayFrom) {
                r.beginOverlay();
            }
            if (!p.shown) {
                continue;
            }
            r.drawPicture(*p.texture, p.transform, {p.opacity, p.opacity, p.opacity, p.opacity},
                          BlendFunc::alphaPremultiplied());
        }
    }
};

FrameRecord recordOf(const Scene& scene) {
    FrameRecord r;
    r.record(120, 80, [&](Renderer& renderer) { scene.draw(renderer); });
    return r;
}

// The scene drawn whole into a fresh 120 x 80 canvas.
Image drawnWhole(const Scene& scene) {
    Image full(120, 80);
    {
        SoftwareRenderer renderer(full);
        scene.draw(renderer);
    }
    return full;
}

// Updates `frame` with `scene`, expects its picture equal to the scene drawn whole, and gives
// the number of draws the update rasterised.
std::size_t drawnInto(IncrementalFrame& frame, const Scene& scene) {
    frame.update(120, 80, [&](Renderer& r) { scene.draw(r); });
    EXPECT_TRUE(frame.image() == drawnWhole(scene));
    return frame.drawsRasterised();
}

bool holds(const std::vector<PixelRect>& rects, int x, int y) {
    for (const PixelRect& r : rects) {
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) {
            return true;
        }
    }
    return false;
}

TEST(FrameRecordTest, TheDifferenceHoldsWhatChangedAndNothingFarFromIt) {
    Scene scene;
    scene.items = {{picture(10, 10, 1, 255), Affine::translation(5, 5)},
                   {picture(8, 6, 2, 200), Affine::translation(60, 40)},
                   {picture(12, 4, 3, 120), Affine::translation(100, 60)}};
    const FrameRecord before = recordOf(scene);
    EXPECT_TRUE(FrameRecord::difference(before, recordOf(scene)).empty());

    // The middle picture moves 10 units right: its old and new places, not the others'.
    Scene moved = scene;
    moved.items[1].transform = Affine::translation(70, 40);
    const auto rects = FrameRecord::difference(before, recordOf(moved));
    ASSERT_FALSE(rects.empty());
    // Pixel rows count from the top: the picture at y 40..46 is on rows 34..39.
    EXPECT_TRUE(holds(rects, 60, 36));  // where it was
    EXPECT_TRUE(holds(rects, 77, 36));  // where it is
    EXPECT_FALSE(holds(rects, 8, 72));  // the first picture
    EXPECT_FALSE(holds(rects, 105, 17));

    // A picture put in between: its place alone.
    Scene inserted = scene;
    inserted.items.insert(inserted.items.begin() + 1,
                          {picture(6, 6, 4, 255), Affine::translation(30, 20)});
    const auto added = FrameRecord::difference(before, recordOf(inserted));
    EXPECT_TRUE(holds(added, 32, 57));
    EXPECT_FALSE(holds(added, 63, 36));

    // Pixels that changed in place: the picture's place, though nothing moved.
    Scene repainted = scene;
    repainted.items[2].texture->mutableImage()->set(0, 0, {9, 9, 9, 255});
    EXPECT_TRUE(holds(FrameRecord::difference(before, recordOf(repainted)), 103, 17));

    // The first and the last picture change and one is put in before the middle one: the
    // middle one, drawn again as it was, is not redrawn.
    Scene ends = scene;
    ends.items[0].transform = Affine::translation(6, 5);
    ends.items[2].opacity = 0.5f;
    ends.items.insert(ends.items.begin() + 1, {picture(6, 6, 4, 255), Affine::translation(30, 20)});
    const auto both = FrameRecord::difference(before, recordOf(ends));
    EXPECT_TRUE(holds(both, 8, 72));
    EXPECT_TRUE(holds(both, 32, 57));
    EXPECT_TRUE(holds(both, 105, 17));
    EXPECT_FALSE(holds(both, 63, 36));

    // Another clear colour: the whole frame.
    Scene darker = scene;
    darker.background = {0, 0, 0, 255};
    const auto whole = FrameRecord::difference(before, recordOf(darker));
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0], (PixelRect{0, 0, 120, 80}));
}

// A seeded walk of small changes: after each, the kept frame equals a full redraw; with and
// without an overlay (the top two pictures) over the rest. A window that takes each redrawn
// rectangle from the frame as soon as it is told of it holds the full redraw too.
class IncrementalFrameWalk : public testing::TestWithParam<bool> {};

TEST_P(IncrementalFrameWalk, FramesEqualAFullRedrawAfterEveryChange) {
    Scene scene;
    for (int i = 0; i < 6; ++i) {
        scene.items.push_back({picture(9 + i * 3, 7 + i * 2, static_cast<std::uint8_t>(i * 40),
                                       static_cast<std::uint8_t>(120 + i * 20)),
                               Affine::translation(10.0f + 15 * i, 8.0f + 9 * i)});
    }
    // One picture drawn twice in one place: two draws alike, which pairing must not confuse.
    scene.items.push_back(scene.items[1]);
    // A translucent picture over most of the frame: when it changes, all of the frame is drawn.
    scene.items.insert(scene.items.begin() + 3,
                       {picture(110, 76, 11, 90), Affine::translation(4, 2), 0.8f});
    int wholeFrames = 0;
    if (GetParam()) {
        scene.overlayFrom = scene.items.size() - 2;
    }
    IncrementalFrame frame;
    std::uint32_t state = 7;
    const auto next = [&](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    int redrawnParts = 0;
    Image window(120, 80);
    const auto take = [&](const PixelRect& r) {
        for (int y = r.y0; y < r.y1; ++y) {
            for (int x = r.x0; x < r.x1; ++x) {
                window.set(x, y, frame.image().at(x, y));
            }
        }
    };
    for (int step = 0; step < 200; ++step) {
        // One or two changes a step: a change between others' ends. Most are to the two
        // pictures on top, so that what lies under them is kept; one in three reaches below.
        for (std::uint32_t n = next(2) + 1; n > 0; --n) {
            const auto count = static_cast<std::uint32_t>(scene.items.size());
            Placed& p = scene.items[next(3) == 0 ? next(count) : count - 1 - next(2)];
            switch (next(6)) {
                case 0:  // moved by a fraction of a pixel or more
                    p.transform.tx += static_cast<float>(next(40)) / 8.0f - 2.5f;
                    break;
                case 1:  // scaled and turned
                    p.transform = Affine{1.2f, 0.3f, -0.3f, 1.1f, p.transform.tx, p.transform.ty};
                    break;
                case 2:
                    p.opacity = static_cast<float>(next(11)) / 10.0f;
                    break;
                case 3:
                    p.texture->mutableImage()->set(static_cast<int>(next(5)), 0,
                                                   {200, 10, 10, 255});
                    break;
                case 4:  // drawn or not: the frames' lists of draws differ in length
                    p.shown = !p.shown;
                    break;
                default:
                    break;  // nothing changes
            }
        }
        const auto& redrawn = frame.update(
            120, 80, [&](Renderer& r) { scene.draw(r); }, take);
        if (!redrawn.empty() && redrawn[0] != PixelRect{0, 0, 120, 80}) {
            ++redrawnParts;
        } else if (!redrawn.empty()) {
            ++wholeFrames;
        }
        const Image whole = drawnWhole(scene);
        ASSERT_TRUE(frame.image() == whole) << "step " << step;
        ASSERT_TRUE(window == whole) << "step " << step;
    }
    EXPECT_GT(redrawnParts, 50);  // most steps redrew a part, not the whole frame
    EXPECT_GT(wholeFrames, 5);    // and some the whole frame, the backdrop then rising
}

INSTANTIATE_TEST_SUITE_P(Overlay, IncrementalFrameWalk, testing::Bool());

// Sparks move every frame over a still picture; then two large pictures come in under them and
// the whole frame is drawn again. From then on each frame draws the sparks alone: the pictures
// that came in are drawn once, into the backdrop, as what lies under what moves.
TEST(IncrementalFrameTest, PicturesThatComeInUnderWhatMovesAreDrawnOnce) {
    Scene scene;
    scene.items.push_back({picture(120, 80, 3, 255), Affine::translation(0, 0)});
    const std::shared_ptr<Texture> spark = picture(4, 4, 9, 255);
    for (int i = 0; i < 3; ++i) {
        scene.items.push_back({spark, Affine::translation(10.0f + 40 * i, 30)});
    }
    IncrementalFrame frame;
    const auto drawn = [&] { return drawnInto(frame, scene); };
    const auto moveSparks = [&] {
        for (std::size_t i = scene.items.size() - 3; i < scene.items.size(); ++i) {
            scene.items[i].transform.ty += 1;
        }
    };
    drawn();
    for (int step = 0; step < 12; ++step) {
        moveSparks();
        drawn();
    }
    EXPECT_EQ(drawn(), 0u);
    moveSparks();
    EXPECT_EQ(drawn(), 3u);  // each spark over the kept picture
    // A veil over all and a panel over most come in under the sparks, which move on.
    scene.items.insert(scene.items.begin() + 1,
                       {{picture(120, 80, 5, 120), Affine::translation(0, 0), 0.5f},
                        {picture(100, 70, 7, 255), Affine::translation(10, 5)}});
    moveSparks();
    EXPECT_EQ(drawn(), 6u);  // all of the frame: the backdrop, then the sparks
    for (int step = 0; step < 4; ++step) {
        moveSparks();
        EXPECT_EQ(drawn(), 3u) << step;
    }
}

// A fade's veil over a scene: the scene is drawn once, into the backdrop, and each frame after
// draws the veil alone over it, from the first frame of the veil on and from the first frame of
// another scene under it; what changes in the scene itself is still drawn, and every frame is
// that of a full redraw.
TEST(IncrementalFrameTest, AnOverlayIsDrawnOverTheSceneKeptBelowIt) {
    Scene scene;
    for (int i = 0; i < 4; ++i) {
        scene.items.push_back({picture(30, 20, static_cast<std::uint8_t>(i * 50), 255),
                               Affine::translation(5.0f + 25 * i, 10.0f + 12 * i)});
    }
    const std::shared_ptr<Texture> veil = picture(1, 1, 0, 255);
    const auto withVeil = [&](float cover) {
        Scene s = scene;
        s.overlayFrom = s.items.size();
        s.items.push_back({veil, Affine::scaling(120, 80), cover});
        return s;
    };
    IncrementalFrame frame;
    const auto drawn = [&](const Scene& s) { return drawnInto(frame, s); };
    EXPECT_EQ(drawn(scene), 4u);
    // The veil starts: the scene is drawn into the backdrop (and nothing moved in it), then
    // the veil.
    EXPECT_EQ(drawn(withVeil(0.1f)), 5u);
    for (float cover : {0.3f, 0.6f, 0.9f}) {
        EXPECT_EQ(drawn(withVeil(cover)), 1u) << cover;
    }
    // Another scene under the veil at its darkest, as halfway through a fade.
    for (Placed& p : scene.items) {
        p.texture = picture(30, 20, 7, 255);
    }
    EXPECT_EQ(drawn(withVeil(1.0f)), 5u);
    for (float cover : {0.7f, 0.4f}) {
        EXPECT_EQ(drawn(withVeil(cover)), 1u) << cover;
    }
    // A picture of the scene moves under the veil: it is drawn where it was and where it is.
    scene.items[3].transform = Affine::translation(90, 50);
    EXPECT_GT(drawn(withVeil(0.2f)), 1u);
    EXPECT_EQ(drawn(withVeil(0.1f)), 1u);
    // The veil is gone: the kept scene is the frame.
    EXPECT_EQ(drawn(scene), 0u);
}

// A small picture low in the scene changes every frame, a large one high above it too, and a
// still one lies between, away from both: each frame draws the two that change and nothing
// else (the small one is not kept in the backdrop, whose part under it would be drawn again
// every frame).
TEST(IncrementalFrameTest, ASmallChangeBelowTheBulkIsNotKeptInTheBackdrop) {
    Scene scene;
    scene.items.push_back({picture(120, 80, 3, 255), Affine::translation(0, 0)});
    scene.items.push_back({picture(8, 8, 40, 200), Affine::translation(4, 60)});
    scene.items.push_back({picture(10, 10, 90, 255), Affine::translation(100, 4)});
    scene.items.push_back({picture(60, 40, 7, 180), Affine::translation(30, 10)});
    IncrementalFrame frame;
    const auto drawn = [&] { return drawnInto(frame, scene); };
    drawn();
    // (The backdrop rises to what stays still after a few frames.)
    for (int step = 0; step < 20; ++step) {
        scene.items[1].opacity = step % 2 == 0 ? 0.5f : 0.75f;
        scene.items[3].transform.ty = 10.0f + static_cast<float>(step % 3);
        const std::size_t count = drawn();
        if (step >= 10) {
            EXPECT_EQ(count, 2u) << step;
        }
    }
}

// A panel opaque but for its edges tilts to and fro along one axis over a still scene (as the
// title does), at fractional places, and grows and shrinks, with a small change below it: the
// backdrop is not copied where the panel sets the pixels whatever lies under them, and every
// frame is that of a full redraw.
TEST(IncrementalFrameTest, AnOpaquePanelTiltingOverTheSceneGivesFullRedraws) {
    Scene scene;
    scene.items.push_back({picture(120, 80, 3, 255), Affine::translation(0, 0)});
    scene.items.push_back({picture(30, 30, 60, 140), Affine::translation(40, 20)});
    scene.items.push_back({picture(6, 6, 9, 255), Affine::translation(2, 70)});
    auto panel = std::make_shared<Image>(70, 30);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 70; ++x) {
            const bool edge = x < 2 || x >= 68 || y < 1 || y >= 29;
            const auto a = static_cast<std::uint8_t>(edge ? (x * 37 + y * 11) % 256 : 255);
            panel->set(x, y,
                       {static_cast<std::uint8_t>(a / 2), a, static_cast<std::uint8_t>(a / 3), a});
        }
    }
    scene.items.push_back({std::make_shared<Texture>("", panel), Affine::identity()});
    IncrementalFrame frame;
    for (int step = 0; step < 40; ++step) {
        const float angle = (static_cast<float>(step % 10) - 4.5f) * 0.004f;
        const float scale = 1.0f + 0.05f * static_cast<float>(step % 4);
        scene.items[3].transform = {std::cos(angle) * scale,
                                    -std::sin(angle) * scale,
                                    0,
                                    scale,
                                    18.3f + 0.25f * static_cast<float>(step % 3),
                                    30.6f};
        scene.items[2].opacity = step % 2 == 0 ? 1.0f : 0.6f;
        frame.update(120, 80, [&](Renderer& r) { scene.draw(r); });
        ASSERT_TRUE(frame.image() == drawnWhole(scene)) << "step " << step;
    }
}

}  // namespace
}  // namespace engine
