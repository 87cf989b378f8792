// Pictures drawn again unchanged reuse their sampled rows, and the frames are the same as when
// every draw samples afresh: after a change of the picture's pixels, its transform, its modulate
// or the target, and with a clear that an opaque full-screen picture makes needless.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "engine/render/Canvas.h"
#include "engine/render/PixelBuffer.h"
#include "engine/render/SampleCache.h"

namespace engine {
namespace {

// A picture with texture in every channel, semi-transparent where `opaque` is false.
Image picture(int w, int h, bool opaque, int seed) {
    Image image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int a = opaque ? 255 : 60 + (x * 7 + y * 3 + seed) % 196;
            image.set(x, y,
                      {static_cast<std::uint8_t>((x * 5 + seed) % (a + 1)),
                       static_cast<std::uint8_t>((y * 9 + seed) % (a + 1)),
                       static_cast<std::uint8_t>((x + y + seed) % (a + 1)),
                       static_cast<std::uint8_t>(a)});
        }
    }
    return image;
}

struct Draw {
    const Image* image;
    Affine transform;
    Color4F modulate;
};

// The frame drawn with the cache as it stands, and drawn by the reference path, which samples
// every draw afresh (and leaves the cache as it is).
void expectSameAsUncached(const std::vector<Draw>& draws, Image& withCache, const char* what) {
    {
        Canvas canvas(withCache);
        canvas.clear({10, 20, 30, 255});
        for (const Draw& d : draws) {
            canvas.drawImage(*d.image, d.transform, d.modulate, BlendFunc::alphaPremultiplied());
        }
    }
    Image fresh(withCache.width(), withCache.height());
    {
        Canvas canvas(fresh);
        canvas.clear({10, 20, 30, 255});
        for (const Draw& d : draws) {
            canvas.drawImageGeneral(*d.image, d.transform, d.modulate,
                                    BlendFunc::alphaPremultiplied());
        }
    }
    ASSERT_TRUE(withCache == fresh) << what;
}

TEST(SampleCache, FramesMatchAFreshDrawAcrossChanges) {
    Image background = picture(64, 48, true, 1);
    Image sprite = picture(20, 14, false, 2);
    const Affine fill = Affine::scaling(150.0f / 64, 90.0f / 48);  // scaled: sampled rows
    Affine place = Affine::translation(30.3f, 20.6f) * Affine::scaling(1.7f, 1.3f);
    const Affine turned{0.9f, 0.6f, -0.6f, 0.9f, 70, 40};  // turned by about 34 degrees
    Color4F tint{0.8f, 0.8f, 0.8f, 0.8f};
    Color4F backdrop{1, 1, 1, 1};
    Image frame(150, 90);

    const auto draws = [&] {
        return std::vector<Draw>{
            {&background, fill, backdrop}, {&sprite, place, tint}, {&sprite, turned, {1, 1, 1, 1}}};
    };
    // The first draws are seen, the second kept, the third replayed.
    for (int round = 0; round < 3; ++round) {
        expectSameAsUncached(draws(), frame, "unchanged");
    }
    sprite.set(3, 4, {200, 0, 0, 255});  // new pixels
    expectSameAsUncached(draws(), frame, "after a pixel changed");
    expectSameAsUncached(draws(), frame, "after a pixel changed, again");
    place = Affine::translation(31.3f, 20.6f) * Affine::scaling(1.7f, 1.3f);
    expectSameAsUncached(draws(), frame, "after a move");
    tint = {0.5f, 0.5f, 0.5f, 0.5f};
    expectSameAsUncached(draws(), frame, "after a new modulate");
    expectSameAsUncached(draws(), frame, "after a new modulate, again");
    // Kept rows replayed under a modulate that changes every frame; the opaque background
    // tinted (still a copy) and then faded (blended).
    for (float a : {0.45f, 0.3f, 0.1f}) {
        tint = {a, a, a, a};
        expectSameAsUncached(draws(), frame, "while fading");
    }
    backdrop = {0.5f, 0.9f, 0.7f, 1};
    expectSameAsUncached(draws(), frame, "with a tinted background");
    backdrop = {0.6f, 0.6f, 0.6f, 0.6f};
    expectSameAsUncached(draws(), frame, "with a faded background");
    background = picture(64, 48, false, 3);  // assigned: other pixels, no longer opaque
    expectSameAsUncached(draws(), frame, "after the background was replaced");
    expectSameAsUncached(draws(), frame, "after the background was replaced, again");
    Image larger(151, 90);
    expectSameAsUncached(draws(), larger, "into another target size");
    // Kept while drawn into a shorter target, then drawn into a taller one of the same width:
    // the rows below the short one's edge must be sampled, not replayed from what was kept.
    background = picture(64, 48, true, 6);
    Image shorter(150, 60);
    for (int round = 0; round < 3; ++round) {
        expectSameAsUncached(draws(), shorter, "into a shorter target");
    }
    expectSameAsUncached(draws(), frame, "into a taller target of the same width");
}

