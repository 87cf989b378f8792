#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/render/Image.h"

// The frame's pixels into a window's 32-bit pixels, or into pixels of a rectangle's own: copied,
// or halved in both directions.
namespace windowpixels {

// How the window's pixels order their bytes against the frame's R, G, B, A.
enum class Order { Same, RedBlueSwapped };

// Copies `rect` of `frame` to the same place in `to` (rows `pitch` bytes apart).
void copyRect(const engine::Image& frame, const engine::PixelRect& rect, std::uint8_t* to,
              std::size_t pitch, Order order);

// Writes the window pixels of `rect` (window coordinates), each the mean of the frame's 2 x 2
// pixels it covers, rounded to nearest (halves up), into `to` (rows `pitch` bytes apart). The
// frame is at least twice the rectangle's far corner in each direction.
void halveRect(const engine::Image& frame, const engine::PixelRect& rect, std::uint8_t* to,
               std::size_t pitch, Order order);

// The same into pixels of the rectangle's own: `at` holds its first (top-left) pixel.
void copyRectTo(const engine::Image& frame, const engine::PixelRect& rect, std::uint8_t* at,
                std::size_t pitch, Order order);
void halveRectTo(const engine::Image& frame, const engine::PixelRect& rect, std::uint8_t* at,
                 std::size_t pitch, Order order);

// The window rectangle whose pixels the frame's `rect` reaches when halved.
engine::PixelRect halvedRect(const engine::PixelRect& rect);

}  // namespace windowpixels
