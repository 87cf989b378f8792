#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Color.h"

namespace engine {

// A picture in memory: premultiplied RGBA, 8 bits a channel, rows top-down.
class Image {
  public:
    Image() = default;
    Image(int width, int height)
        : width_(width), height_(height), pixels_(bytesFor(width, height), 0) {}

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }
    std::size_t stride() const { return static_cast<std::size_t>(width_) * 4; }

    std::uint8_t* data() { return pixels_.data(); }
    const std::uint8_t* data() const { return pixels_.data(); }
    std::uint8_t* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * stride(); }
    const std::uint8_t* row(int y) const {
        return pixels_.data() + static_cast<std::size_t>(y) * stride();
    }

    // Pixel (x, y), y counted from the top row.
    Color4B at(int x, int y) const {
        const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    void set(int x, int y, Color4B c) {
        std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * 4;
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

    bool operator==(const Image&) const = default;

  private:
    static std::size_t bytesFor(int w, int h) {
        return (w > 0 && h > 0) ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4 : 0;
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace engine