TEST(SampleCache, AKeptRowsOpaqueRunIsItsLongestRunOfOpaqueGroups) {
    struct Case {
        int n;
        std::vector<std::pair<int, int>> opaque;  // runs of alpha 255; the rest alpha 254
        std::pair<int, int> run;
    };
    const Case cases[] = {
        {64, {{0, 64}}, {0, 64}},
        {70, {{0, 70}}, {0, 64}},             // the last pixels are no whole group
        {64, {{3, 64}}, {8, 64}},             // the group holding a pixel of 254 is left out
        {80, {{0, 33}, {40, 80}}, {40, 80}},  // the longer of two
        {80, {{0, 39}, {41, 80}}, {0, 32}},   // a tie goes to the first
        {64, {{0, 31}}, {0, 0}},              // shorter than a run worth its own pass
        {7, {{0, 7}}, {0, 0}},
        {0, {}, {0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(c.n) + 4, 0);
        for (int i = 0; i < c.n; ++i) {
            row[4 * static_cast<std::size_t>(i) + 3] = 254;
        }
        for (auto [a, b] : c.opaque) {
            for (int i = a; i < b; ++i) {
                row[4 * static_cast<std::size_t>(i) + 3] = 255;
            }
        }
        row[4 * static_cast<std::size_t>(c.n) + 3] = 255;  // past the row: never counted
        EXPECT_EQ(raster::longestOpaqueRun(row.data(), c.n), c.run) << "n " << c.n;
        raster::SampledDraw draw;
        draw.add(5, 100, c.n, row.data(), true);
        const auto& span = draw.spans.back();
        EXPECT_EQ(span.opaqueEnd - span.opaqueBegin, c.run.second - c.run.first);
        if (c.run.second > c.run.first) {
            EXPECT_EQ(span.opaqueBegin, 100 + c.run.first);
        }
    }
}

TEST(SampleCache, AReplayHandsOverTheRowsInsideItsClipInTheOrderKept) {
    const std::vector<std::uint8_t> texels(4 * 40, 255);
    struct Case {
        std::vector<int> rows;
        std::vector<int> replayed;  // of a clip over rows [4, 7) and columns [10, 50)
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, {4, 5, 6}},
        {{8, 7, 6, 5, 4, 3}, {6, 5, 4}},
        {{2, 5, 3, 6, 9, 4}, {5, 6, 4}},
        {{0, 1, 2, 3}, {}},
        {{7, 8}, {}},
    };
    for (const Case& c : cases) {
        raster::SampledDraw draw;
        for (int row : c.rows) {
            draw.add(row, 0, 40, texels.data(), true);
        }
        std::vector<int> replayed;
        draw.replay(
            {10, 4, 50, 7}, true, false,
            [&](int row, int begin, int n, const std::uint8_t*, const PixelRect& shown, bool) {
                EXPECT_EQ(begin, 0);
                EXPECT_EQ(n, 40);
                EXPECT_EQ(shown.x0, 10);
                EXPECT_EQ(shown.x1, 40);
                replayed.push_back(row);
            });
        EXPECT_EQ(replayed, c.replayed);
    }
}

