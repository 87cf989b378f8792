#include "engine/render/Sampling.h"

#include "engine/render/Vectors16.h"
#include "engine/render/simd/RowKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace engine::raster {
namespace {

// ---------------------------------------------------------------------------------------------
// 16-byte vectors: four pixels.

using namespace v16;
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

// src = (t M + 2^15) >> 16: the high half of t M plus the top bit of its low half.
inline void modulateBlock(u8* __restrict out, const u8* __restrict t, const u16* __restrict m) {
    for (int j = 0; j < kBlockBytes; ++j) {
        const u32 p = static_cast<u32>(t[j]) * m[j];
        out[j] = static_cast<u8>(static_cast<u16>(p >> 16) + (static_cast<u16>(p) >> 15));
    }
}

// A 16-bit weight repeated for the four channels of a pixel.
inline void storeWeight4(u16* p, u32 w) {
    const u64 v = static_cast<u64>(w) * 0x0001000100010001ull;
    std::memcpy(p, &v, 8);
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

// The general sampler where the row kernels' does not go (a picture 1 texel wide or high, or
// beyond their limits) and the reference: coordinates clamped per pixel, the four taps and the
// weights gathered into a block.
struct TapBlock {
    u32 t00[kBlock], t01[kBlock], t10[kBlock], t11[kBlock];
    u16 wx[kBlockBytes], wy[kBlockBytes];  // per channel
};

void gatherTaps(const Texels& t, i64 u, i64 v, i64 du, i64 dv, int count, TapBlock& b) {
    // Locals: the stores below must not make the compiler reload these.
    const u8* const data = t.data;
    const std::size_t stride = t.stride;
    const i64 umax = t.umax, vmax = t.vmax;
    const int w = t.w, h = t.h;
    for (int k = 0; k < count; ++k, u += du, v += dv) {
        const i64 ur = std::clamp<i64>(u + kWeightRound, 0, umax);
        const i64 vr = std::clamp<i64>(v + kWeightRound, 0, vmax);
        const int x0 = static_cast<int>(ur >> kFracBits);
        const int y0 = static_cast<int>(vr >> kFracBits);
        const u32 fx = static_cast<u32>(ur >> 8) & 255;
        const u32 fy = static_cast<u32>(vr >> 8) & 255;
        const int x1 = x0 + (x0 < w - 1 ? 1 : 0);
        const u8* r0 = data + stride * static_cast<std::size_t>(y0);
        const u8* r1 = data + stride * static_cast<std::size_t>(y0 + (y0 < h - 1 ? 1 : 0));
        b.t00[k] = load32(r0 + 4 * x0);
        b.t01[k] = load32(r0 + 4 * x1);
        b.t10[k] = load32(r1 + 4 * x0);
        b.t11[k] = load32(r1 + 4 * x1);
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

}  // namespace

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

void sampleGeneral(const Texels& t, i64 u, i64 v, i64 du, i64 dv, int n, u8* out, bool reference) {
    if (!reference && vectorSamplerTakes(t, u, v, du, dv, n)) {
        rowKernels().sampleGeneral(t.data, t.stride, t.w, t.h, u, v, du, dv, n, out);
        return;
    }
    static thread_local TapBlock b{};  // past a block's pixel count it holds stale, valid bytes
    for (int base = 0; base < n; base += kBlock, out += kBlockBytes) {
        const int count = std::min(kBlock, n - base);
        gatherTaps(t, u, v, du, dv, count, b);
        filterTaps(b, out);
        u += du * count;
        v += dv * count;
    }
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

void Separable::setColumns(const Texels& t, i64 u, i64 du, int n) {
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
    kernels_ = &rowKernels();
    rowBytes_ = single_ ? 8 : 4 * static_cast<std::size_t>(t.w);
    // Columns first where the set has it and the row reads at most two columns a pixel.
    const int spanned = std::abs(offsets_[static_cast<std::size_t>(n - 1)] - offsets_[0]) / 4 + 1;
    columnsFirst_ = kernels_->columnPairs != nullptr && !single_ && spanned <= 2 * n;
    plan_.resize(columnsFirst_ ? 0 : kernels_->planBytes(bytes));
    if (!plan_.empty()) {
        kernels_->planColumns(offsets_.data(), w, rowBytes_, bytes, plan_.data());
    }
    if (columnsFirst_) {
        u16* pw = sized(pairWeights_, bytes / 2);
        for (std::size_t k = 0; k < bytes / 4; ++k) {
            pw[2 * k] = static_cast<u16>(256 - w[4 * k]);
            pw[2 * k + 1] = w[4 * k];
        }
        sized(pairs_, 8 * static_cast<std::size_t>(t.w));
    }
    // Where the pairs rise, the first pixel whose pair starts at or right of each column.
    rising_ = !single_ && offsets_[static_cast<std::size_t>(n - 1)] >= offsets_[0];
    if (rising_) {
        firstFrom_.assign(static_cast<std::size_t>(t.w) + 1, n);
        for (int k = n - 1; k >= 0; --k) {
            firstFrom_[static_cast<std::size_t>(offsets_[static_cast<std::size_t>(k)] / 4)] = k;
        }
        for (int c = t.w - 1; c >= 0; --c) {
            const auto i = static_cast<std::size_t>(c);
            firstFrom_[i] = std::min(firstFrom_[i], firstFrom_[i + 1]);
        }
    }
}

void Separable::columnsOf(const Texels& t, int y0, int y1, u32 fy, int a, int b) {
    const int first = offsets_[static_cast<std::size_t>(a)] / 4;
    const int last = offsets_[static_cast<std::size_t>(b - 1)] / 4;
    const u8* r0 = t.row(y0);
    kernels_->columnPairs(r0, fy == 0 ? r0 : t.row(y1), rowBytes_, fy, std::min(first, last),
                          std::abs(last - first) + 1, pairs_.data());
}

void Separable::sampleRow(const Texels& t, int y0, int y1, u32 fy, u8* out) {
    if (columnsFirst_) {
        columnsOf(t, y0, y1, fy, 0, n_);
        kernels_->pairsComposite[RowKernels::copy](pairs_.data(), offsets_.data(),
                                                   pairWeights_.data(), nullptr, out, n_);
        return;
    }
    const u16* h0 = filtered(t, y0, -1);
    const u16* h1 = fy == 0 ? h0 : filtered(t, y1, y0);
    kernels_->vertical(h0, h1, fy, out, blockBytesFor(n_));
}

void Separable::compositeRow(const Texels& t, int y0, int y1, u32 fy, const u16* m, int op,
                             u8* dst) {
    if (columnsFirst_) {
        columnsOf(t, y0, y1, fy, 0, n_);
        kernels_->pairsComposite[op](pairs_.data(), offsets_.data(), pairWeights_.data(), m, dst,
                                     n_);
        return;
    }
    const u16* h0 = filtered(t, y0, -1);
    const u16* h1 = fy == 0 ? h0 : filtered(t, y1, y0);
    kernels_->verticalComposite[op](h0, h1, fy, m, dst, n_);
}

void Separable::compositeRow(const Texels& t, int y0, int y1, u32 fy, const u16* m, int op,
                             const Shortcuts& cut, u8* dst) {
    if (!rising_ || n_ <= 0) {
        compositeRow(t, y0, y1, fy, m, op, dst);
        return;
    }
    // The pixels [first, last) whose pair starts in the columns [lo, hi].
    const int columns = static_cast<int>(firstFrom_.size()) - 1;
    const auto pixelsAt = [&](int lo, int hi) {
        const auto at = [&](int c) {
            return firstFrom_[static_cast<std::size_t>(std::clamp(c, 0, columns))];
        };
        return std::pair{at(lo), hi < lo ? at(lo) : at(hi + 1)};
    };
    if (cut.seenBegin >= cut.seenEnd) {
        return;
    }
    // A pair (x, x + 1) meets the seen texels where x is in [seenBegin - 1, seenEnd - 1]. H has
    // an entry a channel in the pixels' order, so a piece starts at any pixel.
    const std::pair<int, int> seen = pixelsAt(cut.seenBegin - 1, cut.seenEnd - 1);
    const int from = seen.first, to = std::min(n_, seen.second);
    int p = from, q = from;
    if (cut.innerEnd - cut.innerBegin >= 2) {
        const auto [innerFirst, innerLast] = pixelsAt(cut.innerBegin, cut.innerEnd - 2);
        p = std::max(from, innerFirst);
        q = std::min(to, innerLast);
        if (p >= q) {
            p = q = from;
        }
    }
    const u16* h0 = nullptr;
    const u16* h1 = nullptr;
    const RowKernels& k = *kernels_;
    // 4 entries of H a pixel.
    const auto piece = [&](int with, int a, int b) {
        if (a >= b) {
            return;
        }
        if (with == Shortcuts::kClear) {
            std::memset(dst + 4 * a, 0, 4 * static_cast<std::size_t>(b - a));
            return;
        }
        if (columnsFirst_) {
            if (p < q && cut.innerOp == Shortcuts::kClear) {
                // The cleared inside needs no columns: each outer piece's own.
                columnsOf(t, y0, y1, fy, a, b);
            } else if (h0 == nullptr) {
                columnsOf(t, y0, y1, fy, from, to);
                h0 = pairs_.data();
            }
            k.pairsComposite[with](pairs_.data(), offsets_.data() + a, pairWeights_.data() + 2 * a,
                                   m, dst + 4 * a, b - a);
            return;
        }
        if (h0 == nullptr) {
            h0 = filtered(t, y0, -1);
            h1 = fy == 0 ? h0 : filtered(t, y1, y0);
        }
        k.verticalComposite[with](h0 + 4 * a, h1 + 4 * a, fy, m, dst + 4 * a, b - a);
    };
    piece(op, from, p);
    piece(cut.innerOp, p, q);
    piece(op, q, to);
}

const u16* Separable::filtered(const Texels& t, int y, int keep) {
    for (int s = 0; s < 2; ++s) {
        if (cached_[s] == y) {
            return rows_[s].data();
        }
    }
    const int slot = cached_[0] == keep ? 1 : 0;
    cached_[slot] = y;
    const std::size_t bytes = blockBytesFor(n_);
    // A block more than the row: a piece from any pixel reads whole groups.
    u16* h = sized(rows_[slot], bytes + kBlockBytes);
    const u8* src = t.row(y);
    u8 twice[8];
    if (single_) {
        // One texel across, read as the pair (t, t): H = 256 t everywhere.
        std::memcpy(twice, src, 4);
        std::memcpy(twice + 4, src, 4);
        src = twice;
    }
    kernels_->horizontal(src, rowBytes_, offsets_.data(), weights_.data(), plan_.data(), h, bytes);
    return rows_[slot].data();
}

}  // namespace engine::raster
