#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/Image.h"

namespace engine {

// PNG files through libpng. In memory every picture is premultiplied RGBA8 (see Image); a PNG
// file holds straight (non-premultiplied) alpha.

// The largest side of a picture that is decoded: twice the largest picture the game shows
// (the 1024 x 1024 backgrounds), so at most 16 MiB once decoded. A larger header is refused
// before anything is allocated for it.
constexpr int kLargestPictureSide = 2048;

// Decodes a PNG of any colour type and bit depth (palette, grey, grey + alpha, RGB, RGBA,
// 16 bits, tRNS, interlaced) to RGBA8, premultiplied on load: rgb = round(rgb * a / 255).
// No gamma correction is applied. A corrupt or truncated stream, or a picture with a side
// beyond `maxSide`, gives std::nullopt; nothing throws and nothing leaks. Metadata chunks are
// skipped unread, so decoding needs the picture itself and a few rows more.
std::optional<Image> decodePng(const std::uint8_t* data, std::size_t size,
                               int maxSide = kLargestPictureSide);

// Reads and decodes a PNG file as it goes (the file is never held whole); a missing or
// unreadable file gives std::nullopt.
std::optional<Image> loadPng(const std::string& path, int maxSide = kLargestPictureSide);

// Encodes an image as an 8-bit RGBA PNG, un-premultiplying each pixel first:
// rgb = round(rgb * 255 / a), clamped to 255, and 0 where a = 0. The output depends on the
// pixels only (no time stamp or other varying chunk), so equal images give equal bytes.
// An empty image (or a failure inside libpng) gives an empty vector.
std::vector<std::uint8_t> encodePng(const Image& image);

// Encodes as encodePng and writes the file; false when the image is empty or the file cannot
// be written.
bool savePng(const std::string& path, const Image& image);

}  // namespace engine