// Replayed under an opaque modulate, the opaque middle of a kept row is copied and its edges and
// the semi-transparent texels among them blended, tinted or not, whole or clipped.
TEST(SampleCache, OpaqueRunsOfKeptRowsReplayAsTheBlendDrawsThem) {
    // Opaque but for a clear left edge, a slanting line of semi-transparent texels and a few
    // semi-transparent columns at the right.
    Image sprite(60, 24);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 60; ++x) {
            const int a = x < 3 ? 0 : (x == 20 + y || x >= 55) ? 120 : 255;
            sprite.set(
                x, y,
                {static_cast<std::uint8_t>((x * 11 + y) % (a + 1)),
                 static_cast<std::uint8_t>((y * 13 + x) % (a + 1)),
                 static_cast<std::uint8_t>((x * y) % (a + 1)), static_cast<std::uint8_t>(a)});
        }
    }
    const Image background = picture(40, 30, false, 3);
    const Affine fill = Affine::scaling(200.0f / 40, 120.0f / 30);
    const Affine placeScaled = Affine::translation(7.4f, 9.6f) * Affine::scaling(2.3f, 3.1f);
    const Affine placeTurned{1.9f, 0.4f, -0.4f, 1.9f, 40, 10};
    struct Case {
        const Affine* place;
        Color4F modulate;
        bool clipped;
    };
    const Case cases[] = {
        {&placeScaled, {1, 1, 1, 1}, false},
        {&placeScaled, {0.9f, 0.5f, 0.2f, 1}, false},
        {&placeScaled, {0.7f, 0.7f, 0.7f, 0.7f}, false},
        {&placeTurned, {1, 1, 1, 1}, false},
        {&placeScaled, {1, 1, 1, 1}, true},
        {&placeTurned, {0.3f, 1, 0.6f, 1}, true},
    };
    for (const Case& c : cases) {
        Canvas::setSampleCacheEnabled(false);  // starts empty
        Canvas::setSampleCacheEnabled(true);
        const std::vector<Draw> draws{{&background, fill, {1, 1, 1, 1}},
                                      {&sprite, *c.place, c.modulate}};
        Image frame(200, 120);
        for (int round = 0; round < 3; ++round) {  // seen, kept, replayed
            if (!c.clipped) {
                expectSameAsUncached(draws, frame, "whole");
                continue;
            }
            // Only the middle of the frame drawn, from a frame drawn whole before it.
            Image fresh(200, 120);
            expectSameAsUncached(draws, fresh, "before the clip");
            Image clipped = fresh;
            {
                Canvas canvas(clipped);
                canvas.setClip({61, 20, 150, 100});
                canvas.clear({10, 20, 30, 255});
                for (const Draw& d : draws) {
                    canvas.drawImage(*d.image, d.transform, d.modulate,
                                     BlendFunc::alphaPremultiplied());
                }
            }
            ASSERT_TRUE(clipped == fresh) << "clipped, round " << round;
        }
        EXPECT_EQ(raster::sampleCache().keptDraws(), 2u);
    }
}

