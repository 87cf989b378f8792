#include "engine/render/Png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

namespace engine {
namespace {

// Largest side accepted when decoding; a larger header is treated as corrupt instead of
// attempting a huge allocation.
constexpr png_uint_32 kMaxSide = 32768;

// libpng reports errors by calling this and never returns from it: it jumps back to the
// setjmp in the function that made the libpng call. Warnings are dropped.
[[noreturn]] void onPngError(png_structp png, png_const_charp /*message*/) {
    png_longjmp(png, 1);
}
void onPngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// ---- decoding ----

// Everything the decoder touches between setjmp and a possible longjmp lives here, in the
// caller's frame, so that a jump back leaves no half-destroyed C++ object behind and no
// local of the jumping frame with an indeterminate value.
struct ReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;

    ReadState() = default;
    ReadState(const ReadState&) = delete;
    ReadState& operator=(const ReadState&) = delete;
    ~ReadState() {
        if (png != nullptr) {
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        }
    }
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (length > state->size - state->pos) {
        png_error(png, "truncated PNG data");
    }
    std::memcpy(out, state->data + state->pos, length);
    state->pos += length;
}

// The libpng calls of a decode. This frame holds no object with a destructor: after a
// longjmp it simply returns false, and the caller's ReadState cleans up.
bool runDecode(ReadState& s) {
    if (setjmp(png_jmpbuf(s.png))) {
        return false;
    }
    png_set_read_fn(s.png, &s, readFromMemory);
    png_set_user_limits(s.png, kMaxSide, kMaxSide);
    png_read_info(s.png, s.info);

    const int colorType = png_get_color_type(s.png, s.info);
    const int bitDepth = png_get_bit_depth(s.png, s.info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(s.png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(s.png);
    }
    if (png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0) {
        png_set_tRNS_to_alpha(s.png);
    }
    if (bitDepth == 16) {
        png_set_scale_16(s.png);  // rounds, unlike png_set_strip_16
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(s.png);
    }
    // Adds an opaque alpha channel where the file has none (a no-op when it already has one).
    png_set_add_alpha(s.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);

    s.width = png_get_image_width(s.png, s.info);
    s.height = png_get_image_height(s.png, s.info);
    const std::size_t rowBytes = png_get_rowbytes(s.png, s.info);
    if (s.width == 0 || s.height == 0 || rowBytes != static_cast<std::size_t>(s.width) * 4) {
        return false;
    }
    s.pixels.resize(rowBytes * s.height);
    s.rows.resize(s.height);
    for (png_uint_32 y = 0; y < s.height; ++y) {
        s.rows[y] = s.pixels.data() + rowBytes * y;
    }
    png_read_image(s.png, s.rows.data());
    png_read_end(s.png, nullptr);
    return true;
}

inline std::uint8_t mulDiv255(unsigned x, unsigned a) {
    const unsigned t = x * a + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// ---- encoding ----

struct WriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const Image* image = nullptr;
    std::vector<std::uint8_t> straight;  // un-premultiplied pixels
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> out;

    WriteState() = default;
    WriteState(const WriteState&) = delete;
    WriteState& operator=(const WriteState&) = delete;
    ~WriteState() {
        if (png != nullptr) {
            png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        }
    }
};

void writeToMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        state->out.insert(state->out.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        failed = true;  // no exception may cross libpng's frames; report it libpng's way
    }
    if (failed) {
        png_error(png, "out of memory");
    }
}

void flushMemory(png_structp /*png*/) {}

bool runEncode(WriteState& s) {
    if (setjmp(png_jmpbuf(s.png))) {
        return false;
    }
    png_set_write_fn(s.png, &s, writeToMemory, flushMemory);
    png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(s.image->width()),
                 static_cast<png_uint_32>(s.image->height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    png_write_image(s.png, s.rows.data());
    png_write_end(s.png, nullptr);
    return true;
}

}  // namespace

std::optional<Image> decodePng(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        return std::nullopt;
    }
    try {
        ReadState s;
        s.data = data;
        s.size = size;
        s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
        if (s.png == nullptr) {
            return std::nullopt;
        }
        s.info = png_create_info_struct(s.png);
        if (s.info == nullptr || !runDecode(s)) {
            return std::nullopt;
        }
        Image image(static_cast<int>(s.width), static_cast<int>(s.height));
        const std::uint8_t* src = s.pixels.data();
        std::uint8_t* dst = image.data();
        const std::size_t count = static_cast<std::size_t>(s.width) * s.height;
        for (std::size_t i = 0; i < count; ++i, src += 4, dst += 4) {
            const unsigned a = src[3];
            dst[0] = mulDiv255(src[0], a);
            dst[1] = mulDiv255(src[1], a);
            dst[2] = mulDiv255(src[2], a);
            dst[3] = static_cast<std::uint8_t>(a);
        }
        return image;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<Image> loadPng(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bool ok = true;
    try {
        std::uint8_t buffer[1 << 16];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        ok = std::ferror(file) == 0;
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    std::fclose(file);
    if (!ok) {
        return std::nullopt;
    }
    return decodePng(bytes.data(), bytes.size());
}

std::vector<std::uint8_t> encodePng(const Image& image) {
    if (image.empty()) {
        return {};
    }
    try {
        WriteState s;
        s.image = &image;
        const std::size_t count =
            static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height());
        s.straight.resize(count * 4);
        const std::uint8_t* src = image.data();
        std::uint8_t* dst = s.straight.data();
        for (std::size_t i = 0; i < count; ++i, src += 4, dst += 4) {
            const unsigned a = src[3];
            if (a == 0) {
                dst[0] = dst[1] = dst[2] = dst[3] = 0;
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const unsigned v = (src[c] * 255u + a / 2) / a;
                dst[c] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
            }
            dst[3] = static_cast<std::uint8_t>(a);
        }
        s.rows.resize(static_cast<std::size_t>(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            s.rows[static_cast<std::size_t>(y)] = s.straight.data() + image.stride() * y;
        }
        s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
        if (s.png == nullptr) {
            return {};
        }
        s.info = png_create_info_struct(s.png);
        if (s.info == nullptr || !runEncode(s)) {
            return {};
        }
        return std::move(s.out);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool savePng(const std::string& path, const Image& image) {
    const std::vector<std::uint8_t> bytes = encodePng(image);
    if (bytes.empty()) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

}  // namespace engine
