#pragma once

// Pictures the rasteriser tests draw.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/render/Image.h"

namespace testsupport {

// A brush: premultiplied white, alpha 255 within radius 5 of the centre, 0 beyond 7, linear
// in between.
inline engine::Image radialBrush(int size) {
    engine::Image brush(size, size);
    const double c = size / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double r = std::hypot(x + 0.5 - c, y + 0.5 - c);
            const auto a =
                static_cast<std::uint8_t>(std::lround(std::clamp((7 - r) / 2, 0.0, 1.0) * 255));
            brush.set(x, y, {a, a, a, a});
        }
    }
    return brush;
}

}  // namespace testsupport