// A picture stretched from one texel (a veil) or a few rows keeps each run of equal rows once,
// and its frames stay those of a fresh draw.
TEST(SampleCache, EqualRowsOfAKeptDrawShareTheirValues) {
    Image texel(1, 1);
    texel.set(0, 0, {90, 60, 30, 180});
    Image bands(2, 3);
    for (int y = 0; y < 3; ++y) {
        bands.set(0, y, {static_cast<std::uint8_t>(40 * y), 20, 10, 200});
        bands.set(1, y, {static_cast<std::uint8_t>(40 * y + 5), 30, 10, 255});
    }
    const Image background = picture(40, 30, false, 7);
    struct Case {
        const Image* image;
        Affine transform;
        std::size_t rowsKept;  // of the 300 rows drawn, 200 pixels wide
    };
    const Case cases[] = {
        {&texel, Affine::scaling(200, 300), 1},
        // Three bands 100 rows high: the 50 rows above the top one's middle read its texels
        // alone (clamped to the edge), and so do the 50 below the bottom one's; the 200 rows
        // between mix two rows of texels, a weight of their own each.
        {&bands, Affine::scaling(100, 100), 202},
    };
    for (const Case& c : cases) {
        Canvas::setSampleCacheEnabled(false);  // starts empty
        Canvas::setSampleCacheEnabled(true);
        const std::vector<Draw> draws{
            {&background, Affine::scaling(200.0f / 40, 300.0f / 30), {1, 1, 1, 1}},
            {c.image, c.transform, {0.5f, 0.8f, 1, 0.7f}}};
        Image frame(200, 300);
        for (int round = 0; round < 3; ++round) {  // seen, kept, replayed
            expectSameAsUncached(draws, frame, "a stretched picture");
        }
        const Affine& m = c.transform;
        const raster::SampledDraw* kept = raster::sampleCache().find(
            {c.image, c.image->contentId(), {m.a, m.b, m.c, m.d, m.tx, m.ty}, 200, 300});
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->spans.size(), 300u);
        std::set<std::size_t> offsets;
        for (const auto& span : kept->spans) {
            offsets.insert(span.offset);
        }
        EXPECT_EQ(offsets.size(), c.rowsKept);
        EXPECT_EQ(kept->values.size(), 4 * 200 * c.rowsKept);
    }
}

TEST(SampleCache, AClearShowsUnlessAnOpaqueFullPictureCoversIt) {
    const Image opaque = picture(8, 8, true, 4);
    const Image clearCorner = picture(8, 8, false, 5);
    struct Case {
        const Image* image;
        Affine transform;
        Color4F modulate;
        bool clearShows;
    };
    const Case cases[] = {
        {&opaque, Affine::scaling(4, 4), {1, 1, 1, 1}, false},      // covers everything
        {&opaque, Affine::scaling(3.9f, 4), {1, 1, 1, 1}, true},    // one column short
        {&opaque, Affine::scaling(4, 4), {1, 1, 1, 0.5f}, true},    // faded
        {&clearCorner, Affine::scaling(4, 4), {1, 1, 1, 1}, true},  // not opaque
        {&opaque, Affine::translation(0, 0.5f) * Affine::scaling(4, 4), {1, 1, 1, 1}, true},
    };
    for (const Case& c : cases) {
        Image target(32, 32);
        target.fill({1, 2, 3, 4});
        {
            Canvas canvas(target);
            canvas.clear({200, 100, 50, 255});
            canvas.drawImage(*c.image, c.transform, c.modulate, BlendFunc::alphaPremultiplied());
        }
        Image expected(32, 32);
        expected.fill({200, 100, 50, 255});
        Canvas::setSampleCacheEnabled(false);
        Canvas(expected).drawImage(*c.image, c.transform, c.modulate,
                                   BlendFunc::alphaPremultiplied());
        Canvas::setSampleCacheEnabled(true);
        EXPECT_TRUE(target == expected) << "clear shows: " << c.clearShows;
    }
    // A clear with nothing drawn after it still happens, by the canvas's end.
    Image target(4, 4);
    { Canvas(target).clear({9, 8, 7, 255}); }
    EXPECT_EQ(target.at(3, 3), (Color4B{9, 8, 7, 255}));
}

