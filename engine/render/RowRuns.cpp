/*
 * Scans a picture's texels for the spans a draw can skip or copy, and caches them per thread by
 * image address. The content id tells whether an entry still matches the pixels: the first call
 * with a new id only records it, the second scans, and later ones reuse the result.
 */
#include "engine/render/RowRuns.h"

#include <cstdint>
#include <unordered_map>

#include "engine/render/Sampling.h"

namespace engine::raster {
namespace {

struct KeptRuns {
    std::uint64_t content = 0;
    bool found = false;
    std::vector<RowRuns> runs;
};

std::unordered_map<const Image*, KeptRuns>& keptRuns() {
    static thread_local std::unordered_map<const Image*, KeptRuns> kept;
    return kept;
}

}  // namespace

// The result points into the cache, so it lasts only until the table is emptied or this image is
// asked for with other content.
const std::vector<RowRuns>* rowRuns(const Image& image) {
    auto& kept = keptRuns();
    if (kept.size() >= 256 && !kept.contains(&image)) {
        kept.clear();
    }
    KeptRuns& k = kept[&image];
    const std::uint64_t id = image.contentId();
    if (k.content != id) {
        k.content = id;
        k.found = false;
        k.runs.clear();
        return nullptr;
    }
    if (k.found) {
        return &k.runs;
    }
    k.found = true;
    const int w = image.width();
    k.runs.assign(static_cast<std::size_t>(image.height()), {0, 0, 0, 0});
    for (int y = 0; y < image.height(); ++y) {
        const u8* row = image.row(y);
        RowRuns& r = k.runs[static_cast<std::size_t>(y)];
        int first = 0, last = w;
        while (first < last && load32(row + 4 * first) == 0) {
            ++first;
        }
        while (last > first && load32(row + 4 * (last - 1)) == 0) {
            --last;
        }
        // A wholly zero row gives the empty span [w, w).
        r.seenBegin = first;
        r.seenEnd = last;
        for (int x = first; x < last;) {
            if (row[4 * x + 3] != 255) {
                ++x;
                continue;
            }
            const int begin = x;
            while (x < last && row[4 * x + 3] == 255) {
                ++x;
            }
            // Strictly longer, so the leftmost of equal runs wins: alphas 0, 255, 255, 128, 255
            // give opaque [1, 3).
            if (x - begin > r.opaqueEnd - r.opaqueBegin) {
                r.opaqueBegin = begin;
                r.opaqueEnd = x;
            }
        }
    }
    return &k.runs;
}

void forgetRowRuns() {
    keptRuns().clear();
}

}  // namespace engine::raster
