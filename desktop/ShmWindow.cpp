#include "desktop/ShmWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(VELMORA_XSHM)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#define VELMORA_SHM_WINDOW 1
#endif

#if defined(VELMORA_SHM_WINDOW)

namespace {

bool attachFailed = false;

int noteAttachError(Display*, XErrorEvent*) {
    attachFailed = true;
    return 0;
}

bool littleEndian() {
    const std::uint32_t one = 1;
    std::uint8_t first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

}  // namespace

struct ShmWindow::State {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;
    int completion = 0;    // the completion event's type
    bool pending = false;  // a put the server has not said it has read
    std::size_t capacity = 0;
    std::size_t used = 0;  // bytes of the segment asked for since the last present
    struct Area {
        engine::PixelRect rect;
        std::size_t offset;
        int widthInPixels;  // of its rows, padded
    };
    std::vector<Area> areas;
    windowpixels::Order order = windowpixels::Order::Same;

    ~State() {
        if (display == nullptr) {
            return;
        }
        if (pending) {
            wait();
        }
        if (attached) {
            XShmDetach(display, &segment);
            XSync(display, False);
        }
        if (image != nullptr) {
            image->data = nullptr;  // the segment's, freed below
            XDestroyImage(image);
        }
        if (segment.shmaddr != nullptr && segment.shmaddr != reinterpret_cast<char*>(-1)) {
            shmdt(segment.shmaddr);
        }
        if (gc != nullptr) {
            XFreeGC(display, gc);
        }
        XCloseDisplay(display);
    }

    void wait() {
        while (pending) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == completion) {
                pending = false;
            }
        }
    }
};

std::unique_ptr<ShmWindow> ShmWindow::open(SDL_Window* window, std::string* why) {
    const char* off = std::getenv("VELMORA_NO_SHM");
    if (off != nullptr && *off != '\0' && std::strcmp(off, "0") != 0) {
        *why = "VELMORA_NO_SHM is set";
        return nullptr;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        *why = "the window is not on an X display";
        return nullptr;
    }
    auto s = std::make_unique<State>();
    // A connection of its own: its events are the puts' completions alone, which SDL's event
    // loop would otherwise take.
    s->display = XOpenDisplay(DisplayString(info.info.x11.display));
    if (s->display == nullptr) {
        *why = "cannot open the display";
        return nullptr;
    }
    s->window = info.info.x11.window;
    if (XShmQueryExtension(s->display) != True) {
        *why = "the display has no shared memory extension";
        return nullptr;
    }
    XWindowAttributes attributes;
    if (XGetWindowAttributes(s->display, s->window, &attributes) == 0 ||
        attributes.visual == nullptr ||
        (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor)) {
        // (SDL's window takes a direct-colour visual where there is one, its ramps straight.)
        *why = "the window's colours are not given by their channels' bits";
        return nullptr;
    }
    s->image =
        XShmCreateImage(s->display, attributes.visual, static_cast<unsigned>(attributes.depth),
                        ZPixmap, nullptr, &s->segment, static_cast<unsigned>(attributes.width),
                        static_cast<unsigned>(attributes.height));
    if (s->image == nullptr) {
        *why = "cannot make a shared image";
        return nullptr;
    }
    const XImage& image = *s->image;
    const bool hostOrder = (image.byte_order == LSBFirst) == littleEndian();
    if (image.bits_per_pixel != 32 || !hostOrder || image.green_mask != 0xff00) {
        *why = "the window's pixels are not 32 bits of 8-bit channels";
        return nullptr;
    }
    if (image.red_mask == 0xff && image.blue_mask == 0xff0000) {
        s->order = windowpixels::Order::Same;
    } else if (image.red_mask == 0xff0000 && image.blue_mask == 0xff) {
        s->order = windowpixels::Order::RedBlueSwapped;
    } else {
        *why = "the window's pixels are not 32 bits of 8-bit channels";
        return nullptr;
    }
    // Room for the window twice over: the rectangles of a frame may overlap, and their rows are
    // padded (a frame that needs more is put in parts).
    const std::size_t bytes = 2 * 4 * static_cast<std::size_t>((image.width + 15) / 16 * 16) *
                              static_cast<std::size_t>(image.height);
    s->capacity = bytes;
    s->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (s->segment.shmid < 0) {
        *why = "cannot make a shared memory segment";
        return nullptr;
    }
    s->segment.shmaddr = static_cast<char*>(shmat(s->segment.shmid, nullptr, 0));
    if (s->segment.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(s->segment.shmid, IPC_RMID, nullptr);
        *why = "cannot map the shared memory segment";
        return nullptr;
    }
    s->image->data = s->segment.shmaddr;
    s->segment.readOnly = True;
    // A server on another machine cannot attach it: that fails as an error, not a result.
    attachFailed = false;
    const auto previous = XSetErrorHandler(noteAttachError);
    const bool attached = XShmAttach(s->display, &s->segment) == True;
    XSync(s->display, False);
    XSetErrorHandler(previous);
    // Freed once both sides have let go of it, however the process ends.
    shmctl(s->segment.shmid, IPC_RMID, nullptr);
    if (!attached || attachFailed) {
        *why = "the display cannot share memory with this process";
        return nullptr;
    }
    s->attached = true;
    s->gc = XCreateGC(s->display, s->window, 0, nullptr);
    s->completion = XShmGetEventBase(s->display) + ShmCompletion;
    return std::unique_ptr<ShmWindow>(new ShmWindow(std::move(s)));
}

