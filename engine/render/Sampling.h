#pragma once

#include "engine/core/Color.h"
#include "engine/render/Image.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

// Sampling: the filtered texels of a row of pixels from 16.16 texel coordinates, and their
// modulate. A sampler writes whole blocks of pixels.
namespace engine {
struct RowKernels;
}

namespace engine::raster {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i64 = std::int64_t;

constexpr int kFracBits = 16;
constexpr i64 kOne = i64{1} << kFracBits;
constexpr i64 kWeightRound = 128;  // rounds a 16-bit fraction to the 8-bit weight grid

constexpr int kBlock = 16;  // pixels per block
constexpr int kBlockBytes = 4 * kBlock;

inline u32 load32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// Rounds up to whole blocks.
inline std::size_t blockBytesFor(int pixels) {
    return static_cast<std::size_t>((pixels + kBlock - 1) / kBlock) * kBlockBytes;
}

template <class T>
T* sized(std::vector<T>& v, std::size_t n) {
    if (v.size() < n) {
        v.resize(n);
    }
    return v.data();
}

// A picture's texels as the samplers read them.
struct Texels {
    const u8* data;
    std::size_t stride;
    int w;
    int h;
    i64 umax;  // (w - 1) << 16
    i64 vmax;

    const u8* row(int y) const { return data + stride * static_cast<std::size_t>(y); }
};

Texels texelsOf(const Image& source);

struct Modulate {
    std::array<u16, 4> m;      // min(65535, round(channel * 65536))
    u16 perByte[kBlockBytes];  // m repeated for each pixel of a block
    bool white;
};

Modulate makeModulate(Color4F c);

// Modulates n pixels of `t` into `out` (which holds whole blocks); `t` is read up to n only.
void modulateRow(u8* out, const u8* t, const Modulate& mod, int n);
// The same by the scalar loop is the reference the vector kernels are held to.
void modulateRowReference(u8* out, const u8* t, const Modulate& mod, int n);

// The filtered texels of n pixels from U, V stepped by du, dv per pixel, into `out` (whole
// blocks). `reference`: every pixel through the literal four clamped taps (the tests' yardstick).
void sampleGeneral(const Texels& t, i64 u, i64 v, i64 du, i64 dv, int n, u8* out, bool reference);

// The separable path (axis-aligned placement). Every covered row has the same span, so the
// columns and horizontal weights of its pixels are fixed for the whole draw; a source row
// filtered horizontally (16 bits a channel, one entry per destination pixel's channel, as the
// row kernels store it) serves every destination row that samples it.
// S = H(y0) (256 - fy) + H(y1) fy, the same exact sum.
class Separable {
  public:
    // Sets up the columns of the pixels of a row span from U at its first pixel (pairs of
    // texels as in the general sampler).
    void setColumns(const Texels& t, i64 u, i64 du, int n);
    // The filtered texels of one destination row sampling rows y0, y1 with weight fy.
    void sampleRow(const Texels& t, int y0, int y1, u32 fy, u8* out);
    // The same row modulated by m (null for white) and composited by `op` (a composite of the
    // row kernels) straight into dst.
    void compositeRow(const Texels& t, int y0, int y1, u32 fy, const u16* m, int op, u8* dst);
    // What a row's pixels may be spared, from texel columns of both rows it reads: pixels that
    // read only texels outside [seenBegin, seenEnd) (all 0, which leave the destination as it is
    // under the blend) are passed over, and those that read only texels in [innerBegin,
    // innerEnd) are composited by `innerOp` instead, or cleared to 0 for kClear (whole blocks).
    struct Shortcuts {
        static constexpr int kClear = -1;
        int seenBegin, seenEnd;
        int innerBegin, innerEnd;
        int innerOp;
    };
    void compositeRow(const Texels& t, int y0, int y1, u32 fy, const u16* m, int op,
                      const Shortcuts& cut, u8* dst);

  private:
    // Row y filtered horizontally, from the cache when there; never evicts row `keep`.
    const u16* filtered(const Texels& t, int y, int keep);
    // Columns first: the vertical step over the columns that pixels [a, b) read.
    void columnsOf(const Texels& t, int y0, int y1, u32 fy, int a, int b);

    int n_ = 0;
    bool single_ = false;         // a picture one texel wide
    std::vector<int> offsets_;    // byte offset of each pixel's texel pair in a source row
    std::vector<u16> weights_;    // fx, per channel
    bool rising_ = false;         // the pairs rise with the pixels (not one texel wide)
    std::vector<int> firstFrom_;  // where rising: the first pixel whose pair starts >= a column
    const RowKernels* kernels_ = nullptr;  // the set the columns were set up for
    std::size_t rowBytes_ = 0;             // of a source row as the horizontal pass reads it
    std::vector<u8> plan_;                 // the set's column plan, if it has one
    bool columnsFirst_ = false;            // the vertical step first, over source columns
    std::vector<u16> pairWeights_;         // columns first: (256 - fx, fx) a pixel
    // Columns first: each column's vertical step (16-byte aligned, as new gives it).
    std::vector<u16> pairs_;
    // H of the cached rows, laid out by the row kernels.
    std::vector<u16> rows_[2];
    int cached_[2] = {-1, -1};
};

}  // namespace engine::raster
