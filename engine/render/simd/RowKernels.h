#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// The rasteriser's row loops, built once per instruction set: the same integer arithmetic in
// vectors as wide as the set has, so every set gives identical pixels. Rows are RGBA8.
struct RowKernels {
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using RowFn = void (*)(u8* dst, const u8* src, int n);
    const char* name;  // the instruction set, as the compilers name its level
    const char* id;    // the name VELMORA_KERNELS takes

    // The dedicated blends of n pixels.
    RowFn over;        // ONE / ONE_MINUS_SRC_ALPHA
    RowFn eraseAlpha;  // ZERO / ONE_MINUS_SRC_ALPHA
    RowFn eraseColor;  // ZERO / ONE_MINUS_SRC_COLOR
    RowFn add;         // ONE / ONE

    // The separable filter, `bytes` (a multiple of 64) of output. The horizontal pass reads
    // each pixel's texel pair at `offsets` in `row` (of `rowBytes`, not read past) and weighs it
    // by `weights` (fx per channel, 0 to 256): H = t0 (256 - fx) + t1 fx, 16 bits a channel, one
    // entry a channel in the pixels' order, stored as H - 32640 modulo 2^16 (so that the
    // vertical pass's sums are those of signed 16-bit lanes with its rounding in them). The
    // offsets of every 16 pixels from a multiple of 16 run one way (rising or falling). A set
    // with a column plan (`planBytes` not 0) reads it from `plan`, made by `planColumns` from the
    // same offsets, weights and row length; others ignore `plan`.
    void (*horizontal)(const u8* row, std::size_t rowBytes, const int* offsets, const u16* weights,
                       const u8* plan, u16* out, std::size_t bytes);
    std::size_t (*planBytes)(std::size_t bytes);
    void (*planColumns)(const int* offsets, const u16* weights, std::size_t rowBytes,
                        std::size_t bytes, u8* plan);
    // The vertical pass over two such rows with weight fy (0 reads h0 alone):
    // t = (H0 (256 - fy) + H1 fy + 2^15) >> 16.
    void (*vertical)(const u16* h0, const u16* h1, unsigned fy, u8* out, std::size_t bytes);
    // src = (t M + 2^15) >> 16 per channel, M = m[channel]; `bytes` a multiple of 64.
    void (*modulate)(u8* out, const u8* t, const u16* m, std::size_t bytes);

    // The fused paths: source values modulated (unless `m` is null) and combined with the
    // destination in one pass, with the same integers as `modulate` and the blends above.
    // `copy` takes the source as it stands (ONE / ZERO, or OVER with an opaque source).
    enum Composite : int {
        copy,
        blendOver,
        blendEraseAlpha,
        blendEraseColor,
        blendAdd,
        composites
    };
    // n pixels of `src` into `dst`; neither is read or written past n.
    using CompositeFn = void (*)(u8* dst, const u8* src, const u16* m, int n);
    CompositeFn composite[composites];
    // The vertical pass over two rows of `horizontal` (as `vertical`) of n pixels straight into
    // `dst`, which is not read or written past n.
    using VerticalCompositeFn = void (*)(const u16* h0, const u16* h1, unsigned fy, const u16* m,
                                         u8* dst, int n);
    VerticalCompositeFn verticalComposite[composites];

    // Columns first, where the set has it (else null): the vertical step over the source
    // columns [first, first + count) of rows r0, r1 (of `rowBytes`, not read past) with weight
    // fy, V = t0 (256 - fy) + t1 fy, into `pairs` (8 entries a column, in an order of the set's
    // own, at pairs + 8 c); then n pixels into `dst` as `verticalComposite`, pixel k reading the
    // entry of column offsets[k] / 4 weighed by `weights` (256 - fx, fx: 2 entries a pixel),
    // read in whole groups as the vertical pass does. `pairs` is 16-byte aligned.
    void (*columnPairs)(const u8* r0, const u8* r1, std::size_t rowBytes, unsigned fy, int first,
                        int count, u16* pairs);
    using PairsCompositeFn = void (*)(const u16* pairs, const int* offsets, const u16* weights,
                                      const u16* m, u8* dst, int n);
    PairsCompositeFn pairsComposite[composites];

    // The general bilinear sampler: the filtered texels of n pixels from the 16.16 coordinates
    // U = u + du i, V = v + dv i of a picture w x h (2 to 32768 each, stride * h < 2^32),
    // clamped to its edges; U + 128 and V + 128 must fit in int32 for the n pixels. The output
    // is written up to n rounded up to 16 pixels.
    void (*sampleGeneral)(const u8* data, std::size_t stride, int w, int h, std::int64_t u,
                          std::int64_t v, std::int64_t du, std::int64_t dv, int n, u8* out);
};

// The sets this processor runs, narrowest first.
std::span<const RowKernels* const> availableRowKernels();
// The ids of every set this build has, whether the processor runs them or not.
std::span<const char* const> knownRowKernels();
// The set of that id, or null with `error` saying why: an id this build does not know, or a set
// this processor lacks.
const RowKernels* rowKernelsNamed(std::string_view id, std::string* error);
// The set in use: the one the environment variable VELMORA_KERNELS names, else the widest
// available, unless chosen. Throws std::runtime_error the first time if VELMORA_KERNELS names
// no set this processor runs.
const RowKernels& rowKernels();
// Chooses the set (tests and benchmarks hold every set to the same pixels).
void useRowKernels(const RowKernels& kernels);

}  // namespace engine
