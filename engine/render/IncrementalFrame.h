#pragma once

#include <functional>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/render/Canvas.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"

namespace engine {

// What a frame draws, as a list: each picture with its pixels' identity, its transform,
// modulate and blend, and the pixels it can touch. Two lists tell where two frames can differ.
class FrameRecord {
  public:
    struct Draw {
        const Image* image = nullptr;
        std::uint64_t content = 0;
        Affine transform;
        Color4F modulate;
        BlendFunc blend;
        PixelRect box;  // every pixel the draw can change
    };

    // Records what `draw` draws into a frame of `width` x `height` pixels.
    void record(int width, int height, const std::function<void(Renderer&)>& draw);

    int width() const { return width_; }
    int height() const { return height_; }
    bool hasClear() const { return hasClear_; }
    Color4B clearColor() const { return clear_; }
    const std::vector<Draw>& draws() const { return draws_; }

    // The rectangles outside which the two frames are the same, pixel for pixel: those of the
    // draws that differ once the draws both frames share at their start and at their end are
    // set aside. Empty when the frames are the same; the whole frame when its size or its clear
    // differs.
    static std::vector<PixelRect> difference(const FrameRecord& before, const FrameRecord& after);

  private:
    class Recorder;

    int width_ = 0;
    int height_ = 0;
    bool hasClear_ = false;
    Color4B clear_{};
    std::vector<Draw> draws_;
};

// A frame kept from one draw to the next by the software rasteriser: each update records what
// the scene draws and redraws only the rectangles where that differs from the last frame. The
// pixels are those a full redraw gives.
class IncrementalFrame {
  public:
    // Brings the frame up to date with what `draw` draws; returns the rectangles redrawn (none
    // when nothing changed).
    const std::vector<PixelRect>& update(int width, int height,
                                         const std::function<void(Renderer&)>& draw);
    // The next update redraws the whole frame.
    void invalidate() { last_ = FrameRecord(); }

    const Image& image() const { return image_; }

  private:
    Image image_;
    FrameRecord last_;
    std::vector<PixelRect> redrawn_;
};

}  // namespace engine
