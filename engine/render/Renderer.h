#pragma once

#include "engine/render/Canvas.h"

#include <deque>
#include <memory>

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/render/Texture.h"

namespace engine {

class Image;

// Where the scene graph draws: a frame of the window or a render target's texture.
//
// Drawing space: y up, origin at the lower-left corner, one unit a pixel. Source space of a
// picture: y up, origin at its lower-left corner, one unit a texel. Every backend draws what
// Canvas::drawImage draws; the software one is that rasteriser and the reference.
class Renderer {
  public:
    virtual ~Renderer() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;

    // Fills every pixel with a premultiplied colour.
    virtual void clear(Color4B color) = 0;
    // Draws `picture` mapped by `sourceToCanvas`, sampled bilinearly, multiplied by `modulate`
    // (premultiplied, in [0, 1]) and blended with the destination by `blend` as OpenGL does.
    // A texture without pixels draws nothing.
    virtual void drawPicture(const Texture& picture, const Affine& sourceToCanvas, Color4F modulate,
                             BlendFunc blend) = 0;
    // What is drawn from here to the frame's end is expected to change from one frame to the
    // next (a fade's veil, statistics): a frame kept between draws keeps what lies below it.
    // Changes nothing that is drawn.
    virtual void beginOverlay() {}
};

// Draws with the software rasteriser into an image.
// Draws through one canvas for its whole life, so that a clear can wait for the first draw
// (and be left out under an opaque full-screen picture).
class SoftwareRenderer final : public Renderer {
  public:
    explicit SoftwareRenderer(Image& target) : canvas_(target) {}

    int width() const override;
    int height() const override;
    void clear(Color4B color) override;
    void drawPicture(const Texture& picture, const Affine& sourceToCanvas, Color4F modulate,
                     BlendFunc blend) override;

    Image& target() { return canvas_.target(); }

  private:
    Canvas canvas_;
};

// What render targets draw through and frames are drawn by, for the whole process. The
// software backend is the default; a GL backend replaces it while its context lives.
class RenderBackend {
  public:
    virtual ~RenderBackend() = default;

    // Whether a frame drawn by this backend stays in memory between frames, so that the next
    // one may be drawn only where it changed.
    virtual bool keepsFrame() const = 0;

    // A renderer that draws into `target` (a render target's texture, which has pixels) until
    // endTarget. Targets may nest.
    virtual Renderer& beginTarget(Texture& target) = 0;
    virtual void endTarget(Texture& target) = 0;
    // Brings target.image() up to date with what was drawn into it.
    virtual void readTarget(const Texture& target) = 0;

    // Draws a frame of image's size off screen by `draw` and reads it into `image`.
    virtual void drawToImage(Image& image, void (*draw)(Renderer&, void*), void* context) = 0;
    // Draws a frame of `width` x `height` as a window would, off screen, reading nothing back.
    virtual void drawOffScreen(int width, int height, void (*draw)(Renderer&, void*),
                               void* context);

    template <class F>
    void drawToImage(Image& image, const F& draw) {
        drawToImage(
            image, [](Renderer& r, void* f) { (*static_cast<const F*>(f))(r); },
            const_cast<void*>(static_cast<const void*>(&draw)));
    }
};

class SoftwareBackend final : public RenderBackend {
  public:
    bool keepsFrame() const override { return true; }
    Renderer& beginTarget(Texture& target) override;
    void endTarget(Texture& target) override;
    void readTarget(const Texture&) override {}
    void drawToImage(Image& image, void (*draw)(Renderer&, void*), void* context) override;
    using RenderBackend::drawToImage;

  private:
    std::deque<SoftwareRenderer> targets_;
};

// The backend in use (software unless one was installed).
RenderBackend& renderBackend();
// Installs `backend` (not owned; null: back to software).
void setRenderBackend(RenderBackend* backend);

}  // namespace engine
