/*
 * Gets the native handles behind an SDL window and builds an EGL context on them, which works only
 * where SDL runs on X11.
 */
#include "desktop/GlWindow.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>
#include <SDL_syswm.h>

std::unique_ptr<engine::gl::EglContext> makeWindowContext(SDL_Window* window, std::string* why) {
    SDL_SysWMinfo info;
    // SDL compares this version with its own before filling the struct, so it must be set first.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) {
        *why = std::string("no native window: ") + SDL_GetError();
        return nullptr;
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
        return engine::gl::EglContext::createForWindow(EGL_PLATFORM_X11_KHR, info.info.x11.display,
                                                       &info.info.x11.window, why);
    }
#endif
    *why = "the window is not an X11 window";
    return nullptr;
}
