#pragma once

#include <memory>
#include <string>

namespace engine::gl {

// An OpenGL ES 2 context made through EGL, current on the thread that made it.
class EglContext {
  public:
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    // Whether EGL has a surfaceless display to make contexts on (false on a machine without
    // Mesa's EGL, or without any EGL at all).
    static bool hasSurfacelessDisplay();
    // A context without any surface (Mesa's surfaceless platform): everything is drawn into
    // framebuffer objects. Null, with the reason in `why`, when none can be had.
    static std::unique_ptr<EglContext> createSurfaceless(std::string* why);
    // A context drawing into a window. `platform` is an EGL platform enum (X11, Wayland, ...),
    // `nativeDisplay` the platform's display and `nativeWindow` points at its window handle.
    // The configuration has 8 bits a colour channel and alpha, 24 of depth and 8 of stencil.
    static std::unique_ptr<EglContext> createForWindow(unsigned platform, void* nativeDisplay,
                                                       void* nativeWindow, std::string* why);

    bool makeCurrent();
    // Shows the window's back buffer; false when the surface is gone.
    bool swapBuffers();
    // The window surface's size in pixels (0 × 0 without one).
    int surfaceWidth() const;
    int surfaceHeight() const;
    // The renderer's own name (GL_RENDERER).
    std::string rendererName() const;

  private:
    EglContext() = default;
    // Takes the display's context (and surface, or null) as one, current; null, with the
    // reason, when it cannot be made current (the destructor then frees them).
    static std::unique_ptr<EglContext> adopt(void* display, void* config, void* context,
                                             void* surface, std::string* why);

    void* display_ = nullptr;
    void* config_ = nullptr;
    void* context_ = nullptr;
    void* surface_ = nullptr;
};

}  // namespace engine::gl
