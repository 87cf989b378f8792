#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/Renderer.h"

namespace engine::gl {

class GlBackend;

// Draws into one framebuffer (0: the window's) through its backend's batch. Its drawing
// space is width × height; the framebuffer's viewport may be larger or smaller (a zoomed
// window), and the drawing is scaled to it.
class GlRenderer final : public Renderer {
  public:
    GlRenderer(GlBackend& backend, unsigned framebuffer, int width, int height)
        : backend_(&backend),
          framebuffer_(framebuffer),
          width_(width),
          height_(height),
          viewportWidth_(width),
          viewportHeight_(height) {}

    int width() const override { return width_; }
    int height() const override { return height_; }
    void clear(Color4B color) override;
    void drawPicture(const Texture& picture, const Affine& sourceToCanvas, Color4F modulate,
                     BlendFunc blend) override;

  private:
    friend class GlBackend;
    GlBackend* backend_;
    unsigned framebuffer_;
    int width_;
    int height_;
    int viewportWidth_;
    int viewportHeight_;
};

// The OpenGL ES 2 backend. Needs a current context on the calling thread for its whole life.
//
// Pictures are uploaded once, on first use, and again only when their texture's revision moves
// on; every sprite showing a picture shares its one GL texture. Quads are batched while the
// framebuffer, texture and blend function stay the same. Render targets are framebuffer
// objects; their image is read back when asked for and by saveTargets().
class GlBackend final : public RenderBackend {
  public:
    GlBackend();
    ~GlBackend() override;
    GlBackend(const GlBackend&) = delete;
    GlBackend& operator=(const GlBackend&) = delete;

    bool keepsFrame() const override { return false; }
    Renderer& beginTarget(Texture& target) override;
    void endTarget(Texture& target) override;
    void readTarget(const Texture& target) override;
    void drawToImage(Image& image, void (*draw)(Renderer&, void*), void* context) override;
    void drawOffScreen(int width, int height, void (*draw)(Renderer&, void*),
                       void* context) override;
    using RenderBackend::drawToImage;

    // A renderer of the window's framebuffer: a drawing space of `width` × `height` shown on
    // `windowWidth` × `windowHeight` pixels.
    Renderer& screen(int width, int height, int windowWidth, int windowHeight);
    // Sends every batched draw to GL.
    void flush();
    // Reads back every render target drawn since its image was last brought up to date, so
    // that losing the context loses nothing.
    void saveTargets();
    // The context is gone (or was replaced by a new one, now current): forgets every GL
    // object without deleting it. Pictures and render targets are uploaded again on use.
    void contextLost();

    struct Stats {
        std::uint64_t uploads = 0;    // pictures sent to GL
        std::uint64_t drawCalls = 0;  // glDrawElements calls
        std::uint64_t quads = 0;      // quads drawn
        std::uint64_t readbacks = 0;  // framebuffers read back
    };
    // For tests: with a handler set, glGetError is read after each batch sent to GL, each
    // upload, each framebuffer made and each read back, and every error is passed to it with
    // what was just done. Unset (the default), GL's errors are not read.
    using ErrorHandler = void (*)(unsigned error, const char* after);
    static void setErrorHandler(ErrorHandler handler);
    // The handler from the environment: VELMORA_GL_CHECK set (and not "0") installs one that
    // names the error on standard error and aborts; otherwise none.
    static void setErrorHandlerFromEnvironment();

    const Stats& stats() const { return stats_; }
    // Writes the counters, one "name value" a line, to the file VELMORA_GL_STATS names, if it
    // names one (for measurements of a whole run).
    void writeStatsIfAsked() const;
    std::size_t textureCount() const { return entries_.size(); }

  private:
    friend class GlRenderer;

    struct Entry {
        unsigned texture = 0;
        unsigned framebuffer = 0;  // render targets only
        int width = 0;
        int height = 0;
        std::uint64_t revision = 0;
        bool drawnSinceRead = false;  // the framebuffer holds newer pixels than the image
        std::weak_ptr<Image> image;   // render targets: where saveTargets() reads back to
    };
    struct Vertex {
        float x, y, u, v;
        float r, g, b, a;
    };

    void ensureResources();
    Entry* entryFor(const Texture& texture);
    Entry& targetEntry(Texture& texture);
    void upload(const Image& image, Entry& entry);
    void bind(const GlRenderer& renderer);
    void clear(const GlRenderer& renderer, Color4B color);
    void draw(const GlRenderer& renderer, const Texture& picture, const Affine& sourceToCanvas,
              Color4F modulate, BlendFunc blend);
    void readFramebuffer(unsigned framebuffer, int width, int height, Image& into);
    // The off-screen frame of that size, made or resized as needed.
    void prepareFrame(int width, int height);
    void releasePending();
    static void onTextureReleased(std::uint64_t id);
    static void check(const char* after);

    std::unordered_map<std::uint64_t, Entry> entries_;
    std::vector<std::uint64_t> released_;
    std::deque<GlRenderer> targets_;
    GlRenderer screen_{*this, 0, 0, 0};

    bool ready_ = false;
    unsigned program_ = 0;
    int scaleUniform_ = -1;
    unsigned vertexBuffer_ = 0;
    unsigned indexBuffer_ = 0;

    // Off-screen frame for drawToImage.
    unsigned frameTexture_ = 0;
    unsigned frameBuffer_ = 0;
    int frameWidth_ = 0;
    int frameHeight_ = 0;

    // GL state as last set, and the batch being gathered.
    unsigned boundFramebuffer_ = ~0u;
    int viewportWidth_ = -1;
    int viewportHeight_ = -1;
    int spaceWidth_ = -1;
    int spaceHeight_ = -1;
    unsigned batchTexture_ = 0;
    BlendFunc batchBlend_;
    std::vector<Vertex> vertices_;
    std::vector<std::uint8_t> scratch_;

    Stats stats_;
};

}  // namespace engine::gl
