#include "engine/render/Png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

namespace engine {
namespace {

// Ancillary chunks that decoding never needs: they are skipped unread, so a huge or numerous
// metadata chunk costs no memory. tRNS (transparency) is kept.
constexpr png_byte kSkippedChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0"
    "pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
constexpr int kSkippedChunkCount = 17;
// Limits on what libpng itself allocates for chunks it keeps.
constexpr png_uint_32 kChunkCacheMax = 64;
constexpr png_alloc_size_t kChunkMallocMax = 4u << 20;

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
    // The source: a buffer, or a file read as libpng asks.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    std::FILE* file = nullptr;
    int signatureRead = 0;  // signature bytes already taken from the file
    png_uint_32 maxSide = 0;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    // Decoded straight into the picture, premultiplied in place afterwards.
    Image image;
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

void readFromFile(png_structp png, png_bytep out, png_size_t length) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (std::fread(out, 1, length, state->file) != length) {
        png_error(png, "truncated PNG file");
    }
}

// Whether the picture of a header may be decoded: within the largest side, and with a row of
// exactly four bytes a pixel once transformed. Checked before anything is allocated for it.
bool acceptableSize(const ReadState& s, std::size_t rowBytes) {
    return s.width > 0 && s.height > 0 && s.width <= s.maxSide && s.height <= s.maxSide &&
           rowBytes == static_cast<std::size_t>(s.width) * 4;
}

// The libpng calls of a decode. This frame holds no object with a destructor: after a
// longjmp it simply returns false, and the caller's ReadState cleans up.
bool runDecode(ReadState& s) {
    if (setjmp(png_jmpbuf(s.png))) {
        return false;
    }
    if (s.file != nullptr) {
        png_set_read_fn(s.png, &s, readFromFile);
        png_set_sig_bytes(s.png, s.signatureRead);
    } else {
        png_set_read_fn(s.png, &s, readFromMemory);
    }
    // A header beyond these limits is an error inside png_read_info, before any row buffer.
    png_set_user_limits(s.png, s.maxSide, s.maxSide);
    png_set_chunk_cache_max(s.png, kChunkCacheMax);
    png_set_chunk_malloc_max(s.png, kChunkMallocMax);
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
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
    if (!acceptableSize(s, rowBytes)) {
        return false;
    }
    s.image = Image(static_cast<int>(s.width), static_cast<int>(s.height));
    s.rows.resize(s.height);
    for (png_uint_32 y = 0; y < s.height; ++y) {
        s.rows[y] = s.image.row(static_cast<int>(y));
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
    // Screenshots are written often (every test's, the gallery's): one filter and a quick
    // deflate level encode some five times faster than the adaptive defaults, for about a
    // quarter more bytes.
    png_set_filter(s.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(s.png, 3);
    png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(s.image->width()),
                 static_cast<png_uint_32>(s.image->height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    png_write_image(s.png, s.rows.data());
    png_write_end(s.png, nullptr);
    return true;
}

}  // namespace

namespace {

// Decodes from the source set in `s`: a picture premultiplied on load, or nothing.
std::optional<Image> decode(ReadState& s) {
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (s.png == nullptr) {
        return std::nullopt;
    }
    s.info = png_create_info_struct(s.png);
    if (s.info == nullptr || !runDecode(s)) {
        return std::nullopt;
    }
    std::uint8_t* p = s.image.data();
    const std::size_t count = static_cast<std::size_t>(s.width) * s.height;
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        const unsigned a = p[3];
        p[0] = mulDiv255(p[0], a);
        p[1] = mulDiv255(p[1], a);
        p[2] = mulDiv255(p[2], a);
    }
    return std::move(s.image);
}

}  // namespace

std::optional<Image> decodePng(const std::uint8_t* data, std::size_t size, int maxSide) {
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0 || maxSide < 1) {
        return std::nullopt;
    }
    try {
        ReadState s;
        s.data = data;
        s.size = size;
        s.maxSide = static_cast<png_uint_32>(maxSide);
        return decode(s);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<Image> loadPng(const std::string& path, int maxSide) {
    if (maxSide < 1) {
        return std::nullopt;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    std::optional<Image> image;
    std::uint8_t signature[8];
    if (std::fread(signature, 1, sizeof signature, file) == sizeof signature &&
        png_sig_cmp(signature, 0, sizeof signature) == 0) {
        try {
            ReadState s;
            s.file = file;
            s.signatureRead = sizeof signature;
            s.maxSide = static_cast<png_uint_32>(maxSide);
            image = decode(s);
        } catch (const std::bad_alloc&) {
            image.reset();
        }
    }
    std::fclose(file);
    return image;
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
