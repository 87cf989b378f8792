/*
 * Blends premultiplied pixels over dst in place, alpha by the same formula as colour.
 */
#include "bench/floor/FloorOver.h"

void VELMORA_FLOOR_OVER(std::uint8_t* __restrict dst, const std::uint8_t* __restrict src,
                        std::size_t n) {
    for (std::size_t i = 0; i < 4 * n; i += 4) {
        const unsigned k = 255u - src[i + 3];
        for (std::size_t c = 0; c < 4; ++c) {
            // Divides by 255 with rounding: 200 * 128 + 128 = 25728 gives 100.
            const unsigned t = dst[i + c] * k + 128;
            dst[i + c] = static_cast<std::uint8_t>(src[i + c] + ((t + (t >> 8)) >> 8));
        }
    }
}
