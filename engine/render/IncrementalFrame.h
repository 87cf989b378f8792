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
    // The first draw of the overlay (Renderer::beginOverlay); draws().size() without one.
    std::size_t overlayStart() const { return overlayStart_; }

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
    std::size_t overlayStart_ = 0;
};

// A frame kept from one draw to the next by the software rasteriser: each update records what
// the scene draws and redraws only the rectangles where that differs from the last frame. The
// pixels are those a full redraw gives.
//
// A backdrop, the clear and the draws below those that change, is kept beside the frame, so that
// a redrawn rectangle starts from its pixels and draws only what lies above: what stays under
// what moves is not drawn again each frame. Where the draws of the backdrop change, its tiles are
// stale and are drawn again when a rectangle needs them. Where the whole frame is redrawn, the
// backdrop reaches up to the first picture that changed in the frame before too. The draws of an
// overlay are never in the backdrop; it reaches up to them at once when they are all that changed,
// and when the whole frame is redrawn.
class IncrementalFrame {
  public:
    // Brings the frame up to date with what `draw` draws; returns the rectangles redrawn (none
    // when nothing changed). `drawn`, where given, is called with each of them, in their order,
    // as soon as it is drawn (its pixels still in the processor's caches): it then holds the
    // frame's pixels but where a later one that meets it draws them again.
    const std::vector<PixelRect>& update(int width, int height,
                                         const std::function<void(Renderer&)>& draw,
                                         const std::function<void(const PixelRect&)>& drawn = {});

    const Image& image() const { return image_; }
    // How many draws the last update rasterised, into the frame and into the backdrop.
    std::size_t drawsRasterised() const { return rasterised_; }

  private:
    // Backdrop tiles are this many pixels a side.
    static constexpr int kTile = 64;
    // Changes that stay above the backdrop this many frames running raise it.
    static constexpr int kFramesToRaise = 8;

    void drawOverlapping(Canvas& canvas, const FrameRecord& frame, std::size_t from, std::size_t to,
                         const PixelRect& rect);
    void staleAll(int width, int height);
    void stale(const std::vector<PixelRect>& rects);
    PixelRect tilesOf(const PixelRect& rect) const;
    // Brings the backdrop up to date over the tiles that `rect` touches.
    void refreshBackdrop(Canvas& back, const FrameRecord& frame, const PixelRect& rect);

    Image image_;
    FrameRecord last_;
    std::vector<PixelRect> redrawn_;
    Image backdrop_;
    std::size_t backdropDraws_ = 0;  // of the last frame
    std::vector<std::uint8_t> staleTiles_;
    int tilesX_ = 0;
    int tilesY_ = 0;
    int framesAbove_ = 0;
    std::size_t lowestAbove_ = 0;
    std::size_t rasterised_ = 0;
    std::vector<const Image*> lastChanged_;  // pictures of the last frame's draws that changed
};

}  // namespace engine
