/*
 * Forwards Renderer calls to a Canvas and chooses the process-wide backend that hands out
 * renderers. In the software backend, beginTarget pushes a renderer over the target's own pixels
 * and endTarget pops the latest one, so nested targets must end in reverse order. A whole frame
 * bypasses that stack and gets a local renderer for the length of one callback.
 */
#include "engine/render/Renderer.h"

#include "engine/render/Canvas.h"
#include "engine/render/Image.h"

namespace engine {

// Fallback for a backend without its own override: the frame goes through drawToImage into a
// temporary image, dropped on return.
void RenderBackend::drawOffScreen(int width, int height, void (*draw)(Renderer&, void*),
                                  void* context) {
    Image frame(width, height);
    drawToImage(frame, draw, context);
}

int SoftwareRenderer::width() const {
    return canvas_.width();
}

int SoftwareRenderer::height() const {
    return canvas_.height();
}

void SoftwareRenderer::clear(Color4B color) {
    canvas_.clear(color);
}

void SoftwareRenderer::drawPicture(const Texture& picture, const Affine& sourceToCanvas,
                                   Color4F modulate, BlendFunc blend) {
    if (const Image* image = picture.image(); image != nullptr && !image->empty()) {
        canvas_.drawImage(*image, sourceToCanvas, modulate, blend);
    }
}

Renderer& SoftwareBackend::beginTarget(Texture& target) {
    // A deque keeps the renderers of outer targets in place while inner ones nest.
    targets_.emplace_back(*target.mutableImage());
    return targets_.back();
}

void SoftwareBackend::endTarget(Texture& target) {
    if (!targets_.empty()) {
        targets_.pop_back();
    }
    target.pixelsChanged();
}

void SoftwareBackend::drawToImage(Image& image, void (*draw)(Renderer&, void*), void* context) {
    SoftwareRenderer renderer(image);
    draw(renderer, context);
}

namespace {
RenderBackend* installed = nullptr;
}  // namespace

RenderBackend& renderBackend() {
    // Built once, on the first call, and kept, so installing null falls back to this same object.
    static SoftwareBackend software;
    return installed != nullptr ? *installed : software;
}

void setRenderBackend(RenderBackend* backend) {
    installed = backend;
}

}  // namespace engine
