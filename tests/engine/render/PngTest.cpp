/*
 * Checks PNG decoding, encoding, loading and saving with pictures built here by libpng and zlib
 * directly, so that the decoder is not judged only by its own encoder. The colour type tests fill
 * a RawPng, turn it into bytes with writeRaw and compare the decoded premultiplied pixels. The
 * hostile-file tests assemble chunks by hand, and the memory tests decode in a forked child that
 * sends its address-space growth back through a pipe. Tests that touch the disk share the
 * directory from tempDir. The sprite test also changes the global resource roots, texture cache
 * and miss list, and puts the roots back before it checks anything.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Misses.h"
#include "engine/platform/Files.h"
#include "engine/render/Png.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

using Px = std::array<int, 4>;

// Pixel (x, y) lands at index y * width + x, the order in which the expected lists are written.
// The channels are widened to int, so a failed comparison prints numbers and not characters.
std::vector<Px> pixels(const Image& image) {
    std::vector<Px> out;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Color4B c = image.at(x, y);
            out.push_back({c.r, c.g, c.b, c.a});
        }
    }
    return out;
}

std::filesystem::path tempDir() {
    // A variable that is set but empty counts as unset; otherwise the files would go to a "png"
    // directory relative to the working directory.
    const char* env = std::getenv("VELMORA_TEST_TMP");
    std::filesystem::path dir = (env != nullptr && *env != '\0')
                                    ? std::filesystem::path(env)
                                    : std::filesystem::temp_directory_path() / "velmora-tests";
    dir /= "png";
    // An existing directory is no error here, so each test can call this without regard to which
    // ran first.
    std::filesystem::create_directories(dir);
    return dir;
}

// A PNG as the file stores it, written with libpng directly (independently of encodePng).
struct RawPng {
    int width = 0;
    int height = 0;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    // libpng reads as many bytes from a row as the header implies and cannot check the length.
    // There must be `height` rows, each of at least width * channels * bitDepth / 8 bytes, rounded
    // up: 3 palette pixels at 2 bits need 1 byte.
    std::vector<std::vector<png_byte>> rows;  // packed file rows
    std::vector<png_color> palette;
    // Left empty, no tRNS chunk is written and the palette colours are opaque.
    std::vector<png_byte> paletteAlpha;  // tRNS of a palette
    // Optional because a key of zero is a valid one (black) and could not stand for "no key".
    std::optional<png_color_16> key;     // tRNS of grey or RGB
    bool interlaced = false;
};

// Owns the libpng write state and the output. It lives in the caller of the function that calls
// setjmp, so its destructor still runs after libpng has jumped out on an error.
struct RawWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Borrowed pointers into the rows of a RawPng, which must stay alive and unresized until the
    // picture is written.
    std::vector<png_bytep> rows;
    std::vector<png_byte> out;
    ~RawWriter() { png_destroy_write_struct(&png, &info); }
};

// libpng calls this for each piece of output, many times per picture, so the bytes are appended.
// The io pointer is the RawWriter that writeRawInto registered.
void appendBytes(png_structp png, png_bytep data, png_size_t n) {
    auto* w = static_cast<RawWriter*>(png_get_io_ptr(png));
    w->out.insert(w->out.end(), data, data + n);
}

// On an error libpng jumps back to the setjmp, which then returns nonzero, and the function gives
// false. Such a jump skips destructors, so anything that owns memory is passed in by reference and
// the locals here stay plain.
bool writeRawInto(RawWriter& w, const RawPng& raw) {
    if (setjmp(png_jmpbuf(w.png))) {
        return false;
    }
    png_set_write_fn(w.png, &w, appendBytes, nullptr);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(raw.width),
                 static_cast<png_uint_32>(raw.height), raw.bitDepth, raw.colorType,
                 raw.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!raw.palette.empty()) {
        png_set_PLTE(w.png, w.info, raw.palette.data(), static_cast<int>(raw.palette.size()));
    }
    if (!raw.paletteAlpha.empty()) {
        png_set_tRNS(w.png, w.info, raw.paletteAlpha.data(),
                     static_cast<int>(raw.paletteAlpha.size()), nullptr);
    }
    if (raw.key) {
        png_color_16 key = *raw.key;
        png_set_tRNS(w.png, w.info, nullptr, 0, &key);
    }
    png_write_info(w.png, w.info);
    // png_write_image makes the interlace passes itself, so the rows are whole picture rows for
    // Adam7 too.
    png_write_image(w.png, w.rows.data());
    png_write_end(w.png, nullptr);
    return true;
}

// Takes its own copy because libpng wants mutable row pointers; the caller can write the same
// picture again. An empty result means that libpng reported an error.
std::vector<png_byte> writeRaw(RawPng raw) {
    RawWriter w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    w.info = png_create_info_struct(w.png);
    for (auto& row : raw.rows) {
        w.rows.push_back(row.data());
    }
    return writeRawInto(w, raw) ? w.out : std::vector<png_byte>{};
}

// PNG stores 16-bit samples high byte first: 100 * 257 = 25700 = 0x6464 becomes the bytes 100,
// 100.
std::vector<png_byte> be16(std::initializer_list<int> values) {
    std::vector<png_byte> out;
    for (int v : values) {
        out.push_back(static_cast<png_byte>(v >> 8));
        out.push_back(static_cast<png_byte>(v & 255));
    }
    return out;
}

struct DecodeCase {
    const char* name;
    RawPng png;
    std::vector<Px> expected;  // premultiplied, rows top-down
};

// The 16-bit samples are multiples of 257, so dropping the low byte and dividing by 257 both give
// the same 8-bit value, and the expected pixels do not depend on which way is used.
std::vector<DecodeCase> decodeCases() {
    std::vector<DecodeCase> cases;
    {
        RawPng p;
        p.width = 2;
        p.height = 2;
        p.colorType = PNG_COLOR_TYPE_PALETTE;
        p.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        // Index 1 has alpha 128, so its green becomes 255 * 128 / 255 = 128; index 2 has alpha 0,
        // so its blue disappears altogether.
        p.paletteAlpha = {255, 128, 0};
        p.rows = {{0, 1}, {2, 1}};
        cases.push_back({"palette 8-bit with tRNS",
                         p,
                         {{255, 0, 0, 255}, {0, 128, 0, 128}, {0, 0, 0, 0}, {0, 128, 0, 128}}});
    }
    {
        RawPng p;
        p.width = 3;
        p.height = 1;
        p.colorType = PNG_COLOR_TYPE_PALETTE;
        p.bitDepth = 2;
        p.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {200, 100, 50}};
        // 0xC8 is 11 00 10 00 in binary; the last two bits only fill up the byte.
        p.rows = {{0xC8}};  // indices 3, 0, 2
        cases.push_back(
            {"palette 2-bit", p, {{200, 100, 50, 255}, {1, 2, 3, 255}, {7, 8, 9, 255}}});
    }
    {
        RawPng p;
        p.width = 3;
        p.height = 1;
        p.colorType = PNG_COLOR_TYPE_GRAY;
        p.rows = {{0, 128, 255}};
        cases.push_back(
            {"grey 8-bit", p, {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}}});
    }
    {
        RawPng p;
        p.width = 3;
        p.height = 1;
        p.colorType = PNG_COLOR_TYPE_GRAY;
        p.bitDepth = 1;
        // 0xA0 is 101 followed by five filler bits. A 1-bit sample of 1 must be scaled to 255, not
        // kept as 1.
        p.rows = {{0xA0}};  // 1, 0, 1
        cases.push_back(
            {"grey 1-bit", p, {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}});
    }
    {
        RawPng p;
        p.width = 2;
        p.height = 1;
        p.colorType = PNG_COLOR_TYPE_GRAY;
        // The last member is the grey value. The second pixel, 78, is one step away from the key
        // and must stay opaque, so only an exact match may be transparent.
        p.key = png_color_16{0, 0, 0, 0, 77};
        p.rows = {{77, 78}};
        cases.push_back({"grey with tRNS key", p, {{0, 0, 0, 0}, {78, 78, 78, 255}}});
    }
    {
        RawPng p;
        p.width = 2;
        p.height = 1;
        p.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        p.rows = {{200, 100, 255, 0}};
        // 200 * 100 / 255 = 78.4
        cases.push_back({"grey + alpha", p, {{78, 78, 78, 100}, {0, 0, 0, 0}}});
    }
    {
        RawPng p;
        p.width = 3;
        p.height = 1;
        p.colorType = PNG_COLOR_TYPE_GRAY;
        p.bitDepth = 16;
        p.rows = {be16({0, 100 * 257, 65535})};
        cases.push_back(
            {"grey 16-bit", p, {{0, 0, 0, 255}, {100, 100, 100, 255}, {255, 255, 255, 255}}});
    }
    {
        RawPng p;
        p.width = 2;
        p.height = 1;
        p.colorType = PNG_COLOR_TYPE_RGB;
        // Both key and matching pixel are 10, 20, 30; premultiplying by alpha 0 must clear the
        // colour as well, hence four zeros.
        p.key = png_color_16{0, 10, 20, 30, 0};
        p.rows = {{10, 20, 30, 40, 50, 60}};
        cases.push_back({"RGB with tRNS key", p, {{0, 0, 0, 0}, {40, 50, 60, 255}}});
    }
    {
        RawPng p;
        p.width = 1;
        p.height = 2;
        p.colorType = PNG_COLOR_TYPE_RGB;
        p.bitDepth = 16;
        p.rows = {be16({1 * 257, 2 * 257, 3 * 257}), be16({65535, 0, 128 * 257})};
        cases.push_back({"RGB 16-bit", p, {{1, 2, 3, 255}, {255, 0, 128, 255}}});
    }
    {
        RawPng p;
        p.width = 3;
        p.height = 1;
        p.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        p.rows = {{255, 255, 255, 1, 100, 200, 50, 51, 9, 8, 7, 255}};
        // 100 * 51 / 255 = 20, 200 * 51 / 255 = 40, 50 * 51 / 255 = 10
        cases.push_back({"RGBA 8-bit", p, {{1, 1, 1, 1}, {20, 40, 10, 51}, {9, 8, 7, 255}}});
    }
    {
        RawPng p;
        p.width = 1;
        p.height = 1;
        p.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        p.bitDepth = 16;
        p.rows = {be16({200 * 257, 100 * 257, 0, 128 * 257})};
        // 200 * 128 / 255 = 100.4, 100 * 128 / 255 = 50.2
        cases.push_back({"RGBA 16-bit", p, {{100, 50, 0, 128}}});
    }
    return cases;
}

TEST(PngTest, DecodesEveryColourTypeToPremultipliedRgba) {
    for (const DecodeCase& c : decodeCases()) {
        const std::vector<png_byte> bytes = writeRaw(c.png);
        // An empty vector here is a failure of the test's own writer, reported apart from a
        // failure of the decoder.
        ASSERT_FALSE(bytes.empty()) << c.name;
        const std::optional<Image> image = decodePng(bytes.data(), bytes.size());
        ASSERT_TRUE(image.has_value()) << c.name;
        EXPECT_EQ(image->width(), c.png.width) << c.name;
        EXPECT_EQ(image->height(), c.png.height) << c.name;
        EXPECT_EQ(pixels(*image), c.expected) << c.name;
    }
}

TEST(PngTest, InterlacedDecodesLikeProgressive) {
    RawPng p;
    // Neither 9 nor 7 is a multiple of the 8 x 8 Adam7 block, so partly filled blocks at the right
    // and bottom edges are covered.
    p.width = 9;
    p.height = 7;
    p.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (int y = 0; y < p.height; ++y) {
        std::vector<png_byte> row;
        for (int x = 0; x < p.width; ++x) {
            // Values vary with x, with y and with both, so a misplaced pixel shows. All stay below
            // 256 (8 * 28 = 224, 6 * 36 = 216), and alpha runs from 40 to 200, so no pixel loses
            // its colour to alpha 0.
            for (int v : {x * 28, y * 36, (x * y) % 256, 40 + 20 * x}) {
                row.push_back(static_cast<png_byte>(v));
            }
        }
        p.rows.push_back(row);
    }
    const std::vector<png_byte> progressive = writeRaw(p);
    p.interlaced = true;
    const std::vector<png_byte> interlaced = writeRaw(p);
    const auto a = decodePng(progressive.data(), progressive.size());
    const auto b = decodePng(interlaced.data(), interlaced.size());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
}

// Every pixel value a premultiplied picture can hold survives a save and a load up to the
// rounding that un-premultiplying and premultiplying again force; that rounding is computed
// here exactly.
TEST(PngTest, RoundTripKeepsPremultipliedPixels) {
    Image image(64, 48);
    int k = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x, ++k) {
            // 7 is odd, so k * 7 takes all 256 alpha values in every 256 pixels; the 3072 pixels
            // hold each alpha 12 times.
            const int a = (k * 7) % 256;
            const auto ch = [&](int salt) {
                // Colour is at most alpha, as premultiplied pixels require: k = 1 gives a = 7 and
                // channels 3, 3, 5. With alpha 0 some channels are made nonzero on purpose (salt
                // 11 gives 40), to check that they come back as 0.
                return static_cast<std::uint8_t>(a == 0 ? (salt % 3) * 20 : (k * salt) % (a + 1));
            };
            image.set(x, y, {ch(3), ch(11), ch(29), static_cast<std::uint8_t>(a)});
        }
    }
    const std::filesystem::path path = tempDir() / "round-trip.png";
    ASSERT_TRUE(savePng(path.string(), image));
    const std::optional<Image> loaded = loadPng(path.string());
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->width(), image.width());
    ASSERT_EQ(loaded->height(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Color4B p = image.at(x, y);
            const auto expect = [&](int v) {
                if (p.a == 0) {
                    return 0;
                }
                // For v = 3 and a = 7, 3 * 255 / 7 = 109.3 is stored as 109, and 109 * 7 / 255 =
                // 2.99 rounds back to 3.
                const double straight = std::min(255.0, std::round(v * 255.0 / p.a));
                return static_cast<int>(std::round(straight * p.a / 255.0));
            };
            const Px want{expect(p.r), expect(p.g), expect(p.b), p.a};
            const Color4B got = loaded->at(x, y);
            ASSERT_EQ((Px{got.r, got.g, got.b, got.a}), want) << x << "," << y;
            // Rounding the straight value is off by at most 0.5, which premultiplying scales by a
            // / 255, so the second rounding finds the old value again. This holds only while
            // colour does not exceed alpha.
            if (p.a != 0) {
                ASSERT_EQ((Px{got.r, got.g, got.b, got.a}),
                          (Px{p.r, p.g, p.b, p.a}));  // lossless when valid
            }
        }
    }
}

TEST(PngTest, EncodingIsDeterministicStraightRgba) {
    Image image(5, 3);
    image.fill({100, 50, 25, 128});
    const std::vector<std::uint8_t> first = encodePng(image);
    const std::vector<std::uint8_t> second = encodePng(Image(image));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    // IHDR: 8 bits, colour type 6 (RGBA); no time chunk.
    EXPECT_EQ(first[24], 8);
    // The signature takes bytes 0 to 7, the IHDR length and type 8 to 15, and width and height 16
    // to 23, so bit depth is byte 24 and colour type byte 25.
    EXPECT_EQ(first[25], PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(std::search(first.begin(), first.end(), std::begin("tIME"), std::end("tIME") - 1),
              first.end());
    // The file holds straight alpha: 100 * 255 / 128 = 199.2, 50 -> 99.6, 25 -> 49.8.
    const auto decoded = decodePng(first.data(), first.size());
    ASSERT_TRUE(decoded);
    // Equal despite the rounding in the file: 100 is stored as 199, and 199 * 128 / 255 = 99.9
    // gives 100 again; 25 is stored as 50 and gives 25.1.
    EXPECT_EQ(*decoded, image);
    const std::filesystem::path path = tempDir() / "straight.png";
    ASSERT_TRUE(savePng(path.string(), image));
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> onDisk((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk, first);
    // libpng's simplified reader returns the stored straight values without decodePng. The version
    // must be set before the read begins, and the format before PNG_IMAGE_SIZE, which computes the
    // buffer size from it.
    png_image simple{};
    simple.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&simple, first.data(), first.size()));
    simple.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> raw(PNG_IMAGE_SIZE(simple));
    ASSERT_TRUE(png_image_finish_read(&simple, nullptr, raw.data(), 0, nullptr));
    EXPECT_EQ((Px{raw[0], raw[1], raw[2], raw[3]}), (Px{199, 100, 50, 128}));
}

TEST(PngTest, CorruptOrTruncatedDataGivesNothing) {
    RawPng p;
    p.width = 4;
    p.height = 4;
    p.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    p.rows.assign(4, std::vector<png_byte>(16, 99));
    const std::vector<png_byte> good = writeRaw(p);
    ASSERT_TRUE(decodePng(good.data(), good.size()));

    EXPECT_FALSE(decodePng(nullptr, 0));
    const std::vector<std::uint8_t> garbage(200, 0x5A);
    EXPECT_FALSE(decodePng(garbage.data(), garbage.size()));
    // The signature is genuine, so the refusal has to come from the chunk reading that follows it.
    std::vector<std::uint8_t> signatureOnly(good.begin(), good.begin() + 8);
    signatureOnly.resize(100, 0xFF);
    EXPECT_FALSE(decodePng(signatureOnly.data(), signatureOnly.size()));
    // Covers every proper prefix, from no bytes up to a file that lacks just the last byte of its
    // IEND checksum.
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(decodePng(good.data(), n)) << "truncated to " << n << " bytes";
    }
    // A damaged byte in the header, in the image data: the CRC or the inflater catches it.
    for (std::size_t at : {std::size_t{16}, std::size_t{20}, good.size() - 20}) {
        std::vector<std::uint8_t> bad = good;
        // Offsets 16 and 20 are the top bytes of width and height. From the end, IEND takes 12
        // bytes and the IDAT checksum 4, so size - 20 falls in the last four bytes of the
        // compressed data.
        bad[at] ^= 0x40;
        EXPECT_FALSE(decodePng(bad.data(), bad.size())) << "byte " << at;
    }
}

TEST(PngTest, MissingFileGivesNothing) {
    EXPECT_FALSE(loadPng((tempDir() / "does-not-exist.png").string()));
    EXPECT_FALSE(loadPng(tempDir().string()));  // a directory
    const std::filesystem::path path = tempDir() / "not-a-png.png";
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // loadPng opens it.
    std::ofstream(path) << "hello";
    EXPECT_FALSE(loadPng(path.string()));
}

TEST(PngTest, UnwritablePathFails) {
    Image image(2, 2);
    // The parent directory does not exist, and savePng is expected to fail and not to create it.
    EXPECT_FALSE(savePng((tempDir() / "no-such-dir" / "x.png").string(), image));
    EXPECT_FALSE(savePng(tempDir().string(), image));  // a directory
    // PNG has no pictures of zero width or height, so an empty image gives false from savePng and
    // no bytes from encodePng.
    EXPECT_FALSE(savePng((tempDir() / "empty.png").string(), Image()));
    EXPECT_TRUE(encodePng(Image()).empty());
}

}  // namespace

// ---- hostile files ----

namespace {

// Most significant byte first, as PNG stores its integers: 2048 becomes 0, 0, 8, 0.
void appendBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// A chunk with its CRC; `declared` is the length the chunk claims, whatever its data holds.
void appendChunk(std::vector<std::uint8_t>& out, const char* type,
                 const std::vector<std::uint8_t>& data, std::uint32_t declared) {
    appendBe32(out, declared);
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers type and data but not the length, which is why typeAt is taken after the
    // length is written. A chunk with a false length therefore still carries the right checksum
    // for the data it really has.
    const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    appendBe32(out, static_cast<std::uint32_t>(crc));
}
void appendChunk(std::vector<std::uint8_t>& out, const char* type,
                 const std::vector<std::uint8_t>& data) {
    appendChunk(out, type, data, static_cast<std::uint32_t>(data.size()));
}

// Signature and an 8-bit RGBA header of the given size.
std::vector<std::uint8_t> pngStart(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    appendBe32(ihdr, width);
    appendBe32(ihdr, height);
    // Depth, colour type, compression, filter and interlace: with the 8 bytes of size they make
    // the 13 that IHDR must have.
    ihdr.insert(ihdr.end(), {8, PNG_COLOR_TYPE_RGB_ALPHA, 0, 0, 0});
    appendChunk(out, "IHDR", ihdr);
    return out;
}

std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> out(size);
    // `size` goes in as the room available and comes out as the bytes written, so the buffer is
    // cut to it afterwards.
    compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

// A field of /proc/self/status in KiB ("VmPeak", "VmSize"); -1 when it cannot be read.
long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string word;
    // The file is read word by word, and a field name there ends in a colon with its number as the
    // next word. Where the file does not exist the loop never starts and -1 is returned.
    while (status >> word) {
        if (word == field + ":") {
            long kib = -1;
            status >> kib;
            return kib;
        }
    }
    return -1;
}

// How far mapped memory rises above what is mapped now while `fn` runs, in MiB: the peak
// afterwards less the size before. Measured in a child process. A fork inherits the parent's
// peak, which can only make the figure larger, so callers keep their own peak low. -1 when
// the child fails.
double peakGrowthMiB(const std::function<void()>& fn) {
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const long before = statusKiB("VmSize");
        // If `fn` ends the child with _exit, nothing reaches the pipe; the parent then reads end
        // of file and returns -1. The callers use this to report an unexpected result from inside
        // the child.
        fn();
        const long growth = statusKiB("VmPeak") - before;
        // _exit leaves without running exit handlers or flushing stdio buffers copied from the
        // parent, so the child cannot repeat the test program's output.
        _exit(write(fds[1], &growth, sizeof growth) == sizeof growth && before >= 0 ? 0 : 1);
    }
    // The parent must drop its own write end before reading, or a child that dies without writing
    // would leave the read waiting forever.
    close(fds[1]);
    long growth = -1;
    // When fork fails, pid is -1, and both the read and the wait are skipped.
    const bool read_ = pid > 0 && read(fds[0], &growth, sizeof growth) == sizeof growth;
    close(fds[0]);
    int status = 0;
    if (pid > 0) {
        waitpid(pid, &status, 0);
    }
    return read_ && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? growth / 1024.0 : -1;
}

// As in writeRawInto, the row buffer belongs to the caller because an error jump would skip its
// destructor.
bool writePatternInto(RawWriter& w, std::FILE* file, int width, int height,
                      std::vector<png_byte>& row) {
    if (setjmp(png_jmpbuf(w.png))) {
        return false;
    }
    png_init_io(w.png, file);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    // Gives 7 passes for Adam7. Each pass is handed every full row, and libpng picks out the
    // pixels it needs, so the row contents must be the same each time; they depend only on x and
    // y.
    const int passes = png_set_interlace_handling(w.png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < row.size(); ++x) {
                // `x` counts bytes, not pixels. The shift makes neighbouring bytes nearly equal,
                // which keeps the file small: x = 10, y = 3 gives (70 + 39) >> 4 = 6.
                row[x] = static_cast<png_byte>((x * 7 + static_cast<std::size_t>(y) * 13) >> 4);
            }
            png_write_row(w.png, row.data());
        }
    }
    png_write_end(w.png, nullptr);
    return true;
}

// Writes an interlaced RGBA picture row by row, so that making it costs no more than a row.
bool writePatternPng(const std::filesystem::path& path, int width, int height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    RawWriter w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    w.info = png_create_info_struct(w.png);
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 4);
    const bool ok = writePatternInto(w, file, width, height, row);
    // The file is closed first, even if writing failed, and an error while flushing the last bytes
    // also counts as failure.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

// A few dozen bytes must not cost gigabytes: a header claiming 32768 x 32768 (4 GiB decoded)
// and a text chunk claiming 1.5 GB are refused with little memory touched.
TEST(PngTest, HostileFilesAreRefusedWithoutHugeAllocations) {
    std::vector<std::uint8_t> hugeHeader = pngStart(32768, 32768);
    appendChunk(hugeHeader, "IDAT", deflated(std::vector<std::uint8_t>(16, 0)));
    appendChunk(hugeHeader, "IEND", {});

    std::vector<std::uint8_t> hugeText = pngStart(1, 1);
    // The claimed length is below PNG's own limit of 2^31 - 1, so it is not refused merely as an
    // invalid number.
    appendChunk(hugeText, "tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'}, 1'500'000'000u);

    for (const auto& [name, bytes] :
         {std::pair{"huge header", hugeHeader}, std::pair{"huge text chunk", hugeText}}) {
        // The init capture gives the lambda a real variable, since capturing a structured binding
        // directly is not allowed before C++20.
        const double growth = peakGrowthMiB([&bytes = bytes] {
            const auto image = decodePng(bytes.data(), bytes.size());
            if (image) {
                _exit(2);
            }
        });
        EXPECT_GE(growth, 0) << name << ": decoded, or the child failed";
        EXPECT_LT(growth, 32) << name;
    }
}

// The largest picture the game names is 1024 x 1024; a side up to 2048 is accepted, beyond
// it the picture is refused.
TEST(PngTest, PicturesBeyondTheLargestSideAreRefused) {
    struct Case {
        int width, height;
        bool decodes;
    };
    // 2048 is accepted and 2049 refused for width and height separately, so a check on only one
    // side, or on the pixel count, would fail.
    for (const Case& c : {Case{2048, 1, true}, Case{1, 2048, true}, Case{2049, 1, false},
                          Case{1, 2049, false}, Case{4096, 4096, false}}) {
        RawPng p;
        p.width = c.width;
        p.height = c.height;
        p.colorType = PNG_COLOR_TYPE_GRAY;
        p.rows.assign(static_cast<std::size_t>(c.height),
                      std::vector<png_byte>(static_cast<std::size_t>(c.width), 7));
        const std::vector<png_byte> bytes = writeRaw(p);
        const std::filesystem::path path = tempDir() / "side.png";
        // The same file is overwritten for each case, and the temporary stream is closed before
        // loadPng reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        for (const auto& image : {decodePng(bytes.data(), bytes.size()), loadPng(path.string())}) {
            EXPECT_EQ(image.has_value(), c.decodes) << c.width << "x" << c.height;
            if (image) {
                EXPECT_EQ(image->width(), c.width);
                // The last pixel shows that the picture was decoded to its far corner; opaque grey
                // 7 is unchanged by premultiplying.
                EXPECT_EQ(image->at(c.width - 1, c.height - 1).r, 7);
            }
        }
    }
}

// Decoding needs little more than the decoded picture: a 2048 x 2048 picture (16 MiB) from
// memory and from its file.
TEST(PngTest, DecodingMemoryStaysNearThePictureSize) {
    const std::filesystem::path path = tempDir() / "large.png";
    // Written row by row to keep this process's peak low, because the forked children inherit that
    // peak and would report it as growth.
    ASSERT_TRUE(writePatternPng(path, 2048, 2048));
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    // loadPng may hold the compressed bytes besides the pixels, so a small file keeps them from
    // using up the 8 MiB allowed above the picture.
    ASSERT_LT(bytes.size(), 4u << 20);
    const double fromMemory = peakGrowthMiB([&] {
        if (!decodePng(bytes.data(), bytes.size())) {
            _exit(2);
        }
    });
    const double fromFile = peakGrowthMiB([&] {
        if (!loadPng(path.string())) {
            _exit(2);
        }
    });
    // 2048 * 2048 * 4 bytes is 16 MiB, so less growth than this would mean that the measurement
    // missed the decoding. The upper limit of 24 MiB leaves no room for a second copy of the
    // picture.
    EXPECT_GT(fromMemory, 15.9);  // the picture itself
    EXPECT_LT(fromMemory, 16 * 1.5);
    EXPECT_GT(fromFile, 15.9);
    EXPECT_LT(fromFile, 16 * 1.5);
}

// The game sees such a file as it sees a corrupt one: an empty sprite and a miss.
TEST(PngTest, AnOversizedPictureGivesAnEmptySpriteAndAMiss) {
    const std::filesystem::path dir = tempDir() / "hostile-assets";
    std::filesystem::create_directories(dir);
    std::vector<std::uint8_t> bytes = pngStart(32768, 32768);
    appendChunk(bytes, "IDAT", deflated(std::vector<std::uint8_t>(16, 0)));
    appendChunk(bytes, "IEND", {});
    std::ofstream(dir / "MS_Bg.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    // `auto` makes a copy, so the old list is still there to restore after the roots are replaced.
    const auto roots = files().resourceRoots();
    files().setResourceRoots({dir.string()});
    // Clearing the cache keeps a picture loaded earlier under this name from answering, and
    // clearing the misses leaves only those of this test for the comparison below.
    textureCache().clear();
    clearMissing();
    const auto sprite = Sprite::create("MS_Bg.png");
    // Restored before the expectations, so later tests find the old roots whatever the checks say.
    // The second clear drops whatever this lookup left in the cache.
    files().setResourceRoots(roots);
    textureCache().clear();

    EXPECT_EQ(sprite->getContentSize().width, 0);
    EXPECT_EQ(sprite->getContentSize().height, 0);
    // The whole list is compared, so a duplicate entry or a full path in place of the requested
    // name would fail as well.
    EXPECT_EQ(missingResources(), std::vector<std::string>{"MS_Bg.png"});
}
