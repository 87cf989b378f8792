#include "engine/render/Canvas.h"

#include "engine/render/Blending.h"
#include "engine/render/Coverage.h"
#include "engine/render/RowRuns.h"
#include "engine/render/SampleCache.h"
#include "engine/render/Sampling.h"
#include "engine/render/ShearSampling.h"
#include "engine/render/simd/RowKernels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// How a pixel is computed (the one definition that every path below follows exactly):
//
// Coverage. The inverse transform is taken in double. For row j the drawing-space centre is
// Y = H - j - 0.5; along the row the source point is sx(i) = bx + ia * i, sy(i) = by + ib * i,
// where bx = (ia * 0.5 + ic * Y) + itx and by = (ib * 0.5 + id * Y) + ity, evaluated in this
// order. Pixel i is covered when 0 <= sx < w and 0 <= sy < h (the rectangle's left and bottom
// source edges are in, the right and top ones out, so pictures that share an edge never both
// cover a pixel). The span of a row is found analytically and then settled against that
// predicate, so it is exactly the set of covered pixels.
//
// Sampling. Texel coordinates (texel centres at +0.5, rows from the top) are 16.16 fixed
// point, anchored at column 0 of the canvas and stepped per pixel:
//   U(i) = round((bx - 0.5) * 65536) + round(ia * 65536) * i
//   V(i) = round((h - 0.5 - by) * 65536) + round(-ib * 65536) * i
// Each is rounded to the 8-bit weight grid (+128) and clamped to [0, (size - 1) << 16]
// (bilinear at the clamped coordinate is clamp-to-edge); x0 = U >> 16, fx = (U >> 8) & 255,
// x1 = min(x0 + 1, w - 1), the same for y. The exact integer bilinear sum per channel is
//   S = (t00 (256 - fx) + t01 fx) (256 - fy) + (t10 (256 - fx) + t11 fx) fy   (< 2^24)
// giving the filtered texel t = (S + 2^15) >> 16 (computed in 16-bit steps, see Sampling.cpp).
// With the modulate M = min(65535, round(m * 65536)) per channel the source value is
//   src = (t * M + 2^15) >> 16,   which is t itself for white (65535 acts as 65536 for t <= 255).
// Where all weights are 0 (texel-aligned placement) t is the texel itself.
//
// Blending, as OpenGL on normalised 8-bit values: per channel
//   result = min(255, round((src * Fs + dst * Fd) / 255)),
// with factors in 0..255 (the colour factors take the channel's own value, which for alpha is
// the alpha component) and round(x / 255) = (x + 128 + ((x + 128) >> 8)) >> 8, exact here.
//
// Every fast path (texel-aligned copies, the separable axis-aligned filter, white modulate,
// the dedicated blends and their opaque / transparent shortcuts) computes these same integers.
//
// Speed: the row loops are built per instruction set (simd/RowKernels) and chosen at run time.
// An axis-aligned draw filters each source row once horizontally; its vertical pass, the
// modulate and the blend then run fused, straight into the target. A rotated draw samples a row
// into a buffer, then modulates and blends it in one pass. An opaque picture under OVER is a
// copy.

