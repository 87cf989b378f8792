/*
 * Draws pictures as textured quads with OpenGL ES 2, gathering neighbours that share texture,
 * blending and target into one draw call. GlRenderer passes its calls on to GlBackend, whose draw
 * queues vertices and whose flush sends them. Textures are uploaded on first use, kept by texture
 * id and refreshed when the revision differs. Because quads wait in the queue, whatever changes
 * the target, the pixels or the GL objects they depend on has to flush first. Bindings, viewport
 * and scale are mirrored in fields to skip repeated GL calls, so GL state changed elsewhere must
 * be mirrored too.
 */
#include "engine/render/gl/GlBackend.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/render/Image.h"

namespace engine::gl {

namespace {

constexpr std::size_t kMaxQuads = 4096;  // 16-bit indices reach 16384 quads

// Positions in pixels of the framebuffer (y up), turned into clip space by one scale.
constexpr const char* kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform vec2 u_scale;
varying vec2 v_texCoord;
varying vec4 v_color;
void main() {
    gl_Position = vec4(a_position * u_scale - 1.0, 0.0, 1.0);
    v_texCoord = a_texCoord;
    v_color = a_color;
}
)";

// Premultiplied picture times premultiplied modulate.
constexpr const char* kFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D u_texture;
varying vec2 v_texCoord;
varying vec4 v_color;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord) * v_color;
}
)";

// There is no default label, so a compiler can warn when a new factor has no case. The return
// after the switch only serves values outside the enumeration.
GLenum toGl(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero:
            return GL_ZERO;
        case BlendFactor::One:
            return GL_ONE;
        case BlendFactor::SrcColor:
            return GL_SRC_COLOR;
        case BlendFactor::OneMinusSrcColor:
            return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SrcAlpha:
            return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DstColor:
            return GL_DST_COLOR;
        case BlendFactor::OneMinusDstColor:
            return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::DstAlpha:
            return GL_DST_ALPHA;
        case BlendFactor::OneMinusDstAlpha:
            return GL_ONE_MINUS_DST_ALPHA;
    }
    return GL_ONE;
}

// Throws with the driver's log, cut to 1023 characters, when the source does not compile. The
// shader is deleted before that, so the caller has nothing to free.
GLuint compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        glDeleteShader(shader);
        throw std::runtime_error(std::string("GL shader does not compile: ") + log);
    }
    return shader;
}

// The backend told of destroyed textures. There is one listener for the process, so the backend
// constructed last takes the place of an earlier one.
GlBackend* listening = nullptr;

}  // namespace

// --- GlRenderer ---------------------------------------------------------------------------

void GlRenderer::clear(Color4B color) {
    backend_->clear(*this, color);
}

void GlRenderer::drawPicture(const Texture& picture, const Affine& sourceToCanvas, Color4F modulate,
                             BlendFunc blend) {
    backend_->draw(*this, picture, sourceToCanvas, modulate, blend);
}

// --- GlBackend ----------------------------------------------------------------------------

GlBackend::GlBackend() {
    // The reserved capacity also serves as the batch limit in draw, so it has to match the vertex
    // buffer's kMaxQuads * 4 vertices.
    vertices_.reserve(kMaxQuads * 4);
    released_.reserve(256);
    listening = this;
    Texture::setReleaseListener(&GlBackend::onTextureReleased);
    ensureResources();
}

GlBackend::~GlBackend() {
    // A backend constructed later may have taken over the listener; it must then stay registered.
    if (listening == this) {
        Texture::setReleaseListener(nullptr);
        listening = nullptr;
    }
    // Without resources there are no GL names to delete. Otherwise the context that made them has
    // to be current here.
    if (!ready_) {
        return;
    }
    for (const auto& [id, e] : entries_) {
        if (e.framebuffer != 0) {
            glDeleteFramebuffers(1, &e.framebuffer);
        }
        glDeleteTextures(1, &e.texture);
    }
    if (frameBuffer_ != 0) {
        glDeleteFramebuffers(1, &frameBuffer_);
        glDeleteTextures(1, &frameTexture_);
    }
    glDeleteBuffers(1, &vertexBuffer_);
    glDeleteBuffers(1, &indexBuffer_);
    glDeleteProgram(program_);
}

namespace {
// Shared by all backends; null turns checking off.
GlBackend::ErrorHandler errorHandler = nullptr;

void abortOnError(unsigned error, const char* after) {
    std::fprintf(stderr, "GL error 0x%04x after %s\n", error, after);
    std::abort();
}
}  // namespace

void GlBackend::setErrorHandler(ErrorHandler handler) {
    errorHandler = handler;
}

