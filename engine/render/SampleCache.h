#pragma once

#include "engine/render/Image.h"
#include "engine/render/PixelBuffer.h"
#include "engine/render/Sampling.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Sampled rows kept between frames. A picture drawn again with the same pixels, transform and
// target size gives the same filtered texels row by row, so they are kept and the next draw
// only modulates and blends them (in one pass): a picture that only fades is not sampled
// again. A draw is kept from its second time on (what moves every frame
// is never stored), within a memory budget, least recently used first out.

namespace engine::raster {

struct SampleKey {
    const Image* image;
    std::uint64_t content;
    std::array<float, 6> transform;
    int W, H;

    bool operator==(const SampleKey& o) const {
        return image == o.image && content == o.content && W == o.W && H == o.H &&
               std::memcmp(transform.data(), o.transform.data(), sizeof transform) == 0;
    }
};

struct SampleKeyHash {
    std::size_t operator()(const SampleKey& k) const {
        u64 h = k.content * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<std::uintptr_t>(k.image);
        u32 bits[6];
        std::memcpy(bits, k.transform.data(), sizeof bits);
        for (u32 b : bits) {
            h = (h ^ b) * 0x100000001B3ull;
        }
        return static_cast<std::size_t>(h ^ (static_cast<u64>(k.W) << 32 | static_cast<u32>(k.H)));
    }
};

// Of the n pixels at v, the longest run of whole groups of kOpaqueGroup pixels all of alpha 255,
// [first, last) from v; empty when shorter than kLeastOpaqueRun.
constexpr int kOpaqueGroup = 8;
constexpr int kLeastOpaqueRun = 32;
inline std::pair<int, int> longestOpaqueRun(const u8* v, int n) {
    constexpr u64 kAlphas = 0xFF000000FF000000ull;
    int best = 0, bestEnd = 0, run = 0;
    int i = 0;
    for (; i + kOpaqueGroup <= n; i += kOpaqueGroup) {
        u64 all = kAlphas;
        for (int k = 0; k < kOpaqueGroup; k += 2) {
            u64 pair;
            std::memcpy(&pair, v + 4 * (i + k), 8);
            all &= pair;
        }
        run = all == kAlphas ? run + kOpaqueGroup : 0;
        if (run > best) {
            best = run;
            bestEnd = i + kOpaqueGroup;
        }
    }
    if (best < kLeastOpaqueRun) {
        return {0, 0};
    }
    return {bestEnd - best, bestEnd};
}

struct SampledDraw {
    struct Span {
        int row, begin, n;
        std::size_t offset;
        int firstSeen, lastSeen;     // the pixels [firstSeen, lastSeen) hold all that is not 0
        int opaqueBegin, opaqueEnd;  // a run of pixels of alpha 255 (a long one, or empty)
    };
    std::vector<Span> spans;
    PixelBuffer values;         // in pages of their own where large
    bool worthKeeping = false;  // some row was filtered, not read as it stands
    std::uint64_t lastUse = 0;
    std::uint64_t lastFrame = 0;  // the frame it was last drawn in
    bool rising = true;           // the spans in order of rising rows

    void add(int row, int begin, int n, const u8* v, bool computed) {
        rising = rising && (spans.empty() || spans.back().row < row);
        worthKeeping = worthKeeping || computed;
        // A row the same as the one before shares its values (a picture stretched from one
        // texel or one row, as a veil or a plain panel).
        if (!spans.empty()) {
            const Span& last = spans.back();
            if (n > 0 && last.begin == begin && last.n == n &&
                std::memcmp(values.data() + last.offset, v, 4 * static_cast<std::size_t>(n)) == 0) {
                Span same = last;
                same.row = row;
                spans.push_back(same);
                return;
            }
        }
        int first = 0, last = n;
        const auto zero = [v](int i) { return load32(v + 4 * i) == 0; };
        while (first < last && zero(first)) {
            ++first;
        }
        while (last > first && zero(last - 1)) {
            --last;
        }
        const auto [ob, oe] = longestOpaqueRun(v, n);
        spans.push_back(
            {row, begin, n, values.size(), begin + first, begin + last, begin + ob, begin + oe});
        values.append(v, 4 * static_cast<std::size_t>(n));
    }
    // Hands each kept row to `blendRow(row, begin, n, texels, clip, opaque)`. `zeroKeeps`: a
    // source pixel of 0 leaves the destination as it is under the blend, so the clear ends of a
    // row are passed over. `opaqueReplaces`: a source pixel of alpha 255 comes out as it is
    // under the blend and the modulate, so a row's opaque run is handed over on its own, with
    // `opaque` true (to be copied); the rest of the row with `opaque` false.
    template <class BlendRow>
    void replay(const PixelRect& clip, bool zeroKeeps, bool opaqueReplaces,
                const BlendRow& blendRow) const {
        // Where the rows rise, only those inside the clip are visited (a small rectangle redrawn
        // over a kept full-screen picture).
        auto from = spans.begin();
        if (rising) {
            from = std::lower_bound(spans.begin(), spans.end(), clip.y0,
                                    [](const Span& sp, int row) { return sp.row < row; });
        }
        for (auto it = from; it != spans.end(); ++it) {
            const Span& sp = *it;
            if (sp.row < clip.y0 || sp.row >= clip.y1) {
                if (rising) {
                    break;
                }
                continue;
            }
            PixelRect shown = clip;
            if (zeroKeeps) {
                shown.x0 = std::max(shown.x0, sp.firstSeen);
                shown.x1 = std::min(shown.x1, sp.lastSeen);
            }
            if (shown.x0 >= shown.x1) {
                continue;
            }
            const u8* texels = values.data() + sp.offset;
            if (!opaqueReplaces || sp.opaqueBegin >= sp.opaqueEnd) {
                blendRow(sp.row, sp.begin, sp.n, texels, shown, false);
                continue;
            }
            PixelRect piece = shown;
            piece.x1 = std::min(shown.x1, sp.opaqueBegin);
            blendRow(sp.row, sp.begin, sp.n, texels, piece, false);
            piece.x0 = std::max(shown.x0, sp.opaqueBegin);
            piece.x1 = std::min(shown.x1, sp.opaqueEnd);
            blendRow(sp.row, sp.begin, sp.n, texels, piece, true);
            piece.x0 = std::max(shown.x0, sp.opaqueEnd);
            piece.x1 = shown.x1;
            blendRow(sp.row, sp.begin, sp.n, texels, piece, false);
        }
    }
    std::size_t bytes() const { return values.capacity() + spans.capacity() * sizeof(Span); }
};

class SampleCache {
  public:
    // Bounded well below a screen's pictures: at 1920 x 1080 a whole frame's samples (8 MiB) still
    // fit under a quarter of it. Kept samples and the spare buffers together stay within it.
    static constexpr std::size_t kBudget = std::size_t{40} << 20;
    static constexpr std::size_t kMaxSeen = 4096;
    // A kept draw used within this many frames is not let go for a new one: the new one is drawn
    // afresh instead (where the draws on screen outgrow the budget, they would otherwise push
    // each other out and be sampled whole again every frame).
    static constexpr std::uint64_t kRecentFrames = 8;
    // Spare buffers: at most this many, each of at least kLeastSpare bytes of pages of its own.
    static constexpr std::size_t kMostSpare = 64;
    static constexpr std::size_t kLeastSpare = std::size_t{256} << 10;
    // Pages written ahead in a frame that recorded nothing (64 pages of 4 KiB).
    static constexpr std::size_t kWarmStep = std::size_t{256} << 10;

