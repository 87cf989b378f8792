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

// Decodes a PNG of any colour type and bit depth (palette, grey, grey + alpha, RGB, RGBA,
// 16 bits, tRNS, interlaced) to RGBA8, premultiplied on load: rgb = round(rgb * a / 255).
// No gamma correction is applied. A corrupt or truncated stream gives std::nullopt; nothing
// throws and nothing leaks.
std::optional<Image> decodePng(const std::uint8_t* data, std::size_t size);

// Reads and decodes a PNG file; a missing or unreadable file gives std::nullopt.
std::optional<Image> loadPng(const std::string& path);

// Encodes an image as an 8-bit RGBA PNG, un-premultiplying each pixel first:
// rgb = round(rgb * 255 / a), clamped to 255, and 0 where a = 0. The output depends on the
// pixels only (no time stamp or other varying chunk), so equal images give equal bytes.
// An empty image (or a failure inside libpng) gives an empty vector.
std::vector<std::uint8_t> encodePng(const Image& image);

// Encodes as encodePng and writes the file; false when the image is empty or the file cannot
// be written.
bool savePng(const std::string& path, const Image& image);

}  // namespace engine
