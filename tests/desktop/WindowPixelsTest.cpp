// The frame's pixels into a window's, or a rectangle's own: copied in either byte order, or
// halved by 2 x 2 means.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "desktop/WindowPixels.h"

using engine::Image;
using engine::PixelRect;
using windowpixels::Order;

namespace {

// Checks copied and halved pixels against a plain calculation done here byte by byte, over the
// rectangles in kRects and both byte orders. Each round starts from a fresh Surface filled with
// this value, so a stray write outside the rectangle shows up as a changed byte. Once the window's
// pixels have been compared, they serve as the expected picture for the call that writes the same
// rectangle into a buffer of its own. The last test checks only the mapping from frame rectangles
// to window rectangles, without pixels.
constexpr std::uint8_t kUntouched = 0xA5;

Image noise(int w, int h, unsigned seed) {
    Image image(w, h);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 4 * w; ++x) {
            // The cast keeps the low eight bits of each draw. The fourth channel is noise too, so
            // a mistake in it can't hide behind a constant value.
            image.row(y)[x] = static_cast<std::uint8_t>(random());
        }
    }
    return image;
}

// A window's pixels: `w` x `h`, rows padded past their pixels.
struct Surface {
    int w, h;
    // The defaults build on one another in declaration order, so `w` and `h` must stay before
    // `pitch`, and `pitch` before `bytes`. Surface{37, 21} gets a pitch of 148 + 12 = 160 and 3360
    // bytes.
    std::size_t pitch = 4 * static_cast<std::size_t>(w) + 12;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(pitch * h, kUntouched);
    const std::uint8_t* at(int x, int y) const { return bytes.data() + y * pitch + 4 * x; }
};

// The right and bottom edges are exclusive: {3, 1, 4, 6} holds one column of five rows, and {8, 8,
// 8, 12} holds nothing.
bool inside(const PixelRect& r, int x, int y) {
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

// The rectangle `r` of `s` as written into pixels of its own (`write` given where its first pixel
// goes, rows padded): the same bytes, and nothing past each row.
template <class Write>
void expectTheSameOnItsOwn(const Surface& s, const PixelRect& r, Write write) {
    if (r.x0 >= r.x1 || r.y0 >= r.y1) {
        return;
    }
    // The padding differs from Surface's 12 bytes, so a writer that assumed the window's pitch
    // would put its rows in the wrong place.
    const std::size_t pitch = 4 * static_cast<std::size_t>(r.x1 - r.x0) + 8;
    std::vector<std::uint8_t> own(pitch * static_cast<std::size_t>(r.y1 - r.y0), kUntouched);
    write(own.data(), pitch);
    for (int y = r.y0; y < r.y1; ++y) {
        const std::uint8_t* row = own.data() + static_cast<std::size_t>(y - r.y0) * pitch;
        // Runs over the whole pitch, so the eight padding bytes are checked along with the pixels.
        for (std::size_t b = 0; b < pitch; ++b) {
            const int want =
                b < 4 * static_cast<std::size_t>(r.x1 - r.x0) ? s.at(r.x0, y)[b] : kUntouched;
            ASSERT_EQ(row[b], want) << "rect " << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1
                                    << " row " << y << " byte " << b;
        }
    }
}

// Rectangles whose widths run through the vector loops' tails, at odd places and at the edges.
const std::vector<PixelRect> kRects = {{0, 0, 1, 1},  {3, 1, 4, 6},   {1, 2, 10, 5},
                                       {5, 7, 22, 9}, {0, 0, 37, 21}, {17, 4, 37, 21},
                                       {8, 8, 8, 12}};

}  // namespace

TEST(WindowPixelsTest, CopiesExactlyTheRectangleInTheWindowsByteOrder) {
    const Image frame = noise(37, 21, 1);
    for (const Order order : {Order::Same, Order::RedBlueSwapped}) {
        for (const PixelRect& r : kRects) {
            Surface s{37, 21};
            windowpixels::copyRect(frame, r, s.bytes.data(), s.pitch, order);
            for (int y = 0; y < s.h; ++y) {
                for (int x = 0; x < s.w; ++x) {
                    const std::uint8_t* p = frame.row(y) + 4 * x;
                    const std::uint8_t* q = s.at(x, y);
                    for (int c = 0; c < 4; ++c) {
                        // 2 - c swaps channels 0 and 2 and leaves 1 in place. Channel 3 is kept
                        // out because it would give -1.
                        const int from = order == Order::RedBlueSwapped && c != 3 ? 2 - c : c;
                        const int want = inside(r, x, y) ? p[from] : kUntouched;
                        ASSERT_EQ(q[c], want)
                            << "rect " << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1
                            << " at " << x << "," << y << " c" << c;
                    }
                }
            }
            // The pixels past each row are left alone.
            for (int y = 0; y < s.h; ++y) {
                for (std::size_t b = 4 * 37; b < s.pitch; ++b) {
                    ASSERT_EQ(s.bytes[y * s.pitch + b], kUntouched);
                }
            }
            // `s` is the reference here, so this has to come after the checks above.
            expectTheSameOnItsOwn(s, r, [&](std::uint8_t* at, std::size_t pitch) {
                windowpixels::copyRectTo(frame, r, at, pitch, order);
            });
        }
    }
}

