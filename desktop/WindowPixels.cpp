/*
 * Turns rectangles of the frame into 32-bit window pixels, one for one or as means of 2 x 2
 * blocks, exchanging red and blue where the window stores them the other way round. copyRect() and
 * halveRect() locate the rectangle inside a whole-window buffer and hand over to copyRectTo() and
 * halveRectTo(), which write from a given address. Those two choose between baseline loops and the
 * same loops built for AVX2, both made from the inlined swapRow() and halveRow(). A copy without a
 * swap needs neither and is a memcpy for each row.
 */
#include "desktop/WindowPixels.h"

#include <cstring>
#include <string_view>

#include "engine/render/simd/RowKernels.h"

namespace windowpixels {

namespace {

using Bytes32 = std::uint8_t __attribute__((vector_size(32)));
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Shorts32 = std::uint16_t __attribute__((vector_size(64)));
using Shorts16 = std::uint16_t __attribute__((vector_size(32)));

// n pixels, eight at a time with one byte shuffle each.
[[gnu::always_inline]] inline void swapRow(const std::uint8_t* from, std::uint8_t* to, int n) {
    // With n = 11 the vector loop takes pixels 0 to 7 and the scalar loop 8 to 10, so nothing past
    // the n pixels is read or written.
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        Bytes32 v;
        // memcpy makes the load valid at any address; a rectangle may start at any pixel of a row.
        std::memcpy(&v, from + 4 * i, sizeof v);
        // In each group of four, bytes 0 and 2 change places while green and alpha stay.
        v = __builtin_shufflevector(v, v, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 18,
                                    17, 16, 19, 22, 21, 20, 23, 26, 25, 24, 27, 30, 29, 28, 31);
        std::memcpy(to + 4 * i, &v, sizeof v);
    }
    for (; i < n; ++i) {
        const std::uint8_t* p = from + 4 * i;
        std::uint8_t* q = to + 4 * i;
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        q[3] = p[3];
    }
}

// Window pixels [x0, x1) of one row from the frame's rows `top` and `bottom`, into `to` from its
// first.
[[gnu::always_inline]] inline void halveRow(const std::uint8_t* top, const std::uint8_t* bottom,
                                            std::uint8_t* to, int x0, int x1, bool swap) {
    // x counts window pixels from the window's left edge. The source offset is 8 * x because each
    // covers two frame pixels of 4 bytes, while the output offset counts from x0.
    int x = x0;
    for (; x + 4 <= x1; x += 4) {
        Bytes32 a;
        Bytes32 b;
        std::memcpy(&a, top + 8 * x, sizeof a);
        std::memcpy(&b, bottom + 8 * x, sizeof b);
        // Widened to 16 bits before adding, as four channel values and the rounding term reach 4 *
        // 255 + 2 = 1022. This first sum joins the two rows; the even and odd halves below then
        // join neighbouring columns.
        const Shorts32 sum =
            __builtin_convertvector(a, Shorts32) + __builtin_convertvector(b, Shorts32);
        // Each channel of the even pixels and of the odd ones.
        const Shorts16 even = __builtin_shufflevector(sum, sum, 0, 1, 2, 3, 8, 9, 10, 11, 16, 17,
                                                      18, 19, 24, 25, 26, 27);
        const Shorts16 odd = __builtin_shufflevector(sum, sum, 4, 5, 6, 7, 12, 13, 14, 15, 20, 21,
                                                     22, 23, 28, 29, 30, 31);
        // Values 1, 2, 3 and 4 sum to 10, and (10 + 2) >> 2 gives 3. The scalar loop rounds the
        // same way, so a pixel's value does not depend on where its rectangle starts or ends.
        Bytes16 mean = __builtin_convertvector((even + odd + 2) >> 2, Bytes16);
        if (swap) {
            mean = __builtin_shufflevector(mean, mean, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13,
                                           12, 15);
        }
        std::memcpy(to + 4 * (x - x0), &mean, sizeof mean);
    }
    for (; x < x1; ++x) {
        const std::uint8_t* p = top + 8 * x;
        const std::uint8_t* q = bottom + 8 * x;
        std::uint8_t* out = to + 4 * (x - x0);
        for (int c = 0; c < 4; ++c) {
            // With swap, channel 0 goes to byte 2 and channel 2 to byte 0; green maps to itself
            // and alpha is left out of the exchange.
            out[swap && c != 3 ? 2 - c : c] =
                static_cast<std::uint8_t>((p[c] + p[4 + c] + q[c] + q[4 + c] + 2) >> 2);
        }
    }
}

// `at`: where the rectangle's first pixel goes.
void swapRect(const engine::Image& frame, const engine::PixelRect& r, std::uint8_t* at,
              std::size_t pitch) {
    for (int y = r.y0; y < r.y1; ++y, at += pitch) {
        swapRow(frame.row(y) + 4 * static_cast<std::size_t>(r.x0), at, r.x1 - r.x0);
    }
}

void halveRows(const engine::Image& frame, const engine::PixelRect& r, std::uint8_t* at,
               std::size_t pitch, bool swap) {
    for (int y = r.y0; y < r.y1; ++y, at += pitch) {
        halveRow(frame.row(2 * y), frame.row(2 * y + 1), at, r.x0, r.x1, swap);
    }
}

#if defined(__x86_64__)
// The same loops where the processor has 32-byte shuffles (the baseline has no byte shuffle).
[[gnu::target("avx2")]] void swapRectAvx2(const engine::Image& frame, const engine::PixelRect& r,
                                          std::uint8_t* at, std::size_t pitch) {
    // swapRow() is forced inline, so its vector code is compiled here for this function's AVX2
    // target. Call this only when kAvx2 is true: another processor would stop on an illegal
    // instruction.
    for (int y = r.y0; y < r.y1; ++y, at += pitch) {
        swapRow(frame.row(y) + 4 * static_cast<std::size_t>(r.x0), at, r.x1 - r.x0);
    }
}

[[gnu::target("avx2")]] void halveRowsAvx2(const engine::Image& frame, const engine::PixelRect& r,
                                           std::uint8_t* at, std::size_t pitch, bool swap) {
    for (int y = r.y0; y < r.y1; ++y, at += pitch) {
        halveRow(frame.row(2 * y), frame.row(2 * y + 1), at, r.x0, r.x1, swap);
    }
}

// The rasteriser's detection: whether the processor runs its 32-byte set.
const bool kAvx2 = [] {
    // Runs during static initialisation. Until then kAvx2 reads as false, which merely selects the
    // baseline loops.
    for (const engine::RowKernels* set : engine::availableRowKernels()) {
        if (std::string_view(set->id) == "avx2") {
            return true;
        }
    }
    return false;
}();
#endif

}  // namespace

