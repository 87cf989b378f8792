/*
 * Checks each presented frame against what the display really holds: presented() works out the
 * expected picture with meant(), fetches the actual one through readWindow(), brings the expected
 * channels down to the display's depth and compares the two. Frames that differ and frames that
 * could not be read are counted apart, and the destructor writes the totals, so the file appears
 * only once the object is destroyed. In a build without X11 support readWindow() gives nothing and
 * each frame counts as unread.
 */
#include "desktop/WindowCheck.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11) && defined(VELMORA_X11)
#include <X11/Xutil.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

using engine::Image;

namespace {

#if defined(SDL_VIDEO_DRIVER_X11) && defined(VELMORA_X11)
// Xlib's default handler ends the process on an error; with this one in place a failed XGetImage
// returns null and the frame is merely unread.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

// Position of the mask's lowest set bit: 0xff00 gives 8. A mask of zero gives 0; without that test
// the loop would not end.
int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The window's pixels as the display holds them: each colour channel's value as it is stored,
// in bits[c] bits.
struct Shown {
    Image picture;
    int bits[3];
};

int bitsOf(unsigned long mask) {
    int n = 0;
    for (; mask != 0; mask >>= 1) {
        n += static_cast<int>(mask & 1);
    }
    return n;
}

// None where the display cannot give the window's pixels.
std::optional<Shown> readWindow(SDL_Window* window, int width, int height) {
    SDL_SysWMinfo info;
    // SDL compares this version with its own before filling the structure, so it has to be set
    // first.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    Display* display = info.info.x11.display;
    XWindowAttributes attributes;
    // XGetImage fails on a window that is not viewable or is smaller than the area asked for. A
    // larger window passes, and its top-left part is read.
    if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0 ||
        attributes.map_state != IsViewable || attributes.width < width ||
        attributes.height < height) {
        return std::nullopt;
    }
    // Errors of requests made earlier arrive here, while the usual handler is still installed, so
    // they are not swallowed with the read's own.
    XSync(display, False);
    const auto previous = XSetErrorHandler(ignoreError);
    XImage* shot = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (shot == nullptr) {
        return std::nullopt;
    }
    const unsigned long masks[] = {shot->red_mask, shot->green_mask, shot->blue_mask};
    Shown shown{Image(width, height), {bitsOf(masks[0]), bitsOf(masks[1]), bitsOf(masks[2])}};
    Image& picture = shown.picture;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.row(y);
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            for (int c = 0; c < 3; ++c) {
                // The value is moved down to bit 0 but not stretched to 8 bits: under a red mask
                // of 0xf800, pixel 0xffff gives 31, not 255.
                row[4 * x + c] = static_cast<std::uint8_t>((pixel & masks[c]) >> shiftOf(masks[c]));
            }
            row[4 * x + 3] = 255;
        }
    }
    XDestroyImage(shot);
    return shown;
}
#else
std::optional<Shown> readWindow(SDL_Window*, int, int) {
    return std::nullopt;
}
#endif

// The picture as the window should show it: its colour channels, at its size or each pixel the
// mean of a 2 x 2 block rounded to nearest.
Image meant(const Image& picture, bool halved) {
    const int step = halved ? 2 : 1;
    // At half size an odd last column or row of the picture is dropped.
    Image out(picture.width() / step, picture.height() / step);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < step; ++dy) {
                    for (int dx = 0; dx < step; ++dx) {
                        sum += picture.row(step * y + dy)[4 * (step * x + dx) + c];
                    }
                }
                const int n = step * step;
                // Adding n / 2 rounds to nearest: a sum of 10 over four pixels gives 12 / 4 = 3.
                // At full size n is 1, so the value passes unchanged.
                out.row(y)[4 * x + c] = static_cast<std::uint8_t>((sum + n / 2) / n);
            }
            // Alpha is 255 here and in readWindow(), so only the colours can make the pictures
            // differ.
            out.row(y)[4 * x + 3] = 255;
        }
    }
    return out;
}

}  // namespace

std::unique_ptr<WindowCheck> WindowCheck::fromEnvironment(SDL_Window* window,
                                                          std::string presenter) {
    const char* file = std::getenv("VELMORA_CHECK_WINDOW");
    if (file == nullptr || *file == '\0' || window == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<WindowCheck>(new WindowCheck(window, file, std::move(presenter)));
}

WindowCheck::~WindowCheck() {
    if (std::FILE* out = std::fopen(file_.c_str(), "w")) {
        std::fprintf(out, "presented %llu\ndiffering %llu\nunread %llu\npixels %s\n",
                     static_cast<unsigned long long>(presented_),
                     static_cast<unsigned long long>(differing_),
                     static_cast<unsigned long long>(unread_), presenter_.c_str());
        std::fclose(out);
    }
}

void WindowCheck::presented(const Image& picture, bool halved) {
    // Counted before the read, so the total includes the unread frames.
    ++presented_;
    Image expected = meant(picture, halved);
    const std::optional<Shown> shown = readWindow(window_, expected.width(), expected.height());
    if (!shown) {
        ++unread_;
        return;
    }
    // A display of fewer bits a channel keeps each channel's top bits.
    for (int y = 0; y < expected.height(); ++y) {
        std::uint8_t* row = expected.row(y);
        for (int x = 0; x < expected.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                // Matches the unstretched values of readWindow(): for a 5-bit channel 255 >> 3 is
                // 31. The max keeps the shift from going negative on channels wider than 8 bits.
                row[4 * x + c] =
                    static_cast<std::uint8_t>(row[4 * x + c] >> std::max(0, 8 - shown->bits[c]));
            }
        }
    }
    if (!(shown->picture == expected)) {
        ++differing_;
    }
}
