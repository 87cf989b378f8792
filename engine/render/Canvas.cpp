#include "engine/render/Canvas.h"

#include "engine/render/simd/RowKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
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
// giving the filtered texel t = (S + 2^15) >> 16 (computed in 16-bit steps, see lerpHigh).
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
namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i64 = std::int64_t;

constexpr int kFracBits = 16;
constexpr i64 kOne = i64{1} << kFracBits;
constexpr i64 kWeightRound = 128;  // rounds a 16-bit fraction to the 8-bit weight grid
// Inverse coefficients beyond this (a picture shrunk under a billionth of a pixel) draw nothing.
constexpr double kMaxInverse = 1e9;

constexpr int kBlock = 16;  // pixels per block
constexpr int kBlockBytes = 4 * kBlock;

inline u32 div255(u32 x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

inline int clampToInt(double v, int lo, int hi) {
    if (!(v > lo)) {  // also NaN
        return lo;
    }
    if (v >= hi) {
        return hi;
    }
    return static_cast<int>(v);
}

inline u32 load32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
inline u64 load64(const u8* p) {
    u64 v;
    std::memcpy(&v, p, 8);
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

// ---------------------------------------------------------------------------------------------
// 16-byte vectors: four pixels.

using Bytes = u8 __attribute__((vector_size(16)));
using Lanes = u16 __attribute__((vector_size(16)));  // 16-bit lanes: two pixels
using Words = u32 __attribute__((vector_size(16)));  // one pixel a word
using Longs = u64 __attribute__((vector_size(16)));

template <class V>
inline V load(const void* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
inline void store(void* p, V v) {
    std::memcpy(p, &v, sizeof v);
}
template <class To, class From>
inline To as(From v) {
    return reinterpret_cast<To>(v);
}

// The low / high eight bytes as 16-bit lanes (interleaved with zeros: one unpack instruction).
inline Lanes widenLow(Bytes v) {
    return as<Lanes>(__builtin_shufflevector(v, Bytes{}, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21,
                                             6, 22, 7, 23));
}
inline Lanes widenHigh(Bytes v) {
    return as<Lanes>(__builtin_shufflevector(v, Bytes{}, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13,
                                             29, 14, 30, 15, 31));
}
// Lanes (<= 255) back to bytes.
inline Bytes narrow(Lanes low, Lanes high) {
    return __builtin_shufflevector(as<Bytes>(low), as<Bytes>(high), 0, 2, 4, 6, 8, 10, 12, 14, 16,
                                   18, 20, 22, 24, 26, 28, 30);
}

// Four pixels' texel pairs (first texel, second texel), read at p0..p3, as the four first and
// the four second texels. The loads go straight into vectors (no round trip through memory).
inline void loadPairs(const u8* p0, const u8* p1, const u8* p2, const u8* p3, Words& first,
                      Words& second) {
    const Words a = as<Words>(Longs{load64(p0), load64(p1)});
    const Words b = as<Words>(Longs{load64(p2), load64(p3)});
    first = __builtin_shufflevector(a, b, 0, 2, 4, 6);
    second = __builtin_shufflevector(a, b, 1, 3, 5, 7);
}

// Horizontal step, two pixels: h = a (256 - w) + b w per channel (< 2^16).
inline Lanes lerpLanes(Lanes a, Lanes b, Lanes w) {
    return a * (256 - w) + b * w;
}

// Vertical step: t = (S + 2^15) >> 16 with S = h0 w0 + h1 w1 (w0 + w1 = 256, h < 2^16), taken
// over the high and low bytes of h as S = 256 A + B, so t = (A + (B >> 8) + 128) >> 8; every
// term stays below 2^16 because S < 255 * 2^16.
inline Lanes lerpHigh(Lanes h0, Lanes h1, Lanes w0, Lanes w1) {
    const Lanes a = (h0 >> 8) * w0 + (h1 >> 8) * w1;
    const Lanes b = (h0 & 255) * w0 + (h1 & 255) * w1;
    return (a + (b >> 8) + 128) >> 8;
}

// ---------------------------------------------------------------------------------------------
// Blending of a row: dst[0, n) with src[0, n), both RGBA8.

using BlendRowFn = void (*)(u8* dst, const u8* src, int n);

template <BlendFactor F>
inline u32 factorOf(u32 s, u32 sa, u32 d, u32 da) {
    switch (F) {
        case BlendFactor::Zero:
            return 0;
        case BlendFactor::One:
            return 255;
        case BlendFactor::SrcColor:
            return s;
        case BlendFactor::OneMinusSrcColor:
            return 255 - s;
        case BlendFactor::SrcAlpha:
            return sa;
        case BlendFactor::OneMinusSrcAlpha:
            return 255 - sa;
        case BlendFactor::DstColor:
            return d;
        case BlendFactor::OneMinusDstColor:
            return 255 - d;
        case BlendFactor::DstAlpha:
            return da;
        case BlendFactor::OneMinusDstAlpha:
            return 255 - da;
    }
    return 0;
}

// The reference blend: any factor pair, no shortcut.
template <BlendFactor FS, BlendFactor FD>
void blendGeneric(u8* dst, const u8* src, int n) {
    for (int i = 0; i < n; ++i, dst += 4, src += 4) {
        const u32 sa = src[3];
        const u32 da = dst[3];
        for (int c = 0; c < 4; ++c) {
            const u32 s = src[c];
            const u32 d = dst[c];
            const u32 x = s * factorOf<FS>(s, sa, d, da) + d * factorOf<FD>(s, sa, d, da);
            dst[c] = static_cast<u8>(div255(std::min<u32>(x, 255 * 255)));
        }
    }
}

template <std::size_t... I>
constexpr std::array<BlendRowFn, 100> makeGenericTable(std::index_sequence<I...>) {
    return {{&blendGeneric<static_cast<BlendFactor>(I / 10), static_cast<BlendFactor>(I % 10)>...}};
}
constexpr std::array<BlendRowFn, 100> kGenericBlends =
    makeGenericTable(std::make_index_sequence<100>{});

// ONE / ZERO: dst = src.
void blendCopy(u8* dst, const u8* src, int n) {
    std::memcpy(dst, src, static_cast<std::size_t>(n) * 4);
}

// Whether a source pixel of 0 leaves the destination as it is: the source term is 0 whatever its
// factor, so it is the destination factor's value for a source of 0 that decides.
bool zeroLeavesDestination(BlendFunc f) {
    using F = BlendFactor;
    return f.dst == F::One || f.dst == F::OneMinusSrcAlpha || f.dst == F::OneMinusSrcColor;
}

BlendRowFn genericBlendFor(BlendFunc f) {
    return kGenericBlends[static_cast<std::size_t>(f.src) * 10 + static_cast<std::size_t>(f.dst)];
}

// Whether a source that is wholly opaque comes out as it is under the blend: OVER of an opaque
// source is a copy.
bool replacesWhenOpaque(BlendFunc f) {
    return f == BlendFunc::alphaPremultiplied() || f == BlendFunc::disable();
}

// The fused composite of the row kernels that does the blend (`opaque`: every source value
// has alpha 255), or -1.
int compositeFor(BlendFunc f, bool opaque) {
    using F = BlendFactor;
    if (f == BlendFunc::disable() || (opaque && replacesWhenOpaque(f))) {
        return RowKernels::copy;
    }
    if (f.src == F::One && f.dst == F::OneMinusSrcAlpha) {
        return RowKernels::blendOver;
    }
    if (f.src == F::Zero && f.dst == F::OneMinusSrcAlpha) {
        return RowKernels::blendEraseAlpha;
    }
    if (f.src == F::Zero && f.dst == F::OneMinusSrcColor) {
        return RowKernels::blendEraseColor;
    }
    return -1;
}

BlendRowFn fastBlendFor(BlendFunc f, bool opaque) {
    using F = BlendFactor;
    const RowKernels& k = rowKernels();
    if (opaque && replacesWhenOpaque(f)) {
        return blendCopy;
    }
    if (f.src == F::One && f.dst == F::OneMinusSrcAlpha) {
        return k.over;
    }
    if (f.src == F::Zero && f.dst == F::OneMinusSrcAlpha) {
        return k.eraseAlpha;
    }
    if (f.src == F::Zero && f.dst == F::OneMinusSrcColor) {
        return k.eraseColor;
    }
    if (f.src == F::One && f.dst == F::Zero) {
        return blendCopy;
    }
    return genericBlendFor(f);
}

// ---------------------------------------------------------------------------------------------
// Sampling. A sampler writes the filtered texels t of a row span, in whole blocks; the
// modulate, when not white, is a separate pass over them.

struct Texels {
    const u8* data;
    std::size_t stride;
    int w;
    int h;
    i64 umax;  // (w - 1) << 16
    i64 vmax;

    const u8* row(int y) const { return data + stride * static_cast<std::size_t>(y); }
};

struct Modulate {
    std::array<u16, 4> m;      // min(65535, round(channel * 65536))
    u16 perByte[kBlockBytes];  // m repeated for each pixel of a block
    bool white;
};

// src = (t M + 2^15) >> 16: the high half of t M plus the top bit of its low half.
inline void modulateBlock(u8* __restrict out, const u8* __restrict t, const u16* __restrict m) {
    for (int j = 0; j < kBlockBytes; ++j) {
        const u32 p = static_cast<u32>(t[j]) * m[j];
        out[j] = static_cast<u8>(static_cast<u16>(p >> 16) + (static_cast<u16>(p) >> 15));
    }
}

// Modulates n pixels of `t` into `out` (which holds whole blocks); `t` is read up to n only.
void modulateRow(u8* out, const u8* t, const Modulate& mod, int n) {
    const RowKernels& k = rowKernels();
    const std::size_t whole = kBlockBytes * static_cast<std::size_t>(n / kBlock);
    k.modulate(out, t, mod.m.data(), whole);
    if (n % kBlock != 0) {
        u8 tail[kBlockBytes] = {};
        std::memcpy(tail, t + whole, 4 * static_cast<std::size_t>(n % kBlock));
        k.modulate(out + whole, tail, mod.m.data(), kBlockBytes);
    }
}

// The same by the scalar loop is the reference the vector kernels are held to.
void modulateRowReference(u8* out, const u8* t, const Modulate& mod, int n) {
    int i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        modulateBlock(out + 4 * i, t + 4 * i, mod.perByte);
    }
    if (i < n) {
        u8 tail[kBlockBytes] = {};
        std::memcpy(tail, t + 4 * i, 4 * static_cast<std::size_t>(n - i));
        modulateBlock(out + 4 * i, tail, mod.perByte);
    }
}

// The bilinear filter of four pixels from their taps (t00 t01 on the upper row, t10 t11 below)
// and weights (16-bit lanes, pixels 0-1 in the low vector, 2-3 in the high one).
inline Bytes filter4(Words t00, Words t01, Words t10, Words t11, Lanes wxLow, Lanes wxHigh,
                     Lanes wyLow, Lanes wyHigh) {
    const Bytes a = as<Bytes>(t00), b = as<Bytes>(t01), c = as<Bytes>(t10), d = as<Bytes>(t11);
    const Lanes topLow = lerpLanes(widenLow(a), widenLow(b), wxLow);
    const Lanes topHigh = lerpLanes(widenHigh(a), widenHigh(b), wxHigh);
    const Lanes bottomLow = lerpLanes(widenLow(c), widenLow(d), wxLow);
    const Lanes bottomHigh = lerpLanes(widenHigh(c), widenHigh(d), wxHigh);
    return narrow(lerpHigh(topLow, bottomLow, 256 - wyLow, wyLow),
                  lerpHigh(topHigh, bottomHigh, 256 - wyHigh, wyHigh));
}

// A 16-bit weight repeated for the four channels of a pixel.
inline void storeWeight4(u16* p, u32 w) {
    const u64 v = static_cast<u64>(w) * 0x0001000100010001ull;
    std::memcpy(p, &v, 8);
}

// The general sampler near the picture's edges: coordinates clamped per pixel, taps and
// weights gathered into a block. A picture at least 2x2 has its taps read as two adjacent
// pairs; where the clamped coordinate is the last texel (weight 0 for the next) the pair ends
// there instead, with weight 256 for it: the same sum.
struct TapBlock {
    u32 t00[kBlock], t01[kBlock], t10[kBlock], t11[kBlock];
    u16 wx[kBlockBytes], wy[kBlockBytes];  // per channel
};

template <bool Pairs>
void gatherTaps(const Texels& t, i64 u, i64 v, i64 du, i64 dv, int count, TapBlock& b) {
    // Locals: the stores below must not make the compiler reload these.
    const u8* const data = t.data;
    const std::size_t stride = t.stride;
    const i64 umax = t.umax, vmax = t.vmax;
    const int w = t.w, h = t.h;
    for (int k = 0; k < count; ++k, u += du, v += dv) {
        const i64 ur = std::clamp<i64>(u + kWeightRound, 0, umax);
        const i64 vr = std::clamp<i64>(v + kWeightRound, 0, vmax);
        int x0 = static_cast<int>(ur >> kFracBits);
        int y0 = static_cast<int>(vr >> kFracBits);
        u32 fx = static_cast<u32>(ur >> 8) & 255;
        u32 fy = static_cast<u32>(vr >> 8) & 255;
        if constexpr (Pairs) {
            if (ur == umax) {
                x0 -= 1;
                fx = 256;
            }
            if (vr == vmax) {
                y0 -= 1;
                fy = 256;
            }
            const u8* p0 =
                data + stride * static_cast<std::size_t>(y0) + 4 * static_cast<std::size_t>(x0);
            const u64 top = load64(p0), bottom = load64(p0 + stride);
            b.t00[k] = static_cast<u32>(top);
            b.t01[k] = static_cast<u32>(top >> 32);
            b.t10[k] = static_cast<u32>(bottom);
            b.t11[k] = static_cast<u32>(bottom >> 32);
        } else {
            const int x1 = x0 + (x0 < w - 1 ? 1 : 0);
            const u8* r0 = data + stride * static_cast<std::size_t>(y0);
            const u8* r1 = data + stride * static_cast<std::size_t>(y0 + (y0 < h - 1 ? 1 : 0));
            b.t00[k] = load32(r0 + 4 * x0);
            b.t01[k] = load32(r0 + 4 * x1);
            b.t10[k] = load32(r1 + 4 * x0);
            b.t11[k] = load32(r1 + 4 * x1);
        }
        storeWeight4(b.wx + 4 * k, fx);
        storeWeight4(b.wy + 4 * k, fy);
    }
}

void filterTaps(const TapBlock& b, u8* out) {
    for (int q = 0; q < kBlock / 4; ++q) {
        const Words t00 = load<Words>(b.t00 + 4 * q), t01 = load<Words>(b.t01 + 4 * q);
        const Words t10 = load<Words>(b.t10 + 4 * q), t11 = load<Words>(b.t11 + 4 * q);
        store(out + 16 * q, filter4(t00, t01, t10, t11, load<Lanes>(b.wx + 16 * q),
                                    load<Lanes>(b.wx + 16 * q + 8), load<Lanes>(b.wy + 16 * q),
                                    load<Lanes>(b.wy + 16 * q + 8)));
    }
}

// Pixel index (0..3) of each 16-bit lane of four pixels, in the low and the high vector.
constexpr Lanes kPixelLow = {0, 0, 0, 0, 1, 1, 1, 1};
constexpr Lanes kPixelHigh = {2, 2, 2, 2, 3, 3, 3, 3};

// The general sampler away from the edges: no coordinate of the `count` (1..4) pixels needs
// clamping, so each pixel's taps are two adjacent pairs, and the weights depend only on the
// low 16 bits of U and V, which step by du and dv modulo 2^16.
inline Bytes sampleInterior4(const u8* data, std::size_t stride, i64 u, i64 v, i64 du, i64 dv,
                             int count) {
    const u16 fu = static_cast<u16>(u + kWeightRound), fv = static_cast<u16>(v + kWeightRound);
    const auto at = [&](int k) {  // pixels past `count` repeat the last one
        k = std::min(k, count - 1);
        return data + stride * static_cast<std::size_t>((v + dv * k + kWeightRound) >> kFracBits) +
               4 * static_cast<std::size_t>((u + du * k + kWeightRound) >> kFracBits);
    };
    const u8* p0 = at(0);
    const u8* p1 = at(1);
    const u8* p2 = at(2);
    const u8* p3 = at(3);
    Words t00, t01, t10, t11;
    loadPairs(p0, p1, p2, p3, t00, t01);
    loadPairs(p0 + stride, p1 + stride, p2 + stride, p3 + stride, t10, t11);
    const u16 su = static_cast<u16>(du), sv = static_cast<u16>(dv);
    return filter4(t00, t01, t10, t11, (fu + su * kPixelLow) >> 8, (fu + su * kPixelHigh) >> 8,
                   (fv + sv * kPixelLow) >> 8, (fv + sv * kPixelHigh) >> 8);
}

// Whether the vector sampler takes the span: a picture at least 2x2 whose byte offsets and
// coordinates fit in 32 bits, and U, V (with the weight rounding) in int32 at both ends (they are
// linear, so in between too).
bool vectorSamplerTakes(const Texels& t, i64 u, i64 v, i64 du, i64 dv, int n) {
    constexpr i64 lo = INT32_MIN, hi = INT32_MAX;
    const auto fits = [](i64 c) { return c + kWeightRound >= lo && c + kWeightRound <= hi; };
    const i64 lastU = u + du * (n - 1), lastV = v + dv * (n - 1);
    return t.w >= 2 && t.h >= 2 && t.w <= 32768 && t.h <= 32768 &&
           static_cast<u64>(t.stride) * static_cast<u64>(t.h) < (u64{1} << 32) && fits(u) &&
           fits(v) && fits(lastU) && fits(lastV);
}

// `reference`: every pixel through the literal four clamped taps (the tests' yardstick).
void sampleGeneral(const Texels& t, i64 u, i64 v, i64 du, i64 dv, int n, u8* out, bool reference) {
    if (!reference && vectorSamplerTakes(t, u, v, du, dv, n)) {
        rowKernels().sampleGeneral(t.data, t.stride, t.w, t.h, u, v, du, dv, n, out);
        return;
    }
    static thread_local TapBlock b{};  // past a block's pixel count it holds stale, valid bytes
    const bool pairs = !reference && t.w >= 2 && t.h >= 2;
    const auto inside = [](i64 c, i64 max) {
        return c + kWeightRound >= 0 && c + kWeightRound < max;
    };
    for (int base = 0; base < n; base += kBlock, out += kBlockBytes) {
        const int count = std::min(kBlock, n - base);
        const i64 lastU = u + du * (count - 1), lastV = v + dv * (count - 1);
        if (pairs && inside(u, t.umax) && inside(lastU, t.umax) && inside(v, t.vmax) &&
            inside(lastV, t.vmax)) {
            for (int k = 0; k < count; k += 4) {
                store(out + 4 * k, sampleInterior4(t.data, t.stride, u + du * k, v + dv * k, du, dv,
                                                   std::min(4, count - k)));
            }
        } else {
            pairs ? gatherTaps<true>(t, u, v, du, dv, count, b)
                  : gatherTaps<false>(t, u, v, du, dv, count, b);
            filterTaps(b, out);
        }
        u += du * count;
        v += dv * count;
    }
}

// The separable path (axis-aligned placement). Every covered row has the same span, so the
// columns and horizontal weights of its pixels are fixed for the whole draw; a source row
// filtered horizontally (16 bits a channel, one entry per destination pixel, kept split into
// its high and low bytes for the vertical step) serves every destination row that samples it.
// S = H(y0) (256 - fy) + H(y1) fy, the same exact sum.
class Separable {
  public:
    // Sets up the columns of the pixels of a row span from U at its first pixel (pairs of
    // texels as in the general sampler).
    void setColumns(const Texels& t, i64 u, i64 du, int n) {
        n_ = n;
        single_ = t.w == 1;
        const std::size_t bytes = blockBytesFor(n);
        offsets_.assign(bytes / 4, 0);
        u16* w = sized(weights_, bytes);
        std::fill(w, w + bytes, 0);
        for (int k = 0; k < n; ++k, u += du) {
            const i64 ur = std::clamp<i64>(u + kWeightRound, 0, t.umax);
            int x0 = static_cast<int>(ur >> kFracBits);
            u32 fx = static_cast<u32>(ur >> 8) & 255;
            if (!single_ && ur == t.umax) {
                x0 -= 1;
                fx = 256;
            }
            offsets_[static_cast<std::size_t>(k)] = 4 * x0;
            storeWeight4(w + 4 * k, fx);
        }
        // Past n the last pixel's pair again, so every group's offsets run one way.
        std::fill(offsets_.begin() + n, offsets_.end(), offsets_[static_cast<std::size_t>(n - 1)]);
        cached_[0] = cached_[1] = -1;
    }

    // The filtered texels of one destination row sampling rows y0, y1 with weight fy.
    void sampleRow(const Texels& t, int y0, int y1, u32 fy, u8* out) {
        const u16* h0 = filtered(t, y0, -1);
        const u16* h1 = fy == 0 ? h0 : filtered(t, y1, y0);
        rowKernels().vertical(h0, h1, fy, out, blockBytesFor(n_));
    }
    // The same row modulated by m (null for white) and composited by `op` straight into dst.
    void compositeRow(const Texels& t, int y0, int y1, u32 fy, const u16* m, int op, u8* dst) {
        const u16* h0 = filtered(t, y0, -1);
        const u16* h1 = fy == 0 ? h0 : filtered(t, y1, y0);
        rowKernels().verticalComposite[op](h0, h1, fy, m, dst, n_);
    }

  private:
    // Row y filtered horizontally, from the cache when there; never evicts row `keep`.
    const u16* filtered(const Texels& t, int y, int keep) {
        for (int s = 0; s < 2; ++s) {
            if (cached_[s] == y) {
                return rows_[s].data();
            }
        }
        const int slot = cached_[0] == keep ? 1 : 0;
        cached_[slot] = y;
        const std::size_t bytes = blockBytesFor(n_);
        u16* h = sized(rows_[slot], 2 * bytes);
        const u8* src = t.row(y);
        std::size_t rowBytes = 4 * static_cast<std::size_t>(t.w);
        u8 twice[8];
        if (single_) {
            // One texel across, read as the pair (t, t): H = 256 t everywhere.
            std::memcpy(twice, src, 4);
            std::memcpy(twice + 4, src, 4);
            src = twice;
            rowBytes = sizeof twice;
        }
        rowKernels().horizontal(src, rowBytes, offsets_.data(), weights_.data(), h, bytes);
        return rows_[slot].data();
    }

    int n_ = 0;
    bool single_ = false;       // a picture one texel wide
    std::vector<int> offsets_;  // byte offset of each pixel's texel pair in a source row
    std::vector<u16> weights_;  // fx, per channel
    // H of the cached rows, laid out by the row kernels.
    std::vector<u16> rows_[2];
    int cached_[2] = {-1, -1};
};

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
// Coverage.

struct Setup {
    double ia, ib, ic, id, itx, ity;
    int W, H;        // canvas
    PixelRect clip;  // the part of the canvas drawn into
    int w, h;        // source
    i64 du, dv;      // per-pixel steps of U, V
    int rowBegin, rowEnd;
    int colBegin, colEnd;  // the columns the draw can reach (with a margin)
};

bool prepare(const Image& source, const Affine& m, int W, int H, const PixelRect& clip, Setup& s) {
    if (source.empty() || W <= 0 || H <= 0) {
        return false;
    }
    const double a = m.a, b = m.b, c = m.c, d = m.d, tx = m.tx, ty = m.ty;
    const double det = a * d - b * c;
    if (det == 0.0 || !std::isfinite(det) || !std::isfinite(tx) || !std::isfinite(ty)) {
        return false;
    }
    s.ia = d / det;
    s.ib = -b / det;
    s.ic = -c / det;
    s.id = a / det;
    s.itx = (c * ty - d * tx) / det;
    s.ity = (b * tx - a * ty) / det;
    for (double v : {s.ia, s.ib, s.ic, s.id}) {
        if (!(std::fabs(v) <= kMaxInverse)) {
            return false;
        }
    }
    if (!std::isfinite(s.itx) || !std::isfinite(s.ity)) {
        return false;
    }
    s.W = W;
    s.H = H;
    s.w = source.width();
    s.h = source.height();
    s.du = std::llround(s.ia * static_cast<double>(kOne));
    s.dv = std::llround(-s.ib * static_cast<double>(kOne));

    // Rows that can be covered: the corners' vertical extent, with a margin (the spans decide).
    double minY = ty, maxY = ty, minX = tx, maxX = tx;
    for (const auto& [px, py] : {std::pair{s.w, 0}, std::pair{0, s.h}, std::pair{s.w, s.h}}) {
        const double y = b * px + d * py + ty;
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        const double x = a * px + c * py + tx;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
    }
    s.colBegin = clampToInt(std::floor(minX) - 2, clip.x0, clip.x1);
    s.colEnd = clampToInt(std::ceil(maxX) + 2, clip.x0, clip.x1);
    s.clip = clip;
    s.rowBegin = clampToInt(std::floor(H - 0.5 - maxY) - 1, clip.y0, clip.y1);
    s.rowEnd = clampToInt(std::ceil(H - 0.5 - minY) + 2, clip.y0, clip.y1);
    return s.rowBegin < s.rowEnd && clip.x0 < clip.x1;
}

struct Row {
    int begin = 0;  // covered pixels [begin, end)
    int end = 0;
    double bx = 0;  // source point at pixel 0 of the row
    double by = 0;
};

// Narrows the real interval [lo, hi] of i to where minV <= base + step * i <= maxV.
void narrow(double base, double step, double minV, double maxV, double& lo, double& hi) {
    if (step > 0) {
        lo = std::max(lo, (minV - base) / step);
        hi = std::min(hi, (maxV - base) / step);
    } else if (step < 0) {
        lo = std::max(lo, (maxV - base) / step);
        hi = std::min(hi, (minV - base) / step);
    } else if (!(base >= minV && base <= maxV)) {
        lo = 1;
        hi = 0;
    }
}

Row rowSpan(const Setup& s, int j) {
    Row r;
    const double Y = s.H - j - 0.5;
    r.bx = (s.ia * 0.5 + s.ic * Y) + s.itx;
    r.by = (s.ib * 0.5 + s.id * Y) + s.ity;
    const auto covered = [&](int i) {
        const double sx = r.bx + s.ia * i;
        const double sy = r.by + s.ib * i;
        return sx >= 0 && sx < s.w && sy >= 0 && sy < s.h;
    };
    double lo = -2, hi = s.W + 2;
    narrow(r.bx, s.ia, 0, s.w, lo, hi);
    narrow(r.by, s.ib, 0, s.h, lo, hi);
    if (!(lo <= hi + 2)) {
        return r;
    }
    int first = clampToInt(std::floor(lo) - 1, 0, s.W);
    int last = clampToInt(std::ceil(hi) + 1, -1, s.W - 1);
    while (first <= last && !covered(first)) {
        ++first;
    }
    while (last >= first && !covered(last)) {
        --last;
    }
    r.begin = std::max(first, s.clip.x0);
    r.end = std::min(last + 1, s.clip.x1);
    return r;
}

// Whether an axis-aligned draw covers every pixel of the clip (rows between two covered ones are
// covered with the same span).
bool coversClip(const Setup& s) {
    if (s.ib != 0.0 || s.ic != 0.0) {
        return false;
    }
    const Row top = rowSpan(s, s.clip.y0), bottom = rowSpan(s, s.clip.y1 - 1);
    return top.begin == s.clip.x0 && top.end == s.clip.x1 && bottom.begin == s.clip.x0 &&
           bottom.end == s.clip.x1;
}

// U and V at the first pixel of a row's span.
inline i64 spanU(const Setup& s, const Row& r) {
    return std::llround((r.bx - 0.5) * static_cast<double>(kOne)) + s.du * r.begin;
}
inline i64 spanV(const Setup& s, const Row& r) {
    return std::llround((s.h - 0.5 - r.by) * static_cast<double>(kOne)) + s.dv * r.begin;
}

Modulate makeModulate(Color4F c) {
    Modulate mod{};
    const float channels[4] = {c.r, c.g, c.b, c.a};
    mod.white = true;
    for (std::size_t i = 0; i < 4; ++i) {
        const float v = std::isnan(channels[i]) ? 0.0f : std::clamp(channels[i], 0.0f, 1.0f);
        // 65535 acts as 65536 would: (t 65535 + 2^15) >> 16 = t for every t <= 255.
        mod.m[i] = static_cast<u16>(std::min(65535L, std::lround(v * 65536.0f)));
        mod.white = mod.white && v == 1.0f;
    }
    for (std::size_t j = 0; j < kBlockBytes; ++j) {
        mod.perByte[j] = mod.m[j % 4];
    }
    return mod;
}

Texels texelsOf(const Image& source) {
    return {source.data(),
            source.stride(),
            source.width(),
            source.height(),
            i64{source.width() - 1} << kFracBits,
            i64{source.height() - 1} << kFracBits};
}

// ---------------------------------------------------------------------------------------------
// Sampled rows kept between frames. A picture drawn again with the same pixels, transform and
// target size gives the same filtered texels row by row, so they are kept and the next draw
// only modulates and blends them (in one pass): a picture that only fades is not sampled
// again. A draw is kept from its second time on (what moves every frame
// is never stored), within a memory budget, least recently used first out.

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
    std::size_t bytes() const { return values.size() + spans.size() * sizeof(Span); }
};

class SampleCache {
  public:
    // Bounded well below a screen's pictures: at 1920 x 1080 a whole frame's samples (8 MiB) still
    // fit under a quarter of it.
    static constexpr std::size_t kBudget = std::size_t{40} << 20;
    static constexpr std::size_t kMaxSeen = 4096;

    bool enabled = true;

    const SampledDraw* find(const SampleKey& key) {
        auto it = kept_.find(key);
        if (it == kept_.end()) {
            return nullptr;
        }
        it->second.lastUse = ++clock_;
        return &it->second;
    }
    // Whether a draw not kept should be recorded now: it has been seen before, and it was not
    // found not worth keeping.
    bool shouldRecord(const SampleKey& key) {
        if (unworthy_.contains(key)) {
            return false;
        }
        if (seen_.erase(key) > 0) {
            return true;
        }
        if (seen_.size() >= kMaxSeen) {
            seen_.clear();
        }
        seen_.insert(key);
        return false;
    }
    void keep(const SampleKey& key, SampledDraw&& draw) {
        if (!draw.worthKeeping || draw.bytes() > kBudget / 4) {
            if (unworthy_.size() >= kMaxSeen) {
                unworthy_.clear();
            }
            unworthy_.insert(key);
            return;
        }
        draw.values.shrink_to_fit();
        draw.lastUse = ++clock_;
        bytes_ += draw.bytes();
        kept_.insert_or_assign(key, std::move(draw));
        while (bytes_ > kBudget) {
            auto oldest = kept_.begin();
            for (auto it = kept_.begin(); it != kept_.end(); ++it) {
                if (it->second.lastUse < oldest->second.lastUse) {
                    oldest = it;
                }
            }
            bytes_ -= oldest->second.bytes();
            kept_.erase(oldest);
        }
    }
    void clear() {
        kept_.clear();
        seen_.clear();
        unworthy_.clear();
        bytes_ = 0;
    }

  private:
    std::unordered_map<SampleKey, SampledDraw, SampleKeyHash> kept_;
    std::unordered_set<SampleKey, SampleKeyHash> seen_;
    std::unordered_set<SampleKey, SampleKeyHash> unworthy_;
    std::size_t bytes_ = 0;
    std::uint64_t clock_ = 0;
};

SampleCache& sampleCache() {
    static thread_local SampleCache c;
    return c;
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

// The draw loops sample the rows of `s` (the whole draw when it is being recorded) and blend
// them inside `shown`.
void drawGeneral(const Setup& s, const Texels& t, const Modulate& mod, Image& target,
                 const Blending& blending, SampledDraw* record, const PixelRect& shown,
                 bool reference = false) {
    std::vector<u8>& buffer = scratch().texels;
    for (int j = s.rowBegin; j < s.rowEnd; ++j) {
        const Row r = rowSpan(s, j);
        const int n = r.end - r.begin;
        if (n <= 0) {
            continue;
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
// and the same horizontal weights; V is constant along a row.
void drawAxisAligned(const Setup& s, const Texels& t, const Modulate& mod, Image& target,
                     const Blending& blending, SampledDraw* record, const PixelRect& shown) {
    Scratch& sc = scratch();
    // Rows not recorded, which then lie wholly inside `shown`, run the vertical pass straight
    // into the target.
    const int fused = record == nullptr ? blending.composite : -1;
    int spanBegin = 0, spanEnd = 0;  // the span the columns were set up for
    bool aligned = false;            // every fx is 0 and the step is one texel
    int alignedStep = 0;
    int alignedX0 = 0;  // texel column of the span's first pixel

    for (int j = s.rowBegin; j < s.rowEnd; ++j) {
        const Row r = rowSpan(s, j);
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
            sc.separable.compositeRow(t, y0, y1, fy, blending.m, fused,
                                      target.rowToDraw(j) + 4 * r.begin);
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
            kept->replay(s.clip, zeroLeavesDestination(blend),
                         [&](int row, int begin, int n, const u8* texels, const PixelRect& shown) {
                             blendInside(*target_, row, begin, n, texels, blending, mod, shown);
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
    if (recording != nullptr) {
        record.values.reserve(static_cast<std::size_t>(s.rowEnd - s.rowBegin) *
                              static_cast<std::size_t>(s.W) * 4);
    }
    const Texels t = texelsOf(source);
    if (s.ib == 0.0 && s.ic == 0.0) {
        drawAxisAligned(s, t, mod, *target_, blending, recording, shown);
    } else {
        drawGeneral(s, t, mod, *target_, blending, recording, shown);
    }
    if (recording != nullptr) {
        cache.keep(key, std::move(record));
    }
}

void Canvas::forgetSamples() {
    sampleCache().clear();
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