TEST(SampleCache, AFrameRecordsNoMoreThanItsAllowanceAndTheRestIsKeptLater) {
    Canvas::setSampleCacheEnabled(false);  // starts empty
    Canvas::setSampleCacheEnabled(true);
    raster::SampleCache& cache = raster::sampleCache();
    const Image pictures[] = {picture(64, 48, true, 7), picture(40, 30, false, 8),
                              picture(50, 20, false, 9)};
    Image frame(150, 90);
    // Each picture covers the whole frame: an allowance of one and a half frames takes one a frame.
    const std::size_t allowance = 150 * 90 * 3 / 2;
    std::vector<Draw> draws;
    for (const Image& p : pictures) {
        draws.push_back(
            {&p, Affine::scaling(150.0f / p.width(), 90.0f / p.height()), {1, 1, 1, 1}});
    }
    // Frame 1 sees the draws, the others record one each; the output never changes.
    std::vector<std::size_t> kept;
    for (int f = 0; f < 5; ++f) {
        cache.startFrame(allowance);
        expectSameAsUncached(draws, frame, "while recording over several frames");
        EXPECT_LE(cache.recordedThisFrame(), allowance);
        kept.push_back(cache.keptDraws());
    }
    EXPECT_EQ(kept, (std::vector<std::size_t>{0, 1, 2, 3, 3}));
    // Clipped draws are recorded whole, so they count the whole frame too.
    Canvas::setSampleCacheEnabled(false);
    Canvas::setSampleCacheEnabled(true);
    for (int f = 0; f < 3; ++f) {
        cache.startFrame(allowance);
        {
            Canvas canvas(frame);
            canvas.setClip({10, 10, 40, 30});
            for (const Draw& d : draws) {
                canvas.drawImage(*d.image, d.transform, d.modulate,
                                 BlendFunc::alphaPremultiplied());
            }
        }
        EXPECT_LE(cache.recordedThisFrame(), allowance);
    }
    EXPECT_EQ(cache.keptDraws(), 2u);
    cache.startFrame(SIZE_MAX);
    expectSameAsUncached(draws, frame, "with the clipped ones kept");
    EXPECT_EQ(cache.keptDraws(), 3u);
}

// What moves is never recorded, though the incremental frame draws a picture several times a
// frame (once for each rectangle redrawn) and a slide may come back over the same places: only a
// draw seen in one of the frames just before is drawn again unchanged.
TEST(SampleCache, WhatMovesIsNotRecordedWhenDrawnTwiceAFrameOrBackAlongItsTrack) {
    Canvas::setSampleCacheEnabled(false);
    Canvas::setSampleCacheEnabled(true);
    raster::SampleCache& cache = raster::sampleCache();
    const Image panel = picture(60, 40, false, 11);
    Image frame(300, 200);
    const auto drawAt = [&](float x) {
        cache.startFrame(SIZE_MAX);
        Canvas canvas(frame);
        for (const PixelRect& rect : {PixelRect{0, 0, 150, 200}, PixelRect{150, 0, 300, 200}}) {
            canvas.setClip(rect);
            canvas.drawImage(panel, Affine::translation(x, 20) * Affine::scaling(4, 4),
                             {1, 1, 1, 1}, BlendFunc::alphaPremultiplied());
        }
    };
    std::vector<float> track;
    for (int f = 0; f < 12; ++f) {
        track.push_back(-60.0f + 10.0f * static_cast<float>(f));
    }
    for (float x : track) {
        drawAt(x);
        EXPECT_EQ(cache.recordedThisFrame(), 0u) << "out at " << x;
    }
    for (int f = 0; f < 30; ++f) {
        cache.startFrame(SIZE_MAX);  // at rest elsewhere
    }
    for (auto x = track.rbegin(); x != track.rend(); ++x) {
        drawAt(*x);
        EXPECT_EQ(cache.recordedThisFrame(), 0u) << "back at " << *x;
    }
    EXPECT_EQ(cache.keptDraws(), 0u);
    // Come to rest: kept from the next frame on.
    drawAt(track.front());
    EXPECT_GT(cache.recordedThisFrame(), 0u);
    EXPECT_EQ(cache.keptDraws(), 1u);
}