    // Lends its spare buffers to the large pictures made on its thread (PixelBuffer::setLender).
    SampleCache();
    ~SampleCache();
    SampleCache(const SampleCache&) = delete;
    SampleCache& operator=(const SampleCache&) = delete;

    bool enabled = true;

    const SampledDraw* find(const SampleKey& key);
    // Whether a draw not kept should be recorded now: it has been seen before (where frames
    // are counted: in one of the kRecentFrames frames before this one), and it was not found
    // not worth keeping.
    bool shouldRecord(const SampleKey& key);
    // Whether a draw that should be recorded, over `pixels` pixels, fits in what is left of the
    // frame's allowance and in the budget without letting go of draws used recently; one that
    // does not is recorded on a later frame (drawn afresh meanwhile). When it is admitted,
    // `record` is given a spare buffer for its samples where one is large enough: memory whose
    // pages are already there, so recording costs no page faults.
    bool admit(const SampleKey& key, std::size_t pixels, SampledDraw& record);
    // Starts a frame that records at most `pixels` pixels of new samples; without a call
    // there is no bound, and no draw counts as recent. After a frame that recorded nothing, the
    // largest spare buffer is grown by up to kWarmStep bytes of pages written at once, until it
    // holds a frame's allowance (within the budget): the next frame that records a screen's
    // worth of samples then finds its pages there instead of faulting them in.
    void startFrame(std::size_t pixels);
    std::size_t recordedThisFrame() const { return recorded_; }
    std::size_t keptDraws() const { return kept_.size(); }
    // Bytes held by kept samples and by spare buffers.
    std::size_t keptBytes() const { return bytes_; }
    std::size_t spareBytes() const { return spareBytes_; }
    void keep(const SampleKey& key, SampledDraw&& draw);
    void clear();
    // Lets go of every kept sample: their buffers are kept spare for the samples recorded next,
    // within the budget; the rest are set aside, to be freed a part at a time by release().
    void forget();
    // Frees up to about `most` bytes of what forget() set aside.
    void release(std::size_t most);
    // The smallest spare buffer of at least `bytes` (past which its whole pages stay spare), or
    // else the largest grown to `bytes`, or an empty one: memory for a picture made on this
    // thread.
    PixelBuffer lend(std::size_t bytes);

  private:
    bool recent(const SampledDraw& draw) const {
        return framed_ && draw.lastFrame + kRecentFrames > frame_;
    }
    // Makes the budget hold a new draw of `bytes`: a spare buffer as large, or room for fresh
    // memory, letting go of the least recently used draws not used recently. False when the
    // draws kept are all recent.
    bool makeRoom(std::size_t bytes);
    // The smallest spare buffer of at least `bytes`, or spare_.end().
    std::vector<PixelBuffer>::iterator spareFor(std::size_t bytes);
    void toSpare(PixelBuffer&& buffer);
    // Grows the largest spare buffer towards `bytes` by at most kWarmStep, its new pages written.
    void warm(std::size_t bytes);

    std::unordered_map<SampleKey, SampledDraw, SampleKeyHash> kept_;
    std::unordered_map<SampleKey, std::uint64_t, SampleKeyHash> seen_;  // the frame seen in
    std::unordered_set<SampleKey, SampleKeyHash> unworthy_;
    std::vector<PixelBuffer> dying_;
    std::vector<PixelBuffer> spare_;  // buffers of draws let go, for those recorded next
    std::size_t bytes_ = 0;
    std::size_t spareBytes_ = 0;
    std::uint64_t clock_ = 0;
    std::uint64_t frame_ = 0;
    bool framed_ = false;  // startFrame has been called
    std::size_t allowance_ = SIZE_MAX;
    std::size_t recorded_ = 0;
};

// The cache of the calling thread.
SampleCache& sampleCache();

}  // namespace engine::raster
