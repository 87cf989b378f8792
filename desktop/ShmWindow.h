#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "desktop/WindowPixels.h"
#include "engine/core/Geometry.h"

struct SDL_Window;

// The window's pixels in memory shared with the X server, put by the player itself on a connection
// of its own: each frame's changed rectangles, each in pixels of its own one after the other (a
// few pages touched for each, not one or two a row), are sent with no round trip, and the memory
// is written again only once the server says it has read the last put. Kept apart: the X headers
// define macros that clash with ordinary names.
class ShmWindow {
  public:
    // Null, with the reason in `why`, where the window is not on an X display that shares memory
    // with this process (another video driver, a remote display) or its pixels are not 32 bits
    // of 8-bit channels. VELMORA_NO_SHM set to anything but "" or "0" asks for null too.
    static std::unique_ptr<ShmWindow> open(SDL_Window* window, std::string* why);
    ~ShmWindow();
    ShmWindow(const ShmWindow&) = delete;
    ShmWindow& operator=(const ShmWindow&) = delete;

    int width() const;
    int height() const;
    windowpixels::Order order() const;
    // Where the pixels of window rectangle `rect` (not empty, within width() x height()) are to
    // be written: its first pixel, rows `*pitch` bytes apart. Put on the window by the next
    // present(), after those asked for before it.
    std::uint8_t* area(const engine::PixelRect& rect, std::size_t* pitch);
    // Puts the rectangles asked for since the last present() on the window.
    void present();
    // Returns once the server has put all that was sent on the window.
    void finish();

  private:
    struct State;
    explicit ShmWindow(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
