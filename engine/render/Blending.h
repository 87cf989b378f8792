#pragma once

#include "engine/core/Color.h"

#include <cstdint>

// How the rasteriser's rows meet the target: the blend of a row of source values (already
// modulated) with the destination, as OpenGL blends normalised 8-bit values.
namespace engine::raster {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i64 = std::int64_t;

// dst[0, n) blended with src[0, n), both RGBA8.
using BlendRowFn = void (*)(u8* dst, const u8* src, int n);

// Whether a source pixel of 0 leaves the destination as it is: the source term is 0 whatever its
// factor, so it is the destination factor's value for a source of 0 that decides.
bool zeroLeavesDestination(BlendFunc f);
// The reference blend of the factor pair: any pair, no shortcut.
BlendRowFn genericBlendFor(BlendFunc f);
// Whether a source that is wholly opaque comes out as it is under the blend: OVER of an opaque
// source is a copy.
bool replacesWhenOpaque(BlendFunc f);
// The fused composite of the row kernels that does the blend (`opaque`: every source value
// has alpha 255), or -1.
int compositeFor(BlendFunc f, bool opaque);
// The fastest row blend giving the reference's pixels.
BlendRowFn fastBlendFor(BlendFunc f, bool opaque);

}  // namespace engine::raster