// Draws on screen that outgrow the budget: those kept stay kept while they are drawn, and the
// one that does not fit is drawn afresh each frame, not recorded over and over by pushing out
// another; once the others are no longer drawn it is kept in their place.
TEST(SampleCache, DrawsInUseAreNotPushedOutByOnesThatDoNotFit) {
    Canvas::setSampleCacheEnabled(false);
    Canvas::setSampleCacheEnabled(true);
    raster::SampleCache& cache = raster::sampleCache();
    // Each draw covers a frame of 1.5 Mpx, 6 MB of samples: seven of them exceed the 40 MiB.
    Image frame(1400, 1100);
    std::vector<Image> pictures;
    for (int k = 0; k < 7; ++k) {
        pictures.push_back(picture(70, 55, k == 0, 20 + k));
    }
    std::vector<Draw> draws;
    for (const Image& p : pictures) {
        draws.push_back({&p, Affine::scaling(20, 20), {1, 1, 1, 1}});
    }
    const auto drawFrame = [&](const std::vector<Draw>& what) {
        cache.startFrame(SIZE_MAX);
        Canvas canvas(frame);
        canvas.clear({10, 20, 30, 255});
        for (const Draw& d : what) {
            canvas.drawImage(*d.image, d.transform, d.modulate, BlendFunc::alphaPremultiplied());
        }
    };
    drawFrame(draws);  // seen
    drawFrame(draws);  // recorded, as far as the budget goes
    const std::size_t kept = cache.keptDraws();
    ASSERT_GE(kept, 5u);
    ASSERT_LT(kept, 7u);
    for (int f = 0; f < 6; ++f) {
        drawFrame(draws);
        EXPECT_EQ(cache.recordedThisFrame(), 0u) << "frame " << f;
        EXPECT_EQ(cache.keptDraws(), kept);
    }
    cache.startFrame(SIZE_MAX);
    expectSameAsUncached(draws, frame, "with the draws that did not fit drawn afresh");

    // Only the last one drawn from now on: within some frames it is kept.
    const std::vector<Draw> last{draws.back()};
    bool recorded = false;
    for (int f = 0; f < 60 && !recorded; ++f) {
        drawFrame(last);
        recorded = cache.recordedThisFrame() > 0;
    }
    EXPECT_TRUE(recorded);
    EXPECT_LE(cache.keptBytes() + cache.spareBytes(), raster::SampleCache::kBudget);
    cache.startFrame(SIZE_MAX);
    expectSameAsUncached(last, frame, "kept in the place of others");
}

// The samples of a screen that left are not freed: the next screen's draws are recorded into
// their memory, and so are its pictures made on this thread, zeroed; no more memory is taken.
TEST(SampleCache, SamplesOfAScreenThatLeftLendTheirMemoryToTheNext) {
    Canvas::setSampleCacheEnabled(false);
    Canvas::setSampleCacheEnabled(true);
    raster::SampleCache& cache = raster::sampleCache();
    Image frame(800, 600);
    const Image first = picture(80, 60, false, 3);
    const Image second = picture(40, 30, false, 4);
    const auto drawTwice = [&](const Image& p) {
        for (int f = 0; f < 2; ++f) {
            cache.startFrame(SIZE_MAX);
            Canvas canvas(frame);
            canvas.drawImage(p, Affine::scaling(800.0f / p.width(), 600.0f / p.height()),
                             {1, 1, 1, 1}, BlendFunc::alphaPremultiplied());
        }
    };
    const std::size_t samples = std::size_t{800} * 600 * 4;
    for (const bool intoAPicture : {false, true}) {
        SCOPED_TRACE(intoAPicture ? "a picture" : "samples");
        drawTwice(first);
        ASSERT_EQ(cache.keptDraws(), 1u);
        const std::size_t heldBefore = PixelBuffer::pagedBytes();
        Canvas::forgetSamples();
        EXPECT_EQ(cache.keptDraws(), 0u);
        EXPECT_GE(cache.spareBytes(), samples);
        if (intoAPicture) {
            Image made(800, 600);
            EXPECT_EQ(cache.spareBytes(), 0u);
            EXPECT_EQ(PixelBuffer::pagedBytes(), heldBefore);
            EXPECT_TRUE(std::all_of(made.data(), made.data() + samples,
                                    [](std::uint8_t b) { return b == 0; }));
        } else {
            drawTwice(second);
            EXPECT_EQ(cache.keptDraws(), 1u);
            EXPECT_EQ(cache.spareBytes(), 0u);
            EXPECT_EQ(PixelBuffer::pagedBytes(), heldBefore);
            cache.startFrame(SIZE_MAX);
            expectSameAsUncached({{&second, Affine::scaling(20, 20), {1, 1, 1, 1}}}, frame,
                                 "recorded into the memory of others");
        }
        Canvas::setSampleCacheEnabled(false);
        Canvas::setSampleCacheEnabled(true);
    }
}