void copyRectTo(const engine::Image& frame, const engine::PixelRect& rect, std::uint8_t* at,
                std::size_t pitch, Order order) {
    if (rect.empty()) {
        return;
    }
    if (order == Order::Same) {
        for (int y = rect.y0; y < rect.y1; ++y, at += pitch) {
            std::memcpy(at, frame.row(y) + 4 * static_cast<std::size_t>(rect.x0),
                        4 * static_cast<std::size_t>(rect.x1 - rect.x0));
        }
        return;
    }
#if defined(__x86_64__)
    // The choice affects speed alone; both paths write the same bytes.
    if (kAvx2) {
        swapRectAvx2(frame, rect, at, pitch);
        return;
    }
#endif
    swapRect(frame, rect, at, pitch);
}

void halveRectTo(const engine::Image& frame, const engine::PixelRect& rect, std::uint8_t* at,
                 std::size_t pitch, Order order) {
    if (rect.empty()) {
        return;
    }
    // Unlike the plain copy, both orders go through the same loops here, since the averaging is
    // needed either way.
    const bool swap = order == Order::RedBlueSwapped;
#if defined(__x86_64__)
    if (kAvx2) {
        halveRowsAvx2(frame, rect, at, pitch, swap);
        return;
    }
#endif
    halveRows(frame, rect, at, pitch, swap);
}

namespace {

// With a pitch of 400 bytes, a rectangle starting at x 3, y 2 begins 2 * 400 + 4 * 3 = 812 bytes
// into the buffer.
std::uint8_t* firstOf(const engine::PixelRect& rect, std::uint8_t* to, std::size_t pitch) {
    return to + static_cast<std::size_t>(rect.y0) * pitch + 4 * static_cast<std::size_t>(rect.x0);
}

}  // namespace

void copyRect(const engine::Image& frame, const engine::PixelRect& rect, std::uint8_t* to,
              std::size_t pitch, Order order) {
    // Tested before firstOf(), so no address is formed from an empty rectangle's corner.
    if (!rect.empty()) {
        copyRectTo(frame, rect, firstOf(rect, to, pitch), pitch, order);
    }
}

void halveRect(const engine::Image& frame, const engine::PixelRect& rect, std::uint8_t* to,
               std::size_t pitch, Order order) {
    if (!rect.empty()) {
        halveRectTo(frame, rect, firstOf(rect, to, pitch), pitch, order);
    }
}

engine::PixelRect halvedRect(const engine::PixelRect& rect) {
    if (rect.empty()) {
        return {};
    }
    // Rounds outwards, so a block touched only in part is still redrawn: frame columns 3 to 5 (x0
    // 3, x1 6) give x0 1 and x1 3, window columns 1 and 2. This relies on coordinates that are not
    // negative, as integer division rounds towards zero.
    return {rect.x0 / 2, rect.y0 / 2, (rect.x1 + 1) / 2, (rect.y1 + 1) / 2};
}

}  // namespace windowpixels