// Any non-empty value except exactly "0" turns checking on: "1" and "00" do, while "0", an empty
// value or an unset variable do not.
void GlBackend::setErrorHandlerFromEnvironment() {
    const char* value = std::getenv("VELMORA_GL_CHECK");
    setErrorHandler(value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0
                        ? abortOnError
                        : nullptr);
}

void GlBackend::check(const char* after) {
    if (errorHandler == nullptr) {
        return;
    }
    // Each glGetError call hands out one recorded error and clears it, so it is repeated until
    // none is left. The errors may stem from any GL call since the last check, not just from the
    // step named in `after`.
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        errorHandler(error, after);
    }
}

// Only notes the id, and only if the texture was ever uploaded. Queued quads may still use its GL
// texture, so deleting waits for releasePending, after the batch is drawn.
void GlBackend::onTextureReleased(std::uint64_t id) {
    if (listening != nullptr && listening->entries_.count(id) != 0) {
        listening->released_.push_back(id);
    }
}

void GlBackend::ensureResources() {
    if (ready_) {
        return;
    }
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    // Attribute locations take effect at linking, so they are set before it. They match the
    // indices 0, 1 and 2 given to glVertexAttribPointer below.
    glBindAttribLocation(program_, 0, "a_position");
    glBindAttribLocation(program_, 1, "a_texCoord");
    glBindAttribLocation(program_, 2, "a_color");
    glLinkProgram(program_);
    // GL keeps an attached shader until its program is gone, so this only gives up our hold on it.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        throw std::runtime_error("GL program does not link");
    }
    // glUniform calls act on the program in use. It stays in use from here on, which bind relies
    // on when it sets the scale.
    glUseProgram(program_);
    scaleUniform_ = glGetUniformLocation(program_, "u_scale");
    glUniform1i(glGetUniformLocation(program_, "u_texture"), 0);

    // Two triangles a quad, the same for every batch.
    std::vector<GLushort> indices(kMaxQuads * 6);
    // Corners come in the order bottom left, bottom right, top left, top right, as draw pushes
    // them. Quad 1 starts at vertex 4 and gets the triangles 4, 5, 6 and 6, 5, 7. The last quad
    // ends at index 16383, well within 16 bits.
    for (std::size_t q = 0; q < kMaxQuads; ++q) {
        const auto v = static_cast<GLushort>(q * 4);
        const GLushort quad[6] = {v,
                                  static_cast<GLushort>(v + 1),
                                  static_cast<GLushort>(v + 2),
                                  static_cast<GLushort>(v + 2),
                                  static_cast<GLushort>(v + 1),
                                  static_cast<GLushort>(v + 3)};
        std::copy(quad, quad + 6, indices.begin() + static_cast<std::ptrdiff_t>(q * 6));
    }
    glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2),
                 indices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // Storage only, sized for a full batch; flush fills the front part of it.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kMaxQuads * 4 * sizeof(Vertex)), nullptr,
                 GL_STREAM_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    // Each call records the buffer bound to GL_ARRAY_BUFFER at that moment, so the vertex buffer
    // has to be bound already.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, u)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, r)));

    glEnable(GL_BLEND);
    glDisable(GL_DITHER);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Values that match no real state, so that the first bind sets everything. Zero would not do
    // for the framebuffer, as it names the window's own.
    boundFramebuffer_ = ~0u;
    viewportWidth_ = -1;
    viewportHeight_ = -1;
    spaceWidth_ = -1;
    spaceHeight_ = -1;
    batchTexture_ = 0;
    ready_ = true;
    check("the program and buffers");
}

// The GL names went with the old context, so they are forgotten rather than deleted. The new
// context has to be current already, because the program and buffers are made again at once.
// Pictures are uploaded again from their images when next drawn; what was drawn into targets
// survives only if saveTargets read it back beforehand. Renderers from beginTarget are gone after
// this.
void GlBackend::contextLost() {
    entries_.clear();
    released_.clear();
    targets_.clear();
    vertices_.clear();
    ready_ = false;
    program_ = 0;
    vertexBuffer_ = 0;
    indexBuffer_ = 0;
    frameTexture_ = 0;
    frameBuffer_ = 0;
    frameWidth_ = 0;
    frameHeight_ = 0;
    ensureResources();
}

