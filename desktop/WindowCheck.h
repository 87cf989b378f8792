#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/render/Image.h"

struct SDL_Window;

// Where VELMORA_CHECK_WINDOW names a file: after every software frame presented, the window's
// pixels are read back from the display and compared with the picture meant (the frame, or its
// 2 x 2 means where the window is half its size). The file gets, at exit, "presented N",
// "differing M" (frames whose window pixels were not the picture's), "unread K" (frames the
// display could not give back) and "pixels P" (P: how the pixels reach the window).
class WindowCheck {
  public:
    // Null when not asked for.
    static std::unique_ptr<WindowCheck> fromEnvironment(SDL_Window* window, std::string presenter);
    ~WindowCheck();
    WindowCheck(const WindowCheck&) = delete;
    WindowCheck& operator=(const WindowCheck&) = delete;

    // `picture` was presented, at its own size or `halved`.
    void presented(const engine::Image& picture, bool halved);

  private:
    WindowCheck(SDL_Window* window, std::string file, std::string presenter)
        : window_(window), file_(std::move(file)), presenter_(std::move(presenter)) {}

    SDL_Window* window_;
    std::string file_;
    std::string presenter_;
    std::uint64_t presented_ = 0;
    std::uint64_t differing_ = 0;
    std::uint64_t unread_ = 0;
};
