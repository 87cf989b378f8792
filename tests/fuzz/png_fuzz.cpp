// libFuzzer target: the PNG decoder on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <zlib.h>

#include "engine/render/Png.h"

namespace {
// The input with every chunk's CRC made right, so that mutations reach past the checksums.
std::vector<std::uint8_t> withCrcs(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out(data, data + size);
    std::size_t at = 8;
    while (at + 12 <= out.size()) {
        const std::size_t length = (std::size_t{out[at]} << 24) | (std::size_t{out[at + 1]} << 16) |
                                   (std::size_t{out[at + 2]} << 8) | out[at + 3];
        if (length > out.size() - at - 12) {
            break;
        }
        const uLong crc = crc32(0, out.data() + at + 4, static_cast<uInt>(length + 4));
        std::uint8_t* c = out.data() + at + 8 + length;
        c[0] = static_cast<std::uint8_t>(crc >> 24);
        c[1] = static_cast<std::uint8_t>(crc >> 16);
        c[2] = static_cast<std::uint8_t>(crc >> 8);
        c[3] = static_cast<std::uint8_t>(crc);
        at += 12 + length;
    }
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> input = withCrcs(data, size);
    const auto image = engine::decodePng(input.data(), input.size());
    if (!image) {
        return 0;
    }
    // Never beyond the largest side, and a decoded picture survives a save and a load.
    if (image->width() > 2048 || image->height() > 2048 || image->empty()) {
        std::abort();
    }
    if (static_cast<long>(image->width()) * image->height() <= 128 * 128) {
        const auto bytes = engine::encodePng(*image);
        const auto again = engine::decodePng(bytes.data(), bytes.size());
        if (!again || !(*again == *image)) {
            std::abort();
        }
    }
    return 0;
}
