/*
 * Makes OpenGL ES 2 contexts through EGL, for a window or with no surface at all, and owns them
 * until destruction. Both creators take the same path: initialise the platform's display, choose a
 * configuration, make a context, then hand everything to adopt, which makes it current. A step
 * that fails leaves its reason in the caller's string and ends in null. The other methods work on
 * the stored handles, where a null surface stands for a context without a window.
 */
#include "engine/render/gl/EglContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>

namespace engine::gl {

namespace {

// Looks for a whole name in EGL's space-separated list. A null list, which eglQueryString gives
// when it fails, counts as holding nothing.
bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) {
        return false;
    }
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        // A hit counts only when it fills a whole word. Looking for EGL_KHR_image in
        // "EGL_KHR_image_base EGL_KHR_image", the first hit is followed by an underscore and
        // passed over; the second stands between a space and the end, and matches.
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) {
            return true;
        }
    }
    return false;
}

// eglGetError tells how the thread's last EGL call went and resets that state, so this has to run
// before any further EGL call, clean-up included.
std::string eglError(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

// A caller that does not want the reason passes null, and the text is dropped.
void fail(std::string* why, std::string reason) {
    if (why != nullptr) {
        *why = std::move(reason);
    }
}

// The platform's display, initialised; EGL_NO_DISPLAY, with the reason, when there is none.
// `getting` names the lookup in the reason.
EGLDisplay initializedDisplay(EGLenum platform, void* native, const char* getting,
                              std::string* why) {
    EGLDisplay dpy = eglGetPlatformDisplay(platform, native, nullptr);
    if (dpy == EGL_NO_DISPLAY) {
        fail(why, eglError(getting));
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0;
    EGLint minor = 0;
    // Initialising a display that is already initialised has no effect beyond returning its
    // version, so each creator can come through here without asking whether another did before.
    if (eglInitialize(dpy, &major, &minor) == EGL_FALSE) {
        fail(why, eglError("eglInitialize"));
        return EGL_NO_DISPLAY;
    }
    return dpy;
}

// An OpenGL ES 2 context of `config`; EGL_NO_CONTEXT, with the reason, when none can be made.
EGLContext createEs2Context(EGLDisplay dpy, EGLConfig config, std::string* why) {
    // eglCreateContext makes a context of the API bound to this thread, so OpenGL ES is bound
    // first. The version is asked for too, since EGL would otherwise default to OpenGL ES 1.
    if (eglBindAPI(EGL_OPENGL_ES_API) == EGL_FALSE) {
        fail(why, eglError("eglBindAPI(OpenGL ES)"));
        return EGL_NO_CONTEXT;
    }
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attributes);
    if (ctx == EGL_NO_CONTEXT) {
        fail(why, eglError("eglCreateContext(OpenGL ES 2)"));
    }
    return ctx;
}

}  // namespace

EglContext::~EglContext() {
    auto* dpy = static_cast<EGLDisplay>(display_);
    if (dpy == EGL_NO_DISPLAY) {
        return;
    }
    // EGL puts off destroying a context or surface while it is current, so they are released
    // first. This leaves the thread with no current context, even if another EglContext was the
    // current one; that one then needs makeCurrent again.
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != nullptr) {
        eglDestroyContext(dpy, static_cast<EGLContext>(context_));
    }
    if (surface_ != nullptr) {
        eglDestroySurface(dpy, static_cast<EGLSurface>(surface_));
    }
    eglReleaseThread();
    // The display stays initialised: EGL displays are shared by the process, and a later
    // context (a test after another) finds it ready.
}

bool EglContext::hasSurfacelessDisplay() {
    if (!hasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS),
                      "EGL_MESA_platform_surfaceless")) {
        return false;
    }
    // The extension only says that the platform is known; initialising the display shows whether
    // it works. The reason for a failure is not kept.
    return initializedDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                              "eglGetPlatformDisplay(surfaceless)", nullptr) != EGL_NO_DISPLAY;
}

