#pragma once

#include "engine/render/Image.h"
#include "engine/render/Sampling.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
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

struct SampledDraw {
    struct Span {
        int row, begin, n;
        std::size_t offset;
        int firstSeen, lastSeen;  // the pixels [firstSeen, lastSeen) hold all that is not 0
    };
    std::vector<Span> spans;
    std::vector<u8> values;
    bool worthKeeping = false;  // some row was filtered, not read as it stands
    std::uint64_t lastUse = 0;

    void add(int row, int begin, int n, const u8* v, bool computed) {
        int first = 0, last = n;
        const auto zero = [v](int i) { return load32(v + 4 * i) == 0; };
        while (first < last && zero(first)) {
            ++first;
        }
        while (last > first && zero(last - 1)) {
            --last;
        }
        spans.push_back({row, begin, n, values.size(), begin + first, begin + last});
        values.insert(values.end(), v, v + 4 * static_cast<std::size_t>(n));
        worthKeeping = worthKeeping || computed;
    }
    // Hands each kept row to `blendRow(row, begin, n, texels, clip)`. `zeroKeeps`: a source
    // pixel of 0 leaves the destination as it is under the blend, so the clear ends of a row
    // are passed over.
    template <class BlendRow>
    void replay(const PixelRect& clip, bool zeroKeeps, const BlendRow& blendRow) const {
        for (const Span& sp : spans) {
            PixelRect shown = clip;
            if (zeroKeeps) {
                shown.x0 = std::max(shown.x0, sp.firstSeen);
                shown.x1 = std::min(shown.x1, sp.lastSeen);
            }
            blendRow(sp.row, sp.begin, sp.n, values.data() + sp.offset, shown);
        }
    }
    std::size_t bytes() const { return values.capacity() + spans.capacity() * sizeof(Span); }
};

class SampleCache {
  public:
    // Bounded well below a screen's pictures: at 1920 x 1080 a whole frame's samples (8 MiB) still
    // fit under a quarter of it.
    static constexpr std::size_t kBudget = std::size_t{40} << 20;
    static constexpr std::size_t kMaxSeen = 4096;

    bool enabled = true;

    const SampledDraw* find(const SampleKey& key);
    // Whether a draw not kept should be recorded now: it has been seen before, and it was not
    // found not worth keeping.
    bool shouldRecord(const SampleKey& key);
    void keep(const SampleKey& key, SampledDraw&& draw);
    void clear();
    // Sets every kept sample aside, to be freed a part at a time by release().
    void forget();
    // Frees up to about `most` bytes of what forget() set aside.
    void release(std::size_t most);

  private:
    std::unordered_map<SampleKey, SampledDraw, SampleKeyHash> kept_;
    std::unordered_set<SampleKey, SampleKeyHash> seen_;
    std::unordered_set<SampleKey, SampleKeyHash> unworthy_;
    std::vector<std::vector<std::uint8_t>> dying_;
    std::size_t bytes_ = 0;
    std::uint64_t clock_ = 0;
};

// The cache of the calling thread.
SampleCache& sampleCache();

}  // namespace engine::raster