void GlBackend::upload(const Image& image, Entry& entry) {
    // GL's rows run bottom-up: the picture goes in upside down, so that texture row 0 is its
    // bottom row, as in a framebuffer object.
    const std::size_t stride = image.stride();
    // The buffer is shared with readFramebuffer and only grows, so repeated uploads do not
    // allocate.
    scratch_.resize(std::max(scratch_.size(), stride * static_cast<std::size_t>(image.height())));
    // In a picture 3 rows high, row 0 goes to row 2, row 1 stays and row 2 goes to row 0. Whole
    // strides are copied, while GL steps by width * 4 bytes, so the two have to be equal.
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(scratch_.data() + stride * static_cast<std::size_t>(image.height() - 1 - y),
                    image.row(y), stride);
    }
    glBindTexture(GL_TEXTURE_2D, entry.texture);
    // At an unchanged size only the pixels are replaced and the texture keeps its storage;
    // otherwise new storage is made and its size noted.
    if (entry.width == image.width() && entry.height == image.height()) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width(), image.height(), GL_RGBA,
                        GL_UNSIGNED_BYTE, scratch_.data());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width(), image.height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, scratch_.data());
        entry.width = image.width();
        entry.height = image.height();
    }
    ++stats_.uploads;
    check("a picture's upload");
}

// Gives the up-to-date GL copy of a texture, or null when it has no pixels to upload.
GlBackend::Entry* GlBackend::entryFor(const Texture& texture) {
    const Image* image = texture.image();
    if (image == nullptr || image->empty()) {
        return nullptr;
    }
    auto [it, inserted] = entries_.try_emplace(texture.id());
    Entry& e = it->second;
    if (inserted) {
        glGenTextures(1, &e.texture);
        glBindTexture(GL_TEXTURE_2D, e.texture);
        // OpenGL ES 2 samples textures whose sides are not powers of two only without mipmaps and
        // with clamped edges, so these settings are needed for pictures of any size.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        upload(*image, e);
        e.revision = texture.revision();
    } else if (e.revision != texture.revision()) {
        // Changed on the CPU side (drawn by another backend): the image is the newer one.
        if (e.texture == batchTexture_) {
            flush();
        }
        upload(*image, e);
        e.revision = texture.revision();
        // The upload has overwritten what was drawn on the GPU, so there is nothing left to read
        // back.
        e.drawnSinceRead = false;
    }
    return &e;
}

// Adds a framebuffer around the picture's own texture, so that what is drawn there can be shown
// without a copy. The target needs a non-empty image, as entryFor gives null for others.
GlBackend::Entry& GlBackend::targetEntry(Texture& texture) {
    Entry* e = entryFor(texture);
    // Held weakly (see the lock in saveTargets), so the backend does not keep a picture's pixels
    // alive.
    e->image = texture.sharedImage();
    if (e->framebuffer == 0) {
        glGenFramebuffers(1, &e->framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, e->framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, e->texture, 0);
        // The binding changed outside bind, so the mirror is updated here and the viewport marked
        // as unknown.
        boundFramebuffer_ = e->framebuffer;
        viewportWidth_ = -1;
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            throw std::runtime_error("GL framebuffer of a render target is incomplete");
        }
        check("a render target's framebuffer");
    }
    return *e;
}

// Callers flush first: queued quads belong to the framebuffer, viewport and scale that were set
// when they were queued.
void GlBackend::bind(const GlRenderer& r) {
    if (boundFramebuffer_ != r.framebuffer_) {
        glBindFramebuffer(GL_FRAMEBUFFER, r.framebuffer_);
        boundFramebuffer_ = r.framebuffer_;
    }
    if (viewportWidth_ != r.viewportWidth_ || viewportHeight_ != r.viewportHeight_) {
        glViewport(0, 0, r.viewportWidth_, r.viewportHeight_);
        viewportWidth_ = r.viewportWidth_;
        viewportHeight_ = r.viewportHeight_;
    }
    if (spaceWidth_ != r.width_ || spaceHeight_ != r.height_) {
        // The shader computes position * scale - 1. For a space 800 wide the scale is 0.0025, so x
        // = 0 gives -1, 400 gives 0 and 800 gives 1. The viewport then spreads that range over its
        // pixels, so space and viewport may differ in size.
        glUniform2f(scaleUniform_, 2.0f / static_cast<float>(r.width_),
                    2.0f / static_cast<float>(r.height_));
        spaceWidth_ = r.width_;
        spaceHeight_ = r.height_;
    }
}

