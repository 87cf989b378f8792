#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/render/Image.h"
#include "engine/render/Sampling.h"
#include "engine/render/simd/RowKernels.h"
#include "tests/support/EachKernelSet.h"

using namespace engine;
using namespace engine::raster;

namespace {

struct Lcg {
    std::uint64_t state;
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    i64 range(i64 lo, i64 hi) {
        return lo + static_cast<i64>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
};

class Sampler : public testsupport::EachKernelSet {};

// The general sampler of the set in use against the four clamped taps of every pixel, over rows
// that turn, shrink and enlarge the picture, run within one row of texels or across many, and
// start or end outside it (clamped to either edge), on pictures with texels at 0 and 255.
TEST_P(Sampler, GeneralRowsEqualTheirTaps) {
    Lcg rng{4242};
    for (int round = 0; round < 3000; ++round) {
        const int w = static_cast<int>(rng.range(2, round % 5 == 0 ? 300 : 40));
        const int h = static_cast<int>(rng.range(2, round % 7 == 0 ? 200 : 30));
        Image image(w, h);
        const int kind = round % 3;  // random bytes, only 0 and 255, bytes near both ends
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const auto byte = [&] {
                    const auto r = static_cast<std::uint8_t>(rng.next());
                    return kind == 0   ? r
                           : kind == 1 ? static_cast<std::uint8_t>(r & 1 ? 255 : 0)
                                       : static_cast<std::uint8_t>(r & 1 ? 255 - (r >> 5) : r >> 5);
                };
                image.set(x, y, {byte(), byte(), byte(), byte()});
            }
        }
        const Texels t = texelsOf(image);
        // Steps: a little turned and enlarged (rows within a run), any turn, a strong shrink.
        const int steps = round % 4;
        const i64 most = steps == 0 ? kOne / 2 : steps == 3 ? 6 * kOne : kOne + kOne / 2;
        i64 du = rng.range(-most, most), dv = rng.range(-most, most);
        if (steps == 0) {
            dv = rng.range(-kOne / 64, kOne / 64);
        }
        // The start anywhere from a few texels outside to a few past the far edge; or clamped
        // onto an edge exactly.
        i64 u = rng.range(-3 * kOne, (w + 3) * kOne), v = rng.range(-3 * kOne, (h + 3) * kOne);
        if (round % 11 == 0) {
            u = t.umax - kWeightRound;
        }
        if (round % 13 == 0) {
            v = t.vmax - kWeightRound + rng.range(-2, 2);
        }
        const int n = static_cast<int>(rng.range(1, 90));
        std::vector<u8> fast(blockBytesFor(n)), reference(blockBytesFor(n));
        sampleGeneral(t, u, v, du, dv, n, fast.data(), false);
        sampleGeneral(t, u, v, du, dv, n, reference.data(), true);
        for (int i = 0; i < 4 * n; ++i) {
            ASSERT_EQ(fast[static_cast<std::size_t>(i)], reference[static_cast<std::size_t>(i)])
                << rowKernels().name << ", round " << round << ", pixel " << i / 4 << " of " << n
                << ", channel " << i % 4 << ", picture " << w << "x" << h << ", u " << u << " v "
                << v << " du " << du << " dv " << dv;
        }
    }
}

// Baseline, SSE4.1, AVX2, AVX-512 (as far as the processor goes).
INSTANTIATE_TEST_SUITE_P(EachInstructionSet, Sampler, ::testing::Values(0u, 1u, 2u, 3u));

}  // namespace
