// The rasteriser's row loops, the blends in vectors of VELMORA_VECTOR_BYTES bytes, in the namespace
// VELMORA_KERNEL_NS. Included by one source file per instruction set, each built with that set's
// flags; so that nothing built here can stand in for code of the other sets, everything is
// internal and no library template is instantiated.
//
// Four bytes a pixel. Seen as 16-bit lanes, the low bytes of the lanes are r and b, the high
// bytes g and a. round(x / 255) = (x + 128 + ((x + 128) >> 8)) >> 8, exact for x <= 255 * 255.

#include <cstdint>

#include "engine/render/simd/RowKernels.h"

// Vectors wider than the baseline's registers are passed only between internal functions, so the
// calling-convention note about them does not apply.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpsabi"
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace engine::rowkernels::VELMORA_KERNEL_NS {
namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

constexpr int kBytes = VELMORA_VECTOR_BYTES;
constexpr int kPixels = kBytes / 4;

using Words = u32 __attribute__((vector_size(kBytes)));  // a pixel a word
using Lanes = u16 __attribute__((vector_size(kBytes)));

inline Words load(const u8* p) {
    Words v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline void store(u8* p, Words v) {
    __builtin_memcpy(p, &v, sizeof v);
}
inline Lanes lanes(Words v) {
    return reinterpret_cast<Lanes>(v);
}
inline Words words(Lanes v) {
    return reinterpret_cast<Words>(v);
}

// 255 - alpha of each pixel, in both 16-bit lanes of the pixel.
inline Lanes inverseAlpha(Words s) {
    const Words k = 255 - (s >> 24);
    return lanes(k | (k << 16));
}

// round(x * k / 255) per lane (x, k <= 255).
inline Lanes mulDiv255(Lanes x, Lanes k) {
    const Lanes t = x * k + 128;
    return (t + (t >> 8)) >> 8;
}

// min(255, x) per lane for x <= 511.
inline Lanes saturate(Lanes x) {
    return (x | (0 - (x >> 8))) & 255;
}

// dst = min(255, src + dst (1 - srcA)).
inline Words over(Words s, Words d) {
    const Lanes k = inverseAlpha(s);
    const Lanes sl = lanes(s), dl = lanes(d);
    const Lanes low = saturate(mulDiv255(dl & 255, k) + (sl & 255));
    const Lanes high = saturate(mulDiv255(dl >> 8, k) + (sl >> 8));
    return words(low | (high << 8));
}

// dst *= 1 - srcA.
inline Words eraseAlpha(Words s, Words d) {
    const Lanes k = inverseAlpha(s);
    const Lanes dl = lanes(d);
    return words(mulDiv255(dl & 255, k) | (mulDiv255(dl >> 8, k) << 8));
}

// dst channel *= 1 - src channel.
inline Words eraseColor(Words s, Words d) {
    const Lanes sl = lanes(s), dl = lanes(d);
    const Lanes low = mulDiv255(dl & 255, 255 - (sl & 255));
    const Lanes high = mulDiv255(dl >> 8, 255 - (sl >> 8));
    return words(low | (high << 8));
}

// Runs `op` over the row a vector at a time; the last pixels go through a padded vector. (Wholly
// clear or opaque stretches would give the same result through a skip or a copy, but telling
// them apart costs as much as blending them.)
template <class Op>
inline void blendRow(u8* dst, const u8* src, int n, Op op) {
    int i = 0;
    for (; i + kPixels <= n; i += kPixels) {
        store(dst + 4 * i, op(load(src + 4 * i), load(dst + 4 * i)));
    }
    if (i < n) {
        const unsigned long bytes = 4ul * static_cast<unsigned long>(n - i);
        u8 s[kBytes] = {}, d[kBytes] = {};
        __builtin_memcpy(s, src + 4 * i, bytes);
        __builtin_memcpy(d, dst + 4 * i, bytes);
        store(d, op(load(s), load(d)));
        __builtin_memcpy(dst + 4 * i, d, bytes);
    }
}

void overRow(u8* dst, const u8* src, int n) {
    blendRow(dst, src, n, over);
}

void eraseAlphaRow(u8* dst, const u8* src, int n) {
    blendRow(dst, src, n, eraseAlpha);
}

void eraseColorRow(u8* dst, const u8* src, int n) {
    blendRow(dst, src, n, eraseColor);
}

// The filter and modulate loops work on four pixels a group: 16 bytes, or 16 lanes of 16 bits.
using Bytes16 = u8 __attribute__((vector_size(16)));
using Lanes16 = u16 __attribute__((vector_size(32)));
using Words4 = u32 __attribute__((vector_size(16)));
using Words16 = u32 __attribute__((vector_size(64)));
using Longs2 = std::uint64_t __attribute__((vector_size(16)));

template <class V>
inline V loadAs(const void* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
inline void storeAs(void* p, V v) {
    __builtin_memcpy(p, &v, sizeof v);
}

void horizontalRow(const u8* row, const int* offsets, const u16* weights, u16* out,
                   std::size_t bytes) {
    for (std::size_t j = 0; j < bytes; j += 16, offsets += 4, out += 32) {
        const Words4 a = reinterpret_cast<Words4>(Longs2{loadAs<std::uint64_t>(row + offsets[0]),
                                                         loadAs<std::uint64_t>(row + offsets[1])});
        const Words4 b = reinterpret_cast<Words4>(Longs2{loadAs<std::uint64_t>(row + offsets[2]),
                                                         loadAs<std::uint64_t>(row + offsets[3])});
        const Words4 first = __builtin_shufflevector(a, b, 0, 2, 4, 6);
        const Words4 second = __builtin_shufflevector(a, b, 1, 3, 5, 7);
        const Lanes16 t0 = __builtin_convertvector(reinterpret_cast<Bytes16>(first), Lanes16);
        const Lanes16 t1 = __builtin_convertvector(reinterpret_cast<Bytes16>(second), Lanes16);
        const Lanes16 w = loadAs<Lanes16>(weights + j);
        const Lanes16 h = t0 * (256 - w) + t1 * w;
        storeAs(out, h >> 8);
        storeAs(out + 16, h & 255);
    }
}

// With S = H0 w0 + H1 w1 = 256 A + B over the high and low bytes of H, t = (A + (B >> 8) + 128)
// >> 8; every term stays below 2^16.
void verticalRow(const u16* h0, const u16* h1, unsigned fy, u8* out, std::size_t bytes) {
    if (fy == 0) {
        // (H + 128) >> 8 = high byte + (low byte >> 7).
        for (std::size_t j = 0; j < bytes; j += 16, h0 += 32) {
            const Lanes16 t = loadAs<Lanes16>(h0) + (loadAs<Lanes16>(h0 + 16) >> 7);
            storeAs(out + j, __builtin_convertvector(t, Bytes16));
        }
        return;
    }
    const Lanes16 w0 = Lanes16{} + static_cast<u16>(256 - fy);
    const Lanes16 w1 = Lanes16{} + static_cast<u16>(fy);
    for (std::size_t j = 0; j < bytes; j += 16, h0 += 32, h1 += 32) {
        const Lanes16 a = loadAs<Lanes16>(h0) * w0 + loadAs<Lanes16>(h1) * w1;
        const Lanes16 b = loadAs<Lanes16>(h0 + 16) * w0 + loadAs<Lanes16>(h1 + 16) * w1;
        storeAs(out + j, __builtin_convertvector((a + (b >> 8) + 128) >> 8, Bytes16));
    }
}

// The high half of t M plus the top bit of its low half.
void modulateRow(u8* out, const u8* t, const u16* m, std::size_t bytes) {
    const Words16 mul = {m[0], m[1], m[2], m[3], m[0], m[1], m[2], m[3],
                         m[0], m[1], m[2], m[3], m[0], m[1], m[2], m[3]};
    for (std::size_t j = 0; j < bytes; j += 16) {
        const Words16 p = __builtin_convertvector(loadAs<Bytes16>(t + j), Words16) * mul;
        storeAs(out + j, __builtin_convertvector((p >> 16) + ((p & 0xFFFF) >> 15), Bytes16));
    }
}

// The general bilinear sampler, kPixels pixels a group. U and V are stepped in 32-bit lanes
// modulo 2^32 (exact: the caller sees to it that the true values of the n pixels fit), rounded to
// the weight grid and clamped to the picture; each pixel's taps are two adjacent pairs, and where
// a coordinate is clamped to the last texel the pair ends there with weight 256 for it (the same
// sum). The filter works on the low bytes (r, b) and the high bytes (g, a) of the 16-bit lanes
// apart, with each pixel's weight in both its lanes: the exact integer sum, each product taken as
// a (256 - w) + b w = 256 a + (b - a) w modulo 2^16 (the true value is below 2^16).
using Ints = std::int32_t __attribute__((vector_size(kBytes)));
using Quads = std::uint64_t __attribute__((vector_size(2 * kBytes)));  // a texel pair a pixel

template <int... I>
struct Indices {};
template <int N, int... I>
struct MakeIndices {
    using type = typename MakeIndices<N - 1, N - 1, I...>::type;
};
template <int... I>
struct MakeIndices<0, I...> {
    using type = Indices<I...>;
};
using PixelIndices = MakeIndices<kPixels>::type;

// Each pixel's two texel pairs, at its offset in the upper row and a stride below. The offsets
// are read back from memory: taking them out of the vector lane by lane costs more.
template <int... I>
inline void gatherPairs(const u8* data, std::size_t stride, Words offsets, Quads& top,
                        Quads& bottom, Indices<I...>) {
    std::uint32_t at[kPixels];
    storeAs(at, offsets);
    asm("" : "+m"(at));
    top = Quads{loadAs<std::uint64_t>(data + at[I])...};
    bottom = Quads{loadAs<std::uint64_t>(data + stride + at[I])...};
}

// The filter of a group from its texel pairs (upper row, lower row) and weights (in both 16-bit
// lanes of each pixel), on the low bytes (r, b) and the high bytes (g, a) of the lanes apart.
inline Words filterPairs(Quads top, Quads bottom, Lanes wx, Lanes wy) {
    const Lanes t00 = lanes(__builtin_convertvector(top, Words));
    const Lanes t01 = lanes(__builtin_convertvector(top >> 32, Words));
    const Lanes t10 = lanes(__builtin_convertvector(bottom, Words));
    const Lanes t11 = lanes(__builtin_convertvector(bottom >> 32, Words));
    const Lanes vx = 256 - wx, vy = 256 - wy;
    // The horizontal sums (below 2^16), then S = 256 A + B over their high and low bytes:
    // t = (A + (B >> 8) + 128) >> 8, every term below 2^16.
    const auto half = [&](Lanes a0, Lanes a1, Lanes b0, Lanes b1) {
        const Lanes upper = a0 * vx + a1 * wx, lower = b0 * vx + b1 * wx;
        const Lanes a = (upper >> 8) * vy + (lower >> 8) * wy;
        const Lanes b = (upper & 255) * vy + (lower & 255) * wy;
        return a + (b >> 8) + 128;
    };
    const Lanes low = half(t00 & 255, t01 & 255, t10 & 255, t11 & 255) >> 8;
    const Lanes high = half(t00 >> 8, t01 >> 8, t10 >> 8, t11 >> 8) & 0xFF00;
    return words(low | high);
}

void sampleGeneralRow(const u8* data, std::size_t stride, int w, int h, std::int64_t u,
                      std::int64_t v, std::int64_t du, std::int64_t dv, int n, u8* out) {
    const std::int64_t umax = std::int64_t{w - 1} << 16, vmax = std::int64_t{h - 1} << 16;
    const Ints umaxs = Ints{} + static_cast<std::int32_t>(umax);
    const Ints vmaxs = Ints{} + static_cast<std::int32_t>(vmax);
    const Words step = Words{} + static_cast<std::uint32_t>(stride);
    Words k;
    for (int i = 0; i < kPixels; ++i) {
        k[i] = static_cast<std::uint32_t>(i);
    }
    u += 128;
    v += 128;
    const auto du32 = static_cast<std::uint32_t>(du), dv32 = static_cast<std::uint32_t>(dv);
    Words us = static_cast<std::uint32_t>(u) + du32 * k,
          vs = static_cast<std::uint32_t>(v) + dv32 * k;
    // In the interior, the weights step by du, dv modulo 2^16 in the 16-bit lanes.
    const Lanes su = lanes((du32 * k & 0xFFFF) * 0x10001),
                sv = lanes((dv32 * k & 0xFFFF) * 0x10001);
    const Lanes groupSu = lanes(Words{} + (du32 * kPixels & 0xFFFF) * 0x10001);
    const Lanes groupSv = lanes(Words{} + (dv32 * kPixels & 0xFFFF) * 0x10001);
    Lanes fu = lanes(Words{} + (static_cast<std::uint32_t>(u) & 0xFFFF) * 0x10001) + su;
    Lanes fv = lanes(Words{} + (static_cast<std::uint32_t>(v) & 0xFFFF) * 0x10001) + sv;
    const std::uint32_t groupU = du32 * kPixels, groupV = dv32 * kPixels;
    const std::int64_t spanU = du * (kPixels - 1), spanV = dv * (kPixels - 1);
    const auto inside = [](std::int64_t c, std::int64_t max) { return c >= 0 && c < max; };
    for (int i = 0; i < n; i += kPixels, out += kBytes) {
        Quads top, bottom;
        if (inside(u, umax) && inside(u + spanU, umax) && inside(v, vmax) &&
            inside(v + spanV, vmax)) {
            const Words offsets = (vs >> 16) * step + ((us >> 16) << 2);
            gatherPairs(data, stride, offsets, top, bottom, PixelIndices{});
            store(out, filterPairs(top, bottom, fu >> 8, fv >> 8));
        } else {
            Ints ur = reinterpret_cast<Ints>(us), vr = reinterpret_cast<Ints>(vs);
            ur = ur < 0 ? 0 : ur;
            ur = ur > umaxs ? umaxs : ur;
            vr = vr < 0 ? 0 : vr;
            vr = vr > vmaxs ? vmaxs : vr;
            const Ints ue = ur == umaxs, ve = vr == vmaxs;  // -1 where clamped to the last texel
            const Words x0 = reinterpret_cast<Words>((ur >> 16) + ue);
            const Words y0 = reinterpret_cast<Words>((vr >> 16) + ve);
            const Words fx = reinterpret_cast<Words>(ue ? Ints{} + 256 : (ur >> 8) & 255);
            const Words fy = reinterpret_cast<Words>(ve ? Ints{} + 256 : (vr >> 8) & 255);
            gatherPairs(data, stride, y0 * step + (x0 << 2), top, bottom, PixelIndices{});
            store(out, filterPairs(top, bottom, lanes(fx | fx << 16), lanes(fy | fy << 16)));
        }
        u += du * kPixels;
        v += dv * kPixels;
        us += groupU;
        vs += groupV;
        fu += groupSu;
        fv += groupSv;
    }
}

}  // namespace

extern const RowKernels kernels;
const RowKernels kernels{VELMORA_KERNEL_NAME, overRow,     eraseAlphaRow, eraseColorRow,
                         horizontalRow,       verticalRow, modulateRow,   sampleGeneralRow};

}  // namespace engine::rowkernels::VELMORA_KERNEL_NS
