// Pixel storage: behaves as a vector of bytes at every size, and a large buffer's memory goes
// back to the system when it is freed, whatever the heap has done before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

#include "engine/render/Canvas.h"
#include "engine/render/PixelBuffer.h"

namespace engine {
namespace {

std::vector<std::uint8_t> pattern(std::size_t n, int seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<std::uint8_t>(i * 31 + static_cast<std::size_t>(seed) + i / 4096);
    }
    return v;
}

bool holds(const PixelBuffer& b, const std::vector<std::uint8_t>& v) {
    return b.size() == v.size() && std::equal(v.begin(), v.end(), b.data());
}

// Small (heap) and large (paged) sizes, and one just below and at the paged threshold.
const std::size_t kSizes[] = {1, 4096, PixelBuffer::kPagedFrom - 1, PixelBuffer::kPagedFrom,
                              (std::size_t{3} << 20) + 5};

TEST(PixelBuffer, BehavesAsAVectorOfBytesAtEverySize) {
    for (std::size_t n : kSizes) {
        SCOPED_TRACE(n);
        PixelBuffer zeroed(n);
        ASSERT_EQ(zeroed.size(), n);
        EXPECT_TRUE(holds(zeroed, std::vector<std::uint8_t>(n, 0)));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(zeroed.data()) % 64, 0u);

        // Appended in pieces through growth, then copied and moved.
        const std::vector<std::uint8_t> v = pattern(n, 3);
        PixelBuffer grown;
        for (std::size_t at = 0; at < n; at += 1000) {
            grown.append(v.data() + at, std::min<std::size_t>(1000, n - at));
        }
        ASSERT_TRUE(holds(grown, v));
        PixelBuffer copy(grown);
        EXPECT_TRUE(copy == grown);
        copy.data()[n - 1] ^= 1;
        EXPECT_FALSE(copy == grown);
        EXPECT_TRUE(holds(grown, v));  // the copy has bytes of its own
        PixelBuffer moved(std::move(grown));
        EXPECT_TRUE(holds(moved, v));
        EXPECT_EQ(grown.size(), 0u);
        copy = moved;
        EXPECT_TRUE(copy == moved);

        // Reserved ahead, then shrunk: the bytes stay.
        PixelBuffer reserved;
        reserved.reserve(2 * n + PixelBuffer::kPagedFrom);
        reserved.append(v.data(), n);
        reserved.shrinkToFit();
        EXPECT_TRUE(holds(reserved, v));
        EXPECT_LT(reserved.capacity(), 2 * n + PixelBuffer::kPagedFrom);
        reserved.resize(n + 10);
        EXPECT_EQ(reserved.data()[n + 9], 0);
        reserved.reset();
        EXPECT_EQ(reserved.capacity(), 0u);
    }
}

TEST(PixelBuffer, SplitOffGivesTheUnusedPagesABufferOfTheirOwn) {
    const std::vector<std::uint8_t> v = pattern(300000, 5);
    PixelBuffer whole;
    whole.reserve(std::size_t{4} << 20);
    whole.append(v.data(), v.size());
    const std::size_t paged = PixelBuffer::pagedBytes();
    PixelBuffer rest = whole.splitOff();
    if (!whole.paged()) {
        EXPECT_EQ(rest.capacity(), 0u);  // nothing to split on the heap
        return;
    }
    EXPECT_GE(rest.capacity(), (std::size_t{4} << 20) - 300000 - 65536);
    EXPECT_GE(whole.capacity(), v.size());
    EXPECT_EQ(whole.capacity() + rest.capacity(), std::size_t{4} << 20);
    EXPECT_EQ(PixelBuffer::pagedBytes(), paged);
    // Each is used and freed on its own.
    rest.append(v.data(), v.size());
    EXPECT_TRUE(holds(whole, v));
    EXPECT_TRUE(holds(rest, v));
    whole.reset();
    EXPECT_TRUE(holds(rest, v));
    rest.reset();
    EXPECT_EQ(PixelBuffer::pagedBytes(), paged - (std::size_t{4} << 20));
}

#ifdef __linux__
// Resident bytes of this process.
std::size_t resident() {
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0, pages = 0;
    statm >> total >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST(PixelBuffer, FreedPicturesGiveTheirMemoryBackWhateverTheHeapDidBefore) {
    // A large heap block freed first: the C library may then serve later large blocks from its
    // heap, where what is freed below blocks still in use stays resident (as byte vectors, the
    // pictures below stay so on glibc).
    { std::vector<std::uint8_t> big(std::size_t{16} << 20, 1); }
    // Nor is memory lent by the kept samples' spare buffers.
    Canvas::setSampleCacheEnabled(false);
    Canvas::setSampleCacheEnabled(true);
    constexpr int kPictures = 32;
    constexpr std::size_t kBytes = std::size_t{1} << 20;
    const std::size_t before = resident();
    std::vector<PixelBuffer> pictures;
    std::vector<std::unique_ptr<int>> pinned;  // small blocks kept, between the pictures
    for (int i = 0; i < kPictures; ++i) {
        pictures.emplace_back(kBytes);
        std::fill(pictures.back().data(), pictures.back().data() + kBytes, std::uint8_t(i + 1));
        pinned.push_back(std::make_unique<int>(i));
    }
    const std::size_t held = resident();
    EXPECT_GE(held, before + kPictures * kBytes * 9 / 10);
    pictures.clear();
    EXPECT_LE(resident(), before + kPictures * kBytes / 8);
}
#endif

}  // namespace
}  // namespace engine