void GlBackend::clear(const GlRenderer& renderer, Color4B color) {
    // Quads queued earlier must land before the clear, or they would appear on top of it.
    flush();
    bind(renderer);
    glClearColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GlBackend::draw(const GlRenderer& renderer, const Texture& picture,
                     const Affine& sourceToCanvas, Color4F modulate, BlendFunc blend) {
    // The target is settled before the picture is looked at, so the new quad joins a batch that
    // belongs to this renderer only.
    if (renderer.framebuffer_ != boundFramebuffer_ || renderer.width_ != spaceWidth_ ||
        renderer.height_ != spaceHeight_ || renderer.viewportWidth_ != viewportWidth_ ||
        renderer.viewportHeight_ != viewportHeight_) {
        flush();
        bind(renderer);
    }
    const Entry* e = entryFor(picture);
    if (e == nullptr) {
        return;
    }
    // A batch has one texture and one blend function. The capacity check also keeps push_back from
    // growing the vector past the vertex buffer: at a capacity of 16384 vertices, the 4097th quad
    // starts a new batch.
    if (e->texture != batchTexture_ || !(blend == batchBlend_) ||
        vertices_.size() + 4 > vertices_.capacity()) {
        flush();
        // Set only after the flush, which still draws with the old texture and blending.
        batchTexture_ = e->texture;
        batchBlend_ = blend;
    }
    const auto w = static_cast<float>(e->width);
    const auto h = static_cast<float>(e->height);
    // The source runs from (0, 0) to (w, h) with y up. Texture row 0 holds the picture's bottom
    // row, so corner (0, 0) takes texture coordinate (0, 0) without a flip.
    const Vec2 corners[4] = {sourceToCanvas.apply({0, 0}), sourceToCanvas.apply({w, 0}),
                             sourceToCanvas.apply({0, h}), sourceToCanvas.apply({w, h})};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        vertices_.push_back({corners[i].x, corners[i].y, uv[i][0], uv[i][1], modulate.r, modulate.g,
                             modulate.b, modulate.a});
    }
}

// Draws the queued quads in the order they came, then deletes what destroyed textures left behind.
// The batch's texture and blending stay set, so later quads of the same kind continue with them.
void GlBackend::flush() {
    if (!vertices_.empty()) {
        glBindTexture(GL_TEXTURE_2D, batchTexture_);
        glBlendFunc(toGl(batchBlend_.src), toGl(batchBlend_.dst));
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        glBufferSubData(GL_ARRAY_BUFFER, 0,
                        static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
                        vertices_.data());
        const auto quads = vertices_.size() / 4;
        // The null pointer is an offset of 0 into the bound index buffer. Since its pattern is the
        // same for each batch, 3 quads simply use its first 18 indices.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_SHORT, nullptr);
        ++stats_.drawCalls;
        stats_.quads += quads;
        vertices_.clear();
        check("a batch");
    }
    // Runs for an empty batch too, and only after drawing, since the quads just sent may have used
    // a texture destroyed meanwhile.
    releasePending();
}

void GlBackend::releasePending() {
    for (const std::uint64_t id : released_) {
        auto it = entries_.find(id);
        if (it == entries_.end()) {
            continue;
        }
        if (it->second.framebuffer != 0) {
            if (boundFramebuffer_ == it->second.framebuffer) {
                // Deleting a bound framebuffer makes GL fall back to framebuffer 0, and its number
                // may be given out again. The mirror is made invalid so that the next bind really
                // binds.
                boundFramebuffer_ = ~0u;
            }
            glDeleteFramebuffers(1, &it->second.framebuffer);
        }
        if (batchTexture_ == it->second.texture) {
            batchTexture_ = 0;
        }
        glDeleteTextures(1, &it->second.texture);
        entries_.erase(it);
    }
    released_.clear();
}

// The renderer returned lives until its endTarget. That call removes the newest one, so nested
// targets have to end in the reverse order of their beginning.
Renderer& GlBackend::beginTarget(Texture& target) {
    flush();
    Entry& e = targetEntry(target);
    targets_.emplace_back(*this, e.framebuffer, e.width, e.height);
    return targets_.back();
}

void GlBackend::endTarget(Texture& target) {
    flush();
    if (auto it = entries_.find(target.id()); it != entries_.end()) {
        // The GPU copy is now newer than the image. The revision stays as it is, so entryFor does
        // not upload the old pixels over the drawing.
        it->second.drawnSinceRead = true;
    }
    if (!targets_.empty()) {
        targets_.pop_back();
    }
}

// Flushes and binds first, so the pixels include everything queued. GL returns the bottom row
// first, and the copy loop turns the rows over, undoing the flip made by upload.
void GlBackend::readFramebuffer(unsigned framebuffer, int width, int height, Image& into) {
    flush();
    bind(GlRenderer(*this, framebuffer, width, height));
    if (into.width() != width || into.height() != height) {
        into = Image(width, height);
    }
    const std::size_t stride = into.stride();
    scratch_.resize(std::max(scratch_.size(), stride * static_cast<std::size_t>(height)));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, scratch_.data());
    check("a read back");
    for (int y = 0; y < height; ++y) {
        std::memcpy(into.row(y),
                    scratch_.data() + stride * static_cast<std::size_t>(height - 1 - y), stride);
    }
    ++stats_.readbacks;
}

