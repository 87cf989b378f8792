#pragma once

#include <cstddef>

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/render/Image.h"

namespace engine {

// Software rasteriser drawing into an Image.
//
// Drawing space: y up, origin at the lower-left corner of the image, one unit a pixel;
// pixel (i, j) (j from the top row) has its centre at (i + 0.5, height - j - 0.5).
// Source space of a picture: y up, origin at its lower-left corner, one unit a texel.
class Canvas {
  public:
    explicit Canvas(Image& target) : target_(&target) {}
    // A clear not yet carried out is carried out now.
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    Image& target();
    int width() const { return target_->width(); }
    int height() const { return target_->height(); }

    // Fills the target with `color`. The fill waits for the next draw, which makes it needless
    // when that draw's opaque picture covers the whole target; anything that reads the target
    // through the canvas, and the canvas's end, carries it out.
    void clear(Color4B color);

    // Draws `source` mapped by `sourceToCanvas`. Every destination pixel whose centre lies in
    // the transformed picture rectangle is shaded: bilinear sample (edges clamped) of the
    // premultiplied picture, multiplied channel by channel by `modulate` (premultiplied colour
    // in [0, 1]), then blended with the destination by `blend` as OpenGL does it.
    void drawImage(const Image& source, const Affine& sourceToCanvas, Color4F modulate,
                   BlendFunc blend);

    // The same pixels as drawImage, computed by the general path alone: four clamped taps for
    // every pixel, the modulate pass even for white and the generic blend, with none of the
    // fast paths. For the tests that hold the fast paths to it; drawImage is the one to use.
    void drawImageGeneral(const Image& source, const Affine& sourceToCanvas, Color4F modulate,
                          BlendFunc blend);

    // Limits every later clear and draw to `rect` (within the target); pixels outside it are
    // left as they are, pixels inside come out as without a clip.
    void setClip(const PixelRect& rect);
    void clearClip();
    PixelRect clip() const;

    // Whether pictures drawn again unchanged reuse their sampled rows (on by default; the
    // results are the same either way).
    static void setSampleCacheEnabled(bool enabled);
    // Sets aside every kept sample and drops the pictures' runs of clear and opaque texels (a
    // screen that left took the draws they were for along); releaseForgottenSamples frees up to
    // `bytes` of the samples set aside, so that no one step frees them all.
    static void forgetSamples();
    static void releaseForgottenSamples(std::size_t bytes);

  private:
    void flushClear();

    Image* target_;
    Color4B pendingClear_{};
    bool hasPendingClear_ = false;
    PixelRect clip_;
    bool clipped_ = false;
};

}  // namespace engine