TEST(WindowPixelsTest, HalvingGivesEachWindowPixelTheRoundedMeanOfItsFourFramePixels) {
    // Every sum's remainder comes up, and the extremes: 0, 255, and 1 + 1 + 0 + 0 (a half, up).
    Image frame = noise(74, 42, 2);
    // The frame is twice the window each way. Bytes 0 to 7 of rows 0 and 1 make window pixel (0,
    // 0), with sum 1020 and mean 255; bytes 8 to 15 make (1, 0), with sum 2, which rounds up to 1.
    for (int c = 0; c < 4; ++c) {
        frame.row(0)[c] = 255;
        frame.row(0)[4 + c] = 255;
        frame.row(1)[c] = 255;
        frame.row(1)[4 + c] = 255;
        frame.row(0)[8 + c] = 1;
        frame.row(0)[12 + c] = 1;
        frame.row(1)[8 + c] = 0;
        frame.row(1)[12 + c] = 0;
    }
    for (const Order order : {Order::Same, Order::RedBlueSwapped}) {
        for (const PixelRect& r : kRects) {
            Surface s{37, 21};
            // `r` is in window pixels, not frame pixels.
            windowpixels::halveRect(frame, r, s.bytes.data(), s.pitch, order);
            for (int y = 0; y < s.h; ++y) {
                for (int x = 0; x < s.w; ++x) {
                    for (int c = 0; c < 4; ++c) {
                        const int from = order == Order::RedBlueSwapped && c != 3 ? 2 - c : c;
                        const int sum = frame.row(2 * y)[8 * x + from] +
                                        frame.row(2 * y)[8 * x + 4 + from] +
                                        frame.row(2 * y + 1)[8 * x + from] +
                                        frame.row(2 * y + 1)[8 * x + 4 + from];
                        // Nearest, halves up: sum / 4 + (remainder >= 2).
                        const int want =
                            inside(r, x, y) ? sum / 4 + (sum % 4 >= 2 ? 1 : 0) : kUntouched;
                        ASSERT_EQ(s.at(x, y)[c], want)
                            << "rect " << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1
                            << " at " << x << "," << y << " c" << c;
                    }
                }
            }
            expectTheSameOnItsOwn(s, r, [&](std::uint8_t* at, std::size_t pitch) {
                windowpixels::halveRectTo(frame, r, at, pitch, order);
            });
        }
    }
    // These expected values are written out by hand, so they don't depend on the formula used in
    // the loop.
    Surface s{37, 21};
    windowpixels::halveRect(frame, {0, 0, 2, 1}, s.bytes.data(), s.pitch, Order::Same);
    EXPECT_EQ(s.at(0, 0)[0], 255);
    EXPECT_EQ(s.at(1, 0)[0], 1);
}

TEST(WindowPixelsTest, AFrameRectangleReachesTheWindowPixelsItsPixelsFallIn) {
    const struct {
        PixelRect frame, window;
    } cases[] = {
        {{0, 0, 2, 2}, {0, 0, 1, 1}},
        {{0, 0, 3, 3}, {0, 0, 2, 2}},
        {{1, 1, 2, 2}, {0, 0, 1, 1}},
        {{3, 5, 8, 9}, {1, 2, 4, 5}},
        {{537, 348, 1383, 645}, {268, 174, 692, 323}},
        {{4, 4, 4, 9}, {}},
    };
    for (const auto& c : cases) {
        // Starts round down and ends round up, so a partly covered window pixel is included: {3,
        // 5, 8, 9} gives 1, 2 and 4, 5. The empty rectangle must give {}, not the halved {2, 2, 2,
        // 5}.
        EXPECT_EQ(windowpixels::halvedRect(c.frame), c.window)
            << c.frame.x0 << "," << c.frame.y0 << " " << c.frame.x1 << "," << c.frame.y1;
    }
}
