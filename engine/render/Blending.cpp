/*
 * Picks, for a pair of blend factors, the function that blends a row of RGBA8 pixels. blendGeneric
 * defines the result for a pair, and its 100 instantiations fill a table indexed by that pair.
 * fastBlendFor prefers a copy or a row kernel and falls back to the table, while compositeFor
 * makes the matching choice among the fused kernels. The two must agree, since Canvas uses either
 * for the same draw.
 */
#include "engine/render/Blending.h"

#include "engine/render/simd/RowKernels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace engine::raster {
namespace {

// Rounded x / 255 without a division, for x up to 255 * 255: 50900 gives 51028, then (51028 + 199)
// >> 8 = 200.
inline u32 div255(u32 x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Factors run from 0 to 255, with 255 standing for one. Colour factors use the channel's own
// value, which in the alpha channel is alpha itself.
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
            // The sum can reach twice 255 * 255, so it is capped first: ONE / ONE with 200 and 100
            // gives 76500, capped to 65025, which becomes 255.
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

}  // namespace

bool zeroLeavesDestination(BlendFunc f) {
    using F = BlendFactor;
    // With a source of 0 these three factors all come to 255, which keeps d unchanged.
    return f.dst == F::One || f.dst == F::OneMinusSrcAlpha || f.dst == F::OneMinusSrcColor;
}

BlendRowFn genericBlendFor(BlendFunc f) {
    return kGenericBlends[static_cast<std::size_t>(f.src) * 10 + static_cast<std::size_t>(f.dst)];
}

bool replacesWhenOpaque(BlendFunc f) {
    return f == BlendFunc::alphaPremultiplied() || f == BlendFunc::disable();
}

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
    if (f.src == F::One && f.dst == F::One) {
        return RowKernels::blendAdd;
    }
    return -1;
}

BlendRowFn fastBlendFor(BlendFunc f, bool opaque) {
    using F = BlendFactor;
    const RowKernels& k = rowKernels();
    // Tested before the OVER pair, which would otherwise take opaque rows through the slower
    // blend.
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
    if (f.src == F::One && f.dst == F::One) {
        return k.add;
    }
    if (f.src == F::One && f.dst == F::Zero) {
        return blendCopy;
    }
    return genericBlendFor(f);
}

}  // namespace engine::raster
