#pragma once

#include <memory>
#include <string>

#include "engine/render/gl/EglContext.h"

struct SDL_Window;

// An OpenGL ES 2 context through EGL drawing into the SDL window; null, with the reason in
// `why`, when none can be had. (Kept apart: the native window headers define macros that
// clash with ordinary names.)
std::unique_ptr<engine::gl::EglContext> makeWindowContext(SDL_Window* window, std::string* why);