// Brings the image up to date with what the GPU drew, and does nothing if it already is. The
// texture's revision does not move, so the pixels are not uploaded straight back.
void GlBackend::readTarget(const Texture& target) {
    auto it = entries_.find(target.id());
    if (it == entries_.end() || !it->second.drawnSinceRead || !target.sharedImage()) {
        return;
    }
    Entry& e = it->second;
    readFramebuffer(e.framebuffer, e.width, e.height, *target.sharedImage());
    e.drawnSinceRead = false;
}

void GlBackend::writeStatsIfAsked() const {
    const char* file = std::getenv("VELMORA_GL_STATS");
    if (file == nullptr || *file == '\0') {
        return;
    }
    // An existing file is overwritten; one that cannot be opened is passed over in silence.
    if (std::FILE* out = std::fopen(file, "w")) {
        std::fprintf(out, "uploads %llu\nreadbacks %llu\ndrawCalls %llu\n",
                     static_cast<unsigned long long>(stats_.uploads),
                     static_cast<unsigned long long>(stats_.readbacks),
                     static_cast<unsigned long long>(stats_.drawCalls));
        std::fclose(out);
    }
}

void GlBackend::saveTargets() {
    // This also empties the list of released textures, so the flush inside readFramebuffer erases
    // no entry while the loop walks over them.
    flush();
    for (auto& [id, e] : entries_) {
        (void)id;
        if (e.framebuffer == 0 || !e.drawnSinceRead) {
            continue;
        }
        // Null when nobody holds the image any more; its drawing is then not worth reading.
        if (const std::shared_ptr<Image> image = e.image.lock()) {
            readFramebuffer(e.framebuffer, e.width, e.height, *image);
            e.drawnSinceRead = false;
        }
    }
}

void GlBackend::drawToImage(Image& image, void (*draw)(Renderer&, void*), void* context) {
    if (image.empty()) {
        return;
    }
    // Has to come before the renderer is made, which takes the framebuffer and size set here. At
    // an unchanged size the previous picture is still in it, so `draw` should clear if it does not
    // cover everything.
    prepareFrame(image.width(), image.height());
    GlRenderer renderer(*this, frameBuffer_, frameWidth_, frameHeight_);
    // The renderer lives only for this call, so the callback must not keep a reference to it.
    draw(renderer, context);
    readFramebuffer(frameBuffer_, frameWidth_, frameHeight_, image);
}

void GlBackend::drawOffScreen(int width, int height, void (*draw)(Renderer&, void*),
                              void* context) {
    if (width <= 0 || height <= 0) {
        return;
    }
    prepareFrame(width, height);
    GlRenderer renderer(*this, frameBuffer_, frameWidth_, frameHeight_);
    draw(renderer, context);
    // Nothing is read back here, so the last batch has to be sent explicitly.
    flush();
}

// One texture and framebuffer serve all off-screen frames. Their storage is made again whenever
// either side differs, for a smaller size as well as a larger one.
void GlBackend::prepareFrame(int width, int height) {
    flush();
    if (frameBuffer_ == 0) {
        glGenTextures(1, &frameTexture_);
        glBindTexture(GL_TEXTURE_2D, frameTexture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenFramebuffers(1, &frameBuffer_);
    }
    if (frameWidth_ != width || frameHeight_ != height) {
        glBindTexture(GL_TEXTURE_2D, frameTexture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frameTexture_,
                               0);
        boundFramebuffer_ = frameBuffer_;
        viewportWidth_ = -1;
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            throw std::runtime_error("GL off-screen framebuffer is incomplete");
        }
        check("the off-screen framebuffer");
        // Noted only once the framebuffer is complete, so a size that failed is set up again on
        // the next try.
        frameWidth_ = width;
        frameHeight_ = height;
    }
}

// Makes no GL call: the next clear or draw notices the new sizes and binds them. Width and height
// span the drawing coordinates, the window sizes the viewport: with 960 over a window of 1920, x =
// 480 lands on pixel 960. The same renderer is returned each time, so a later call changes the one
// handed out before.
Renderer& GlBackend::screen(int width, int height, int windowWidth, int windowHeight) {
    screen_.width_ = width;
    screen_.height_ = height;
    screen_.viewportWidth_ = windowWidth;
    screen_.viewportHeight_ = windowHeight;
    return screen_;
}

}  // namespace engine::gl