int ShmWindow::width() const {
    return state_->image->width;
}

int ShmWindow::height() const {
    return state_->image->height;
}

windowpixels::Order ShmWindow::order() const {
    return state_->order;
}

std::uint8_t* ShmWindow::area(const engine::PixelRect& rect, std::size_t* pitch) {
    State& s = *state_;
    s.wait();
    // Rows of whole cache lines, each area from a line's start.
    const int widthInPixels = (rect.x1 - rect.x0 + 15) / 16 * 16;
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(widthInPixels);
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(rect.y1 - rect.y0);
    if (s.used + bytes > s.capacity) {
        present();
        s.wait();
    }
    const State::Area a{rect, s.used, widthInPixels};
    s.areas.push_back(a);
    s.used += bytes;
    *pitch = rowBytes;
    return reinterpret_cast<std::uint8_t*>(s.segment.shmaddr) + a.offset;
}

void ShmWindow::present() {
    State& s = *state_;
    for (std::size_t i = 0; i < s.areas.size(); ++i) {
        const State::Area& a = s.areas[i];
        // The area as an image of its own within the segment.
        XImage view = *s.image;
        view.width = a.widthInPixels;
        view.height = a.rect.y1 - a.rect.y0;
        view.bytes_per_line = 4 * a.widthInPixels;
        view.data = s.segment.shmaddr + a.offset;
        // Requests are taken in order: the last put's completion tells of all of them.
        const bool last = i + 1 == s.areas.size();
        XShmPutImage(s.display, s.window, s.gc, &view, 0, 0, a.rect.x0, a.rect.y0,
                     static_cast<unsigned>(a.rect.x1 - a.rect.x0),
                     static_cast<unsigned>(a.rect.y1 - a.rect.y0), last ? True : False);
        s.pending = s.pending || last;
    }
    s.areas.clear();
    s.used = 0;
    XFlush(s.display);
}

void ShmWindow::finish() {
    state_->wait();
}

#else

struct ShmWindow::State {};

std::unique_ptr<ShmWindow> ShmWindow::open(SDL_Window*, std::string* why) {
    *why = "built without the X shared memory extension";
    return nullptr;
}

int ShmWindow::width() const {
    return 0;
}

int ShmWindow::height() const {
    return 0;
}

windowpixels::Order ShmWindow::order() const {
    return windowpixels::Order::Same;
}

std::uint8_t* ShmWindow::area(const engine::PixelRect&, std::size_t* pitch) {
    *pitch = 0;
    return nullptr;
}

void ShmWindow::present() {}

void ShmWindow::finish() {}

#endif

ShmWindow::ShmWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}

ShmWindow::~ShmWindow() = default;