namespace engine {

using namespace raster;

namespace {

struct Scratch {
    std::vector<u8> texels;     // one row of filtered texels, whole blocks
    std::vector<u8> modulated;  // the same row modulated
    Separable separable;
};

Scratch& scratch() {
    static thread_local Scratch s;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Drawing.

// The row's source values: the n filtered texels modulated, or `texels` itself for white.
inline const u8* modulated(const Modulate& mod, const u8* texels, int n, bool reference = false) {
    if (mod.white) {
        return texels;
    }
    u8* out = sized(scratch().modulated, blockBytesFor(n));
    (reference ? modulateRowReference : modulateRow)(out, texels, mod, n);
    return out;
}

// How a draw's rows meet the target.
struct Blending {
    BlendRowFn blend;  // of source values already modulated
    int composite;     // the row kernels' fused composite doing the same, or -1
    const u16* m;      // the modulate for the fused composite; null for white
};

// Modulates and blends a row's n filtered texels, pixels [begin, begin + n) of `row`, into the
// target where they lie inside `clip`: in one pass where a fused composite does the blend.
inline void blendInside(Image& target, int row, int begin, int n, const u8* texels,
                        const Blending& blending, const Modulate& mod, const PixelRect& clip,
                        bool reference = false) {
    if (row < clip.y0 || row >= clip.y1) {
        return;
    }
    const int from = std::max(begin, clip.x0);
    const int to = std::min(begin + n, clip.x1);
    if (from >= to) {
        return;
    }
    u8* dst = target.rowToDraw(row) + 4 * from;
    const u8* t = texels + 4 * static_cast<std::size_t>(from - begin);
    if (blending.composite >= 0 && !reference) {
        rowKernels().composite[blending.composite](dst, t, blending.m, to - from);
    } else {
        blending.blend(dst, modulated(mod, t, to - from, reference), to - from);
    }
}

// A picture that fits the second-level cache asked for in order, all at once, before a turned
// draw reads it along slanted lines, which the processor's prefetchers do not follow: its texels
// then come at the memory's full rate instead of one miss after another. (Before axis-aligned
// draws, whose rows the prefetchers do follow, it measured slower.)
inline void prefetchPicture(const Texels& t) {
    constexpr std::size_t kPrefetchedBytes = 512 * 1024;
    const std::size_t bytes = t.stride * static_cast<std::size_t>(t.h);
    if (bytes <= kPrefetchedBytes) {
        for (std::size_t at = 0; at < bytes; at += 64) {
            __builtin_prefetch(t.data + at, 0, 2);
        }
    }
}

// The target's pixels [begin, end) of row j + 2, which the blend reads two rows on: a turned
// draw's rows start where the processor's prefetchers do not look.
inline void prefetchTargetAhead(Image& target, int j, int begin, int end, const PixelRect& shown) {
    const int a = std::max(begin, shown.x0), b = std::min(end, shown.x1);
    if (j + 2 >= shown.y1 || a >= b) {
        return;
    }
    const u8* ahead = target.rowToDraw(j + 2);
    for (int x = a - a % 16; x < b; x += 16) {  // a cache line a step
        __builtin_prefetch(ahead + 4 * x, 1, 3);
    }
}

// The draw loops sample the rows of `s` (the whole draw when it is being recorded) and blend
// them inside `shown`.
void drawGeneral(const Setup& s, const Texels& t, const Modulate& mod, Image& target,
                 const Blending& blending, SampledDraw* record, const PixelRect& shown,
                 bool reference = false) {
    std::vector<u8>& buffer = scratch().texels;
    if (!reference) {
        prefetchPicture(t);
    }
    for (int j = s.rowBegin; j < s.rowEnd; ++j) {
        const Row r = rowSpan(s, j);
        const int n = r.end - r.begin;
        if (n <= 0) {
            continue;
        }
        if (!reference) {
            prefetchTargetAhead(target, j, r.begin, r.end, shown);
        }
        u8* src = sized(buffer, blockBytesFor(n));
        sampleGeneral(t, spanU(s, r), spanV(s, r), s.du, s.dv, n, src, reference);
        if (record != nullptr) {
            record->add(j, r.begin, n, src, true);
        }
        blendInside(target, j, r.begin, n, src, blending, mod, shown, reference);
    }
}

// Axis-aligned placement (b = c = 0): every covered row has the same span, the same columns
// and the same horizontal weights; V is constant along a row. `runs`: the picture's runs where
// the fused blend leaves the destination as it is under a source of 0, or null; `innerOp`: the
// composite (or Shortcuts::kClear) of the pixels reading opaque texels alone, or -2.
void drawAxisAligned(const Setup& s, const Texels& t, const Modulate& mod, Image& target,
                     const Blending& blending, SampledDraw* record, const PixelRect& shown,
                     const std::vector<RowRuns>* runs, int innerOp) {
    Scratch& sc = scratch();
    // Rows not recorded, which then lie wholly inside `shown`, run the vertical pass straight
    // into the target.
    const int fused = record == nullptr ? blending.composite : -1;
    int spanBegin = 0, spanEnd = 0;  // the span the columns were set up for
    bool aligned = false;            // every fx is 0 and the step is one texel
    int alignedStep = 0;
    int alignedX0 = 0;  // texel column of the span's first pixel

    // With b = c = 0 a row's source x does not depend on the row and its source y not on the
    // pixel: every row whose y lies in [0, h) covers the same pixels, those of the first such
    // row, with the same bx (rowSpan's sums, bit for bit).
    Row covered;
    bool haveCovered = false;
    int prefetchedRow = -1;  // the source row last asked for ahead
    for (int j = s.rowBegin; j < s.rowEnd; ++j) {
        Row r;
        if (haveCovered) {
            const double Y = s.H - j - 0.5;
            r.by = (s.ib * 0.5 + s.id * Y) + s.ity;
            if (r.by >= 0 && r.by < s.h) {
                r.begin = covered.begin;
                r.end = covered.end;
                r.bx = covered.bx;
            }
        } else {
            r = rowSpan(s, j);
            if (r.end > r.begin) {
                covered = r;
                haveCovered = true;
            }
        }
        const int n = r.end - r.begin;
        if (n <= 0) {
            continue;
        }
        if (r.begin != spanBegin || r.end != spanEnd) {
            spanBegin = r.begin;
            spanEnd = r.end;
            const i64 u0 = spanU(s, r);
            const auto x0At = [&](i64 u) {
                return static_cast<int>(std::clamp<i64>(u + kWeightRound, 0, t.umax) >> kFracBits);
            };
            const int xa = x0At(u0);
            const int xb = x0At(u0 + s.du * (n - 1));
            // Unclamped at both ends, a whole number of texels, one texel a pixel.
            aligned = (s.du == kOne || s.du == -kOne) && ((u0 + kWeightRound) & 0xFF00) == 0 &&
                      u0 + kWeightRound >= 0 && u0 + kWeightRound <= t.umax + 255 &&
                      (xb - xa) == (s.du > 0 ? n - 1 : -(n - 1));
            alignedStep = s.du > 0 ? 4 : -4;
            alignedX0 = xa;
            sc.separable.setColumns(t, u0, s.du, n);
        }
        u8* src = sized(sc.texels, blockBytesFor(n));
        const i64 vr = std::clamp<i64>(spanV(s, r) + kWeightRound, 0, t.vmax);
        const int y0 = static_cast<int>(vr >> kFracBits);
        const u32 fy = static_cast<u32>(vr >> 8) & 255;
        const int y1 = y0 + (y0 < t.h - 1 ? 1 : 0);

        if (aligned && fy == 0) {
            // The texels themselves (filtering weights all 0).
            const u8* texel = t.row(y0) + 4 * alignedX0;
            if (alignedStep == 4) {
                if (record != nullptr) {
                    record->add(j, r.begin, n, texel, false);
                }
                blendInside(target, j, r.begin, n, texel, blending, mod, shown);
                continue;
            }
            for (int k = 0; k < n; ++k) {
                std::memcpy(src + 4 * k, texel - 4 * k, 4);
            }
        } else if (fused >= 0) {
            u8* dst = target.rowToDraw(j) + 4 * r.begin;
            if (j + 1 < s.rowEnd && fused != RowKernels::copy) {
                // The next row's target lines asked for now where the blend reads them: a row's
                // first lines miss in the cache before the hardware's stream of them begins.
                const u8* next = dst + target.stride();
                for (std::size_t i = 0; i < 4 * static_cast<std::size_t>(n); i += 64) {
                    __builtin_prefetch(next + i, 1);
                }
            }
            if (y1 + 1 < t.h && y1 + 1 != prefetchedRow) {
                // And the source row after this row's pair, which a row soon reads (once: an
                // enlarged draw's rows share their pairs).
                prefetchedRow = y1 + 1;
                const u8* below = t.row(y1 + 1);
                for (std::size_t i = 0; i < 4 * static_cast<std::size_t>(t.w); i += 64) {
                    __builtin_prefetch(below + i);
                }
            }
            if (runs != nullptr) {
                const RowRuns& r0 = (*runs)[static_cast<std::size_t>(y0)];
                const RowRuns& r1 = (*runs)[static_cast<std::size_t>(y1)];
                Separable::Shortcuts cut{std::min(r0.seenBegin, r1.seenBegin),
                                         std::max(r0.seenEnd, r1.seenEnd),
                                         std::max(r0.opaqueBegin, r1.opaqueBegin),
                                         std::min(r0.opaqueEnd, r1.opaqueEnd), innerOp};
                if (r0.seenBegin >= r0.seenEnd) {  // one row all 0: the other decides
                    cut.seenBegin = r1.seenBegin;
                    cut.seenEnd = r1.seenEnd;
                } else if (r1.seenBegin >= r1.seenEnd) {
                    cut.seenBegin = r0.seenBegin;
                    cut.seenEnd = r0.seenEnd;
                }
                if (innerOp == -2) {
                    cut.innerEnd = cut.innerBegin;
                }
                sc.separable.compositeRow(t, y0, y1, fy, blending.m, fused, cut, dst);
            } else {
                sc.separable.compositeRow(t, y0, y1, fy, blending.m, fused, dst);
            }
            continue;
        } else {
            sc.separable.sampleRow(t, y0, y1, fy, src);
        }
        if (record != nullptr) {
            record->add(j, r.begin, n, src, true);
        }
        blendInside(target, j, r.begin, n, src, blending, mod, shown);
    }
}

}  // namespace

Canvas::~Canvas() {
    flushClear();
}

Image& Canvas::target() {
    flushClear();
    return *target_;
}

void Canvas::clear(Color4B color) {
    pendingClear_ = color;
    hasPendingClear_ = true;
}

void Canvas::flushClear() {
    if (!hasPendingClear_) {
        return;
    }
    hasPendingClear_ = false;
    const Color4B color = pendingClear_;
    const u32 v = static_cast<u32>(color.r) | static_cast<u32>(color.g) << 8 |
                  static_cast<u32>(color.b) << 16 | static_cast<u32>(color.a) << 24;
    const PixelRect c = clip();
    if (c.x0 >= c.x1 || c.y0 >= c.y1) {
        return;
    }
    // One row filled a word at a time, then copied down.
    u8* first = target_->rowToDraw(c.y0) + 4 * static_cast<std::size_t>(c.x0);
    const std::size_t bytes = 4 * static_cast<std::size_t>(c.x1 - c.x0);
    for (std::size_t i = 0; i < bytes; i += 4) {
        std::memcpy(first + i, &v, 4);
    }
    for (int y = c.y0 + 1; y < c.y1; ++y) {
        std::memcpy(target_->rowToDraw(y) + 4 * static_cast<std::size_t>(c.x0), first, bytes);
    }
    target_->markChanged(c);
}

PixelRect Canvas::clip() const {
    const PixelRect all{0, 0, width(), height()};
    if (!clipped_) {
        return all;
    }
    return {std::max(all.x0, clip_.x0), std::max(all.y0, clip_.y0), std::min(all.x1, clip_.x1),
            std::min(all.y1, clip_.y1)};
}

void Canvas::setClip(const PixelRect& rect) {
    flushClear();
    clip_ = rect;
    clipped_ = true;
}

void Canvas::clearClip() {
    flushClear();
    clipped_ = false;
}

void Canvas::drawImage(const Image& source, const Affine& sourceToCanvas, Color4F modulate,
                       BlendFunc blend) {
    Setup s{};
    if (!prepare(source, sourceToCanvas, width(), height(), clip(), s)) {
        return;
    }
    const Modulate mod = makeModulate(modulate);
    if (mod.m == std::array<u16, 4>{0, 0, 0, 0} && blend == BlendFunc::alphaPremultiplied()) {
        return;  // a zero source over the destination changes nothing
    }
    // Every source value is opaque where the picture and the modulate's alpha are; a blend that
    // then takes the source as it is makes the draw a copy.
    const bool opaque = mod.m[3] == 65535 && replacesWhenOpaque(blend) && source.isOpaque();
    if (hasPendingClear_) {
        // Such a draw covering the whole target leaves nothing of the clear colour.
        if (opaque && coversClip(s)) {
            hasPendingClear_ = false;
        } else {
            flushClear();
        }
    }
    const BlendRowFn fn = fastBlendFor(blend, opaque);
    const Blending blending{fn, compositeFor(blend, opaque), mod.white ? nullptr : mod.m.data()};
    target_->markChanged({s.colBegin, s.rowBegin, s.colEnd, s.rowEnd});
    SampleCache& cache = sampleCache();
    SampleKey key{};
    SampledDraw record;
    SampledDraw* recording = nullptr;
    if (cache.enabled) {
        const Affine& m = sourceToCanvas;
        key = {&source, source.contentId(), {m.a, m.b, m.c, m.d, m.tx, m.ty}, s.W, s.H};
        if (const SampledDraw* kept = cache.find(key)) {
            // Under an opaque modulate, a kept row's opaque run is a copy where the blend allows.
            const bool copies = !opaque && mod.m[3] == 65535 && replacesWhenOpaque(blend);
            const Blending copying{fastBlendFor(blend, true), compositeFor(blend, true),
                                   blending.m};
            kept->replay(s.clip, zeroLeavesDestination(blend), copies,
                         [&](int row, int begin, int n, const u8* texels, const PixelRect& shown,
                             bool opaqueRun) {
                             blendInside(*target_, row, begin, n, texels,
                                         opaqueRun ? copying : blending, mod, shown);
                         });
            return;
        }
        if (cache.shouldRecord(key)) {
            recording = &record;
        }
    }
    const PixelRect shown = s.clip;
    if (recording != nullptr && clipped_) {
        // Kept whole though shown in part: sampled over the whole target.
        prepare(source, sourceToCanvas, width(), height(), {0, 0, width(), height()}, s);
    }
    if (recording != nullptr && !cache.admit(key,
                                             static_cast<std::size_t>(s.rowEnd - s.rowBegin) *
                                                 static_cast<std::size_t>(s.colEnd - s.colBegin),
                                             record)) {
        recording = nullptr;  // recorded on a later frame
        if (clipped_) {
            prepare(source, sourceToCanvas, width(), height(), shown, s);
        }
    }
    if (recording != nullptr) {
        record.values.reserve(static_cast<std::size_t>(s.rowEnd - s.rowBegin) *
                              static_cast<std::size_t>(s.colEnd - s.colBegin) * 4);
    }
    const Texels t = texelsOf(source);
    if (s.ib == 0.0 && s.ic == 0.0) {
        // Where a source of 0 leaves the destination as it is, the pixels reading only clear
        // texels are passed over; under an opaque modulate those reading only opaque texels are
        // copies under OVER and cleared by the erase. The runs are worth finding where the
        // picture is no larger than its draw.
        const int c = blending.composite;
        const bool runsPay = recording == nullptr && c >= 0 && c != RowKernels::copy &&
                             zeroLeavesDestination(blend) &&
                             i64{s.w} * s.h <= i64{s.colEnd - s.colBegin} * (s.rowEnd - s.rowBegin);
        const bool opaqueModulate = mod.m[3] == 65535;
        const int innerOp = !opaqueModulate                    ? -2
                            : c == RowKernels::blendOver       ? int{RowKernels::copy}
                            : c == RowKernels::blendEraseAlpha ? Separable::Shortcuts::kClear
                                                               : -2;
        drawAxisAligned(s, t, mod, *target_, blending, recording, shown,
                        runsPay ? rowRuns(source) : nullptr, innerOp);
    } else {
        // Columns that stay columns (a shear along y) go by their own path; under an opaque
        // modulate, pixels reading only opaque texels are copies where the blend allows.
        const bool copies = mod.m[3] == 65535 && replacesWhenOpaque(blend);
        const Blending copying{fastBlendFor(blend, true), compositeFor(blend, true), blending.m};
        auto row = [&](int j, int begin, int n, const u8* src, int ob, int oe) {
            if (recording != nullptr) {
                recording->add(j, begin, n, src, true);
            }
            if (ob >= oe) {
                blendInside(*target_, j, begin, n, src, blending, mod, shown);
                return;
            }
            const auto piece = [&](int a, int b, const Blending& how) {
                if (a < b) {
                    blendInside(*target_, j, a, b - a, src + 4 * (a - begin), how, mod, shown);
                }
            };
            piece(begin, ob, blending);
            piece(ob, oe, copying);
            piece(oe, begin + n, blending);
        };
        if (!sheared().sample(s, t, copies ? &source : nullptr, row)) {
            drawGeneral(s, t, mod, *target_, blending, recording, shown);
        }
    }
    if (recording != nullptr) {
        cache.keep(key, std::move(record));
    }
}

void Canvas::forgetSamples() {
    sampleCache().forget();
    forgetRowRuns();
}

void Canvas::releaseForgottenSamples(std::size_t bytes) {
    sampleCache().release(bytes);
}

void Canvas::setSampleCacheEnabled(bool enabled) {
    sampleCache().enabled = enabled;
    if (!enabled) {
        sampleCache().clear();
    }
}

void Canvas::drawImageGeneral(const Image& source, const Affine& sourceToCanvas, Color4F modulate,
                              BlendFunc blend) {
    Setup s{};
    if (!prepare(source, sourceToCanvas, width(), height(), clip(), s)) {
        return;
    }
    flushClear();
    target_->markChanged({s.colBegin, s.rowBegin, s.colEnd, s.rowEnd});
    Modulate mod = makeModulate(modulate);
    mod.white = false;  // the modulate pass runs even for white (it leaves t as it is)
    drawGeneral(s, texelsOf(source), mod, *target_, {genericBlendFor(blend), -1, nullptr}, nullptr,
                s.clip, true);
}

}  // namespace engine
