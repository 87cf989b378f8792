#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/Color.h"
#include "engine/render/PixelBuffer.h"

namespace engine {

// A rectangle of pixels: columns [x0, x1), rows [y0, y1) counted from the top.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const { return x0 >= x1 || y0 >= y1; }
    long area() const { return empty() ? 0 : static_cast<long>(x1 - x0) * (y1 - y0); }
    bool operator==(const PixelRect&) const = default;
};

// A picture in memory: premultiplied RGBA, 8 bits a channel, rows top-down.
//
// An image knows when its pixels may have changed: every non-const access marks it, so that work
// derived from its pixels (the rasteriser's cached samples, its opacity) is redone only then.
class Image {
  public:
    Image() = default;
    Image(int width, int height)
        : width_(width), height_(height), pixels_(bytesFor(width, height)) {}
    // A copy is another picture: it has an identity of its own.
    Image(const Image& o) : width_(o.width_), height_(o.height_), pixels_(o.pixels_) {}
    Image(Image&& o) noexcept
        : width_(o.width_), height_(o.height_), pixels_(std::move(o.pixels_)) {
        o.touch();
    }
    Image& operator=(const Image& o) {
        width_ = o.width_;
        height_ = o.height_;
        pixels_ = o.pixels_;
        touch();
        return *this;
    }
    Image& operator=(Image&& o) noexcept {
        width_ = o.width_;
        height_ = o.height_;
        pixels_ = std::move(o.pixels_);
        touch();
        o.touch();
        return *this;
    }

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }
    std::size_t stride() const { return static_cast<std::size_t>(width_) * 4; }

    std::uint8_t* data() {
        touch();
        return pixels_.data();
    }
    const std::uint8_t* data() const { return pixels_.data(); }
    std::uint8_t* row(int y) {
        touch();
        return pixels_.data() + static_cast<std::size_t>(y) * stride();
    }
    // A row to draw into, for a drawer that says afterwards what it changed (markChanged).
    std::uint8_t* rowToDraw(int y) {
        contentId_ = 0;
        opaque_ = -1;
        return pixels_.data() + static_cast<std::size_t>(y) * stride();
    }
    // Pixels of `rect` were drawn through rowToDraw.
    void markChanged(const PixelRect& rect) {
        contentId_ = 0;
        opaque_ = -1;
        if (!rect.empty()) {
            changed_ =
                changed_.empty()
                    ? rect
                    : PixelRect{std::min(changed_.x0, rect.x0), std::min(changed_.y0, rect.y0),
                                std::max(changed_.x1, rect.x1), std::max(changed_.y1, rect.y1)};
        }
    }
    const std::uint8_t* row(int y) const {
        return pixels_.data() + static_cast<std::size_t>(y) * stride();
    }

    // Pixel (x, y), y counted from the top row.
    Color4B at(int x, int y) const {
        const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    void set(int x, int y, Color4B c) {
        std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * 4;  // marks the change
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    }

    void fill(Color4B c) {
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                set(x, y, c);
            }
        }
    }

    bool operator==(const Image& o) const {
        return width_ == o.width_ && height_ == o.height_ && pixels_ == o.pixels_;
    }

    // A number that names these pixels: it changes whenever they may have changed, and no other
    // image, now or later, has it.
    std::uint64_t contentId() const {
        if (contentId_ == 0) {
            contentId_ = nextContentId();
            // What changed from the id given out before to this one.
            lastChange_ = {previousId_,
                           wholeChanged_ ? PixelRect{0, 0, width_, height_} : changed_};
            previousId_ = contentId_;
            changed_ = {};
            wholeChanged_ = false;
        }
        return contentId_;
    }
    // The pixels that may differ between the pixels named `from` and the current ones, where
    // `from` is the id given out just before the current one; nothing known otherwise.
    std::optional<PixelRect> changedSince(std::uint64_t from) const {
        const std::uint64_t now = contentId();
        if (from == 0 || from == now || lastChange_.from != from) {
            return std::nullopt;
        }
        return lastChange_.rect;
    }
    // Whether every pixel is fully opaque.
    bool isOpaque() const {
        if (opaque_ < 0) {
            // Two pixels a word; the first pixel not opaque ends the scan.
            constexpr std::uint64_t kAlphas = 0xFF000000FF000000ull;
            const std::uint8_t* p = pixels_.data();
            const std::size_t size = pixels_.size();
            std::uint64_t all = kAlphas;
            std::size_t i = 0;
            for (; i + 8 <= size && all == kAlphas; i += 8) {
                std::uint64_t w;
                std::memcpy(&w, p + i, 8);
                all &= w;
            }
            if (i < size && i + 4 == size) {
                all &= std::uint64_t{p[i + 3]} << 24 | 0xFF00000000000000ull;
            }
            opaque_ = !empty() && (all & kAlphas) == kAlphas ? 1 : 0;
        }
        return opaque_ == 1;
    }

  private:
    void touch() {
        contentId_ = 0;
        opaque_ = -1;
        wholeChanged_ = true;
    }
    static std::uint64_t nextContentId() {
        static std::uint64_t counter = 0;
        return ++counter;
    }

    static std::size_t bytesFor(int w, int h) {
        return (w > 0 && h > 0) ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4 : 0;
    }

    int width_ = 0;
    int height_ = 0;
    PixelBuffer pixels_;  // large pictures in pages of their own, given back when freed
    mutable std::uint64_t contentId_ = 0;  // 0: not named since the last change
    mutable std::int8_t opaque_ = -1;      // -1: not known
    // Changed since the id was last given out: a known part, or the whole picture.
    mutable PixelRect changed_;
    mutable bool wholeChanged_ = true;
    struct Change {
        std::uint64_t from = 0;
        PixelRect rect;
    };
    mutable Change lastChange_;
    mutable std::uint64_t previousId_ = 0;
};

}  // namespace engine
