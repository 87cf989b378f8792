#pragma once

#include <cstddef>
#include <cstdint>

// A plain premultiplied OVER of `n` RGBA8 pixels (dst = src + dst (255 - srcA) / 255, rounded),
// written for the compiler to vectorise: the floor for any rasteriser's blend. The same source is
// built for x86-64-v2 and for the machine that builds it.
void floorOverBaseline(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);
void floorOverNative(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);