// Page faults of the calling thread so far.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Frames that record nothing write pages ahead into the largest spare buffer, a step a frame, up
// to a frame's allowance; the frame that then records a screen's samples takes them, no fresh
// pages asked for.
TEST(SampleCache, FramesThatRecordNothingWritePagesAheadForTheNextRecording) {
    if (!PixelBuffer::growsInPlace()) {
        GTEST_SKIP() << "no pages of its own that grow in place here";
    }
    Canvas::setSampleCacheEnabled(false);
    Canvas::setSampleCacheEnabled(true);
    raster::SampleCache& cache = raster::sampleCache();
    constexpr int kW = 512, kH = 384;
    constexpr std::size_t kAllowance = std::size_t{kW} * kH;  // pixels: 768 KiB of samples
    constexpr std::size_t kStep = raster::SampleCache::kWarmStep;
    Image frame(kW, kH);  // made first: a picture made later would take the pages written ahead
    const Image p = picture(64, 48, false, 8);
    cache.startFrame(SIZE_MAX);  // no bound: nothing written ahead
    EXPECT_EQ(cache.spareBytes(), 0u);
    std::vector<std::size_t> spare;
    for (int f = 0; f < 5; ++f) {
        cache.startFrame(kAllowance);
        spare.push_back(cache.spareBytes());
    }
    // The step after the unbounded frame, two more, then the allowance is reached.
    const std::size_t full = 4 * kAllowance;
    EXPECT_EQ(spare, (std::vector<std::size_t>{kStep, 2 * kStep, full, full, full}));

    // A frame that records takes the buffer written ahead; the next frame writes nothing.
    const auto draw = [&] {
        Canvas canvas(frame);
        canvas.drawImage(p, Affine::scaling(float{kW} / 64, float{kH} / 48), {1, 1, 1, 1},
                         BlendFunc::alphaPremultiplied());
    };
    draw();  // seen
    EXPECT_EQ(cache.recordedThisFrame(), 0u);
    const std::size_t held = PixelBuffer::pagedBytes();
    cache.startFrame(kAllowance);
    const long faultsBefore = minorFaults();
    draw();  // recorded
    // Its 192 pages of samples were written ahead: far fewer faults than that, though a few
    // pages of working memory may be new (and more under a sanitizer's shadow memory).
    constexpr long kSamplePages = 4 * long{kAllowance} / 4096;
    EXPECT_LT(minorFaults() - faultsBefore, kSamplePages / 2);
    EXPECT_EQ(cache.recordedThisFrame(), kAllowance);
    EXPECT_EQ(cache.keptDraws(), 1u);
    EXPECT_EQ(cache.spareBytes(), 0u);
    EXPECT_EQ(PixelBuffer::pagedBytes(), held);
    cache.startFrame(kAllowance);
    EXPECT_EQ(cache.spareBytes(), 0u);
    draw();  // replayed: nothing recorded
    cache.startFrame(kAllowance);
    EXPECT_EQ(cache.spareBytes(), kStep);
    expectSameAsUncached({{&p, Affine::scaling(float{kW} / 64, float{kH} / 48), {1, 1, 1, 1}}},
                         frame, "replayed");
    Canvas::setSampleCacheEnabled(false);
    Canvas::setSampleCacheEnabled(true);
}

}  // namespace
}  // namespace engine