std::unique_ptr<EglContext> EglContext::createSurfaceless(std::string* why) {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        fail(why, "EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless)");
        return nullptr;
    }
    EGLDisplay dpy = initializedDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                        "eglGetPlatformDisplay(surfaceless)", why);
    if (dpy == EGL_NO_DISPLAY) {
        return nullptr;
    }
    // The platform and this ability are separate extensions, one of EGL itself and one of the
    // display. Without the second, adopt could not make the context current with EGL_NO_SURFACE.
    if (!hasExtension(eglQueryString(dpy, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        fail(why, "the EGL display cannot make a context current without a surface");
        return nullptr;
    }
    const EGLint attributes[] = {EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_ES2_BIT,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The call can succeed and still match nothing, so the count is checked as well.
    if (eglChooseConfig(dpy, attributes, &config, 1, &count) == EGL_FALSE || count < 1) {
        fail(why, "no EGL configuration with 8-bit RGBA for OpenGL ES 2");
        return nullptr;
    }
    EGLContext ctx = createEs2Context(dpy, config, why);
    if (ctx == EGL_NO_CONTEXT) {
        return nullptr;
    }
    return adopt(dpy, config, ctx, EGL_NO_SURFACE, why);
}

std::unique_ptr<EglContext> EglContext::createForWindow(unsigned platform, void* nativeDisplay,
                                                        void* nativeWindow, std::string* why) {
    EGLDisplay dpy = initializedDisplay(platform, nativeDisplay, "eglGetPlatformDisplay", why);
    if (dpy == EGL_NO_DISPLAY) {
        return nullptr;
    }
    // 8 bits a channel with alpha, 24 of depth and 8 of stencil; a window whose visual has no
    // alpha takes the same without it. The first configuration the window accepts is used.
    EGLConfig config = nullptr;
    // Stays EGL_NO_SURFACE until a window surface is made; both loops below stop on it.
    EGLSurface surface = EGL_NO_SURFACE;
    for (const EGLint alpha : {8, 0}) {
        const EGLint attributes[] = {EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     alpha,
                                     EGL_DEPTH_SIZE,
                                     24,
                                     EGL_STENCIL_SIZE,
                                     8,
                                     EGL_SURFACE_TYPE,
                                     EGL_WINDOW_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_ES2_BIT,
                                     EGL_NONE};
        EGLConfig configs[64];
        EGLint count = 0;
        if (eglChooseConfig(dpy, attributes, configs, 64, &count) == EGL_FALSE) {
            continue;
        }
        // The loop ends on the first surface made, so `config` is left at the one that made it:
        // with two refused and the third accepted, it is configs[2]. The context must be created
        // with that same configuration to fit the surface.
        for (EGLint i = 0; i < count && surface == EGL_NO_SURFACE; ++i) {
            surface = eglCreatePlatformWindowSurface(dpy, configs[i], nativeWindow, nullptr);
            config = configs[i];
        }
        if (surface != EGL_NO_SURFACE) {
            break;
        }
    }
    if (surface == EGL_NO_SURFACE) {
        // The code comes from the last EGL call made above, so 0x3000 (success) here means that no
        // configuration was offered for the window to refuse.
        fail(why, eglError("no EGL configuration of RGB(A) 888(8), depth 24 and stencil 8 fits "
                           "the window: eglCreatePlatformWindowSurface"));
        return nullptr;
    }
    EGLContext ctx = createEs2Context(dpy, config, why);
    if (ctx == EGL_NO_CONTEXT) {
        // Nothing owns the surface before adopt, so it is destroyed by hand here.
        eglDestroySurface(dpy, surface);
        return nullptr;
    }
    return adopt(dpy, config, ctx, surface, why);
}

std::unique_ptr<EglContext> EglContext::adopt(void* display, void* config, void* context,
                                              void* surface, std::string* why) {
    // The handles are stored before the context is made current, so from here on the object owns
    // them and a failure frees them through the destructor.
    std::unique_ptr<EglContext> result(new EglContext());
    result->display_ = display;
    result->config_ = config;
    result->context_ = context;
    result->surface_ = surface;
    if (!result->makeCurrent()) {
        // The error is read before `result` is destroyed, because the destructor's own EGL calls
        // would replace it.
        fail(why, eglError("eglMakeCurrent"));
        return nullptr;
    }
    return result;
}

// The one surface serves for both drawing and reading; without it EGL gets EGL_NO_SURFACE for
// both.
bool EglContext::makeCurrent() {
    auto* surface = surface_ != nullptr ? static_cast<EGLSurface>(surface_) : EGL_NO_SURFACE;
    return eglMakeCurrent(static_cast<EGLDisplay>(display_), surface, surface,
                          static_cast<EGLContext>(context_)) == EGL_TRUE;
}

bool EglContext::swapBuffers() {
    if (surface_ == nullptr) {
        return false;
    }
    return eglSwapBuffers(static_cast<EGLDisplay>(display_), static_cast<EGLSurface>(surface_)) ==
           EGL_TRUE;
}

// Asks EGL each time rather than keeping a size, so a resized window is followed. The zero stays
// when there is no surface.
int EglContext::surfaceWidth() const {
    EGLint w = 0;
    if (surface_ != nullptr) {
        eglQuerySurface(static_cast<EGLDisplay>(display_), static_cast<EGLSurface>(surface_),
                        EGL_WIDTH, &w);
    }
    return w;
}

int EglContext::surfaceHeight() const {
    EGLint h = 0;
    if (surface_ != nullptr) {
        eglQuerySurface(static_cast<EGLDisplay>(display_), static_cast<EGLSurface>(surface_),
                        EGL_HEIGHT, &h);
    }
    return h;
}

// glGetString answers for the context current on the calling thread, so this one has to be
// current. A null answer becomes an empty string.
std::string EglContext::rendererName() const {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name != nullptr ? name : "";
}

}  // namespace engine::gl
