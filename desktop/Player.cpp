/*
 * Shows the game in an SDL window and feeds it the window's input. The constructor settles on one
 * way to the screen: OpenGL ES, direct writes into shared or SDL surface pixels, or an SDL
 * renderer with a texture. After attach(), run() steps the driver one frame at a time, and the
 * frame hook, afterFrame(), does the rest: host tick, events, queued input, then presenting and
 * sleeping unless the game is behind real time. present() sends only what changed, with presented_
 * set to false forcing a full redraw. A press belongs to the overlays or to the game until its
 * release.
 */
#include "desktop/Player.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "desktop/DesktopHost.h"
#include "desktop/GlWindow.h"
#include "desktop/ShmWindow.h"
#include "desktop/WindowCheck.h"
#include "desktop/WindowPixels.h"
#include "driver/GameDriver.h"
#include "driver/Recorder.h"
#include "engine/events/Touch.h"
#include "engine/render/Canvas.h"
#include "engine/render/gl/EglContext.h"
#include "engine/render/gl/GlBackend.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

// Real time further behind than this is dropped rather than caught up.
constexpr double kMostBehind = 0.25;

double fitZoom(Size frame) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
        return 1.0;
    }
    // Shown pixel for pixel where the frame fits the screen (nothing to scale each frame),
    // shrunk with a margin where it does not.
    if (frame.width <= usable.w && frame.height <= usable.h) {
        return 1.0;
    }
    // The tighter side decides: a 1000 x 2000 frame on a usable 1900 x 1000 area gives min(1.805,
    // 0.475), so the zoom is 0.475.
    const double fit = std::min(usable.w * 0.95 / frame.width, usable.h * 0.95 / frame.height);
    return std::min(1.0, fit);
}

// How a window surface's 32-bit pixels order their bytes against the frame's R, G, B, A; none
// for any other format.
std::optional<windowpixels::Order> orderOf(Uint32 format) {
    switch (format) {
        // On a little-endian machine both formats lie in memory as R, G, B and a fourth byte, like
        // the frame; the next pair lies as B, G, R.
        case SDL_PIXELFORMAT_RGBA32:
        case SDL_PIXELFORMAT_XBGR8888:
            return windowpixels::Order::Same;
        case SDL_PIXELFORMAT_ARGB8888:
        case SDL_PIXELFORMAT_XRGB8888:
            return windowpixels::Order::RedBlueSwapped;
        default:
            return std::nullopt;
    }
}

// The rectangles of `image` into `window` by SDL's own conversion, for any other pixel format.
void blitThroughSdl(const Image& image, const std::vector<SDL_Rect>& rects, SDL_Surface* window) {
    // The surface only borrows the image's pixels, so freeing it leaves them alone; the const_cast
    // is there because SDL takes a non-const pointer, though the blit only reads.
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(image.data()), image.width(), image.height(), 32,
        static_cast<int>(image.stride()), SDL_PIXELFORMAT_RGBA32);
    if (frame == nullptr) {
        return;
    }
    // Without this the frame's alpha would blend it over what the window held before.
    SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    for (const SDL_Rect& rect : rects) {
        // SDL may write the clipped rectangle back into the destination it is given, so each blit
        // gets its own copies.
        SDL_Rect from = rect;
        SDL_Rect to = rect;
        SDL_BlitSurface(frame, &from, window, &to);
    }
    SDL_FreeSurface(frame);
}

}  // namespace

namespace {

// Whether a GL_RENDERER names a rasteriser that runs on the processor.
bool isProcessorRasteriser(const std::string& renderer) {
    for (const char* name : {"llvmpipe", "softpipe", "SwiftShader"}) {
        // The name is searched for anywhere in the string, since drivers add details such as
        // versions around it.
        if (renderer.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Tries the ways of drawing from the fastest to the most general and returns at the first that
// works, so later members stay null or false. A zoom of zero or less asks for fitZoom(). Throws
// when no window or no way to draw can be had.
Player::Player(Size frame, double zoom, bool scripted, UseGl useGl)
    : frameSize_(frame), scripted_(scripted) {
    if (zoom <= 0) {
        zoom = fitZoom(frame);
    }
    const int w = std::max(1, static_cast<int>(std::lround(frame.width * zoom)));
    const int h = std::max(1, static_cast<int>(std::lround(frame.height * zoom)));
    // SDL reads this hint when a texture is created, so it must be set before the fallback at the
    // end makes one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    window_ = SDL_CreateWindow("Velmora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_SHOWN);
    if (window_ != nullptr && useGl != UseGl::never) {
        std::string why;
        if (startGl(&why)) {
            const std::string renderer = context_->rendererName();
            // With any other setting than `always`, a processor rasteriser is turned down and GL
            // is taken apart again before the software paths are tried on the same window.
            if (useGl == UseGl::always || !isProcessorRasteriser(renderer)) {
                return;
            }
            stopGl();
            std::cerr << "velmora: OpenGL ES 2 here is drawn by the processor (" << renderer
                      << "); drawing with the software renderer (--renderer gl to use it)\n";
        } else {
            std::cerr << "velmora: no OpenGL ES 2 for the window (" << why
                      << "); drawing with the software renderer\n";
        }
    }
    // The window's pixels go to the display as they are: in memory shared with the X server,
    // put by the player itself where it can; else through SDL's window surface, not through a
    // GL context of SDL's own.
    if (window_ != nullptr) {
        std::string why;
        shm_ = ShmWindow::open(window_, &why);
    }
    // Must be set before the first SDL_GetWindowSurface, which is when SDL chooses how to back the
    // surface. That call is skipped when shared memory was opened.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (window_ != nullptr && (shm_ || SDL_GetWindowSurface(window_) != nullptr)) {
        // Pixel for pixel, the frame's changed parts are copied straight into the window's
        // surface; at another size they are scaled first, only they.
        direct_ = true;
        if (w != static_cast<int>(frame.width) || h != static_cast<int>(frame.height)) {
            scaledDirect_ = true;
            // At exactly half size each window pixel is the mean of the 2 x 2 frame pixels it
            // covers (what the bilinear filter gives there), written straight into the surface.
            halved_ =
                2 * w == static_cast<int>(frame.width) && 2 * h == static_cast<int>(frame.height);
            // Held at window size. Other ratios are filtered into it; at half size it serves only
            // when SDL has to convert the pixel format.
            scaled_ = Image(w, h);
        }
        check_ = WindowCheck::fromEnvironment(window_, shm_ ? "shared" : "surface");
        return;
    }
    if (window_ != nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ != nullptr) {
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                     static_cast<int>(frame.width), static_cast<int>(frame.height));
    }
    if (texture_ == nullptr) {
        // The message is copied before release(), whose SDL calls could replace it. release() is
        // called by hand because a constructor that throws does not run the destructor.
        const std::string why = SDL_GetError();
        release();
        throw std::runtime_error("cannot open the window: " + why);
    }
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
}

Player::~Player() {
    release();
}

// Builds the context, then the backend on top of it. If the backend throws a runtime_error the
// context is dropped as well, so a false return leaves neither behind and the caller can go on
// with software drawing.
bool Player::startGl(std::string* why) {
    context_ = makeWindowContext(window_, why);
    if (!context_) {
        return false;
    }
    try {
        gl_ = std::make_unique<gl::GlBackend>();
    } catch (const std::runtime_error& e) {
        *why = e.what();
        context_.reset();
        return false;
    }
    setRenderBackend(gl_.get());
    const int w = static_cast<int>(frameSize_.width);
    const int h = static_cast<int>(frameSize_.height);
    // A frame-sized transparent layer that presentGl() draws the overlays into and lays over the
    // game.
    overlay_ = std::make_shared<Texture>("", std::make_shared<Image>(w, h));
    return true;
}

// Takes GL down in reverse order: the engine drops its plain pointer to the backend before the
// backend is destroyed, and the context outlives both the overlay texture and the backend. Does
// nothing harmful when GL never started.
void Player::stopGl() {
    if (gl_) {
        gl_->writeStatsIfAsked();
        setRenderBackend(nullptr);
        overlay_.reset();
        gl_.reset();
    }
    context_.reset();
}

// The hook goes first because it calls back into this object, and the window goes last because
// everything else draws into it. Pointers are cleared, so a second call finds nothing to destroy.
void Player::release() {
    detach();
    stopGl();
    check_.reset();
    shm_.reset();
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
}

void Player::attach(GameDriver& driver, DesktopHost& host) {
    driver_ = &driver;
    host_ = &host;
    input_ = std::make_unique<QueuedInput>(driver);
    online_ = driver.isOnline();
    driver.setFrameHook([this] { afterFrame(); });
    lastCounter_ = SDL_GetPerformanceCounter();
    // One step is owed from the start, so the first afterFrame() brings the debt to zero, presents
    // and then waits a whole step.
    owed_ = director().getAnimationInterval();
    present();
}

void Player::detach() {
    if (driver_ != nullptr) {
        // The hook holds `this`, so it must not stay in a driver that may outlive the player.
        driver_->setFrameHook({});
    }
    driver_ = nullptr;
    host_ = nullptr;
    input_.reset();
}

// Each pass is one game step; pacing, input and drawing happen in afterFrame(), through the hook
// set by attach(). Detaching, the driver's end or a quit request stops the loop.
void Player::run() {
    while (driver_ != nullptr && !driver_->ended() && !quit_) {
        driver_->frames(1);
    }
}

// owed_ is the real time the game has yet to play. With a step of 0.02 s and 0.07 s owed, the debt
// falls to 0.05 and 0.03 without presenting, then to 0.01, which presents and waits. Events and
// input are handled on skipped frames too, so a slow machine still responds.
void Player::afterFrame() {
    const double dt = director().getAnimationInterval();
    host_->tick();
    owed_ -= dt;
    pumpEvents();
    // Comes after pumpEvents(), so input queued in this frame is delivered in this frame.
    input_->deliver();
    if (recorder_ != nullptr) {
        recorder_->frame();
    }
    if (owed_ >= dt) {
        return;  // behind real time: step again before presenting
    }
    present();
    waitForNextFrame();
}

void Player::waitForNextFrame() {
    const double dt = director().getAnimationInterval();
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    for (;;) {
        const std::uint64_t now = SDL_GetPerformanceCounter();
        // Counts all the time since the last measurement, including drawing and any catch-up
        // steps, because lastCounter_ moves only here once attached.
        owed_ += static_cast<double>(now - lastCounter_) / frequency;
        lastCounter_ = now;
        if (owed_ >= dt || quit_) {
            break;
        }
        // One sleep to the next step, not whole milliseconds that fall short of it.
        std::this_thread::sleep_for(std::chrono::duration<double>(dt - owed_));
    }
    // After a stall of three seconds only 0.25 s is kept: with a step of 0.02 s the twelfth step
    // from here is the next one shown, instead of some 150 steps being run at once.
    owed_ = std::min(owed_, kMostBehind);
}

void Player::present() {
    if (driver_ == nullptr) {
        return;
    }
    const std::string overlays = host_->overlaySignature();
    // A window that needs its content again counts as changed overlays, which makes every path
    // below send the whole picture even if the game drew nothing new.
    const bool overlaysChanged = !presented_ || overlays != lastOverlays_;
    lastOverlays_ = overlays;
    if (gl_) {
        presentGl(overlaysChanged);
        return;
    }
    const int w = static_cast<int>(frameSize_.width);
    const int h = static_cast<int>(frameSize_.height);
    const auto overlaysShown = [&] {
        return host_->bannerShown() || host_->isModal() || !host_->toast().empty();
    };
    // Into the window's shared pixels, straight or halved, each rectangle goes as soon as it is
    // drawn, from the processor's caches: the last one to hold a pixel writes it last.
    const bool streamed =
        shm_ && !overlaysChanged && !overlaysShown() && (!scaledDirect_ || halved_);
    bool written = false;
    const auto write = [&](const PixelRect& r) {
        const Image& frame = incremental_.image();
        const int shift = halved_ ? 1 : 0;
        const PixelRect part = halved_ ? windowpixels::halvedRect(r) : r;
        // Clipped in window pixels against both the picture, halved if need be, and the shared
        // memory, since writeShared() does no clipping of its own.
        const PixelRect shown{std::max(part.x0, 0), std::max(part.y0, 0),
                              std::min({part.x1, frame.width() >> shift, shm_->width()}),
                              std::min({part.y1, frame.height() >> shift, shm_->height()})};
        if (shown.empty()) {
            return;
        }
        writeShared(frame, shown);
        written = true;
    };
    // Drawing happens inside this call, and with streaming on, `write` runs for the rectangles as
    // they are finished. The game's drawing may raise an overlay meanwhile, so overlaysShown() is
    // asked again afterwards.
    const auto& redrawn = incremental_.update(
        w, h, [](Renderer& r) { director().drawFrame(r); },
        streamed ? std::function<void(const PixelRect&)>(write) : nullptr);
    if (redrawn.empty() && !overlaysChanged) {
        return;  // the window shows this frame already
    }
    presented_ = true;
    const Image& frame = incremental_.image();
    const bool withOverlays = overlaysShown();
    if (streamed && !withOverlays) {
        if (written) {
            shm_->present();
        }
        if (check_) {
            shm_->finish();  // read back on SDL's connection, not ordered with the puts
            check_->presented(frame, halved_);
        }
        return;
    }
    // Else (the overlays came up while the frame was drawn) all of it goes again below.
    if (direct_) {
        const Image* picture = &frame;
        // From here an empty list means the whole picture, not nothing; scaleIntoWindow() and
        // presentDirect() follow the same rule.
        std::vector<PixelRect> parts = overlaysChanged ? std::vector<PixelRect>{} : redrawn;
        if (withOverlays) {
            // Overlays are drawn on a copy, because the next incremental update builds on the
            // clean frame. They may cover any part of it, so the whole picture is sent.
            shown_ = frame;
            host_->drawOverlays(shown_);
            picture = &shown_;
            parts.clear();
        }
        if (halved_) {
            // Only the rectangles become window pixels here; the picture stays full size, and
            // presentDirect() halves it while copying.
            for (PixelRect& r : parts) {
                r = windowpixels::halvedRect(r);
            }
        } else if (scaledDirect_) {
            parts = scaleIntoWindow(*picture, parts);
            picture = &scaled_;
        }
        presentDirect(*picture, parts);
        // Skipped at other ratios, where the window holds filtered pixels in scaled_ and not the
        // frame or its exact half.
        if (check_ && (!scaledDirect_ || halved_)) {
            if (shm_) {
                shm_->finish();  // read back on SDL's connection, not ordered with the puts
            }
            check_->presented(*picture, halved_);
        }
        return;
    }
    if (withOverlays) {
        shown_ = frame;
        host_->drawOverlays(shown_);
        SDL_UpdateTexture(texture_, nullptr, shown_.data(), static_cast<int>(shown_.stride()));
    } else if (overlaysChanged) {
        SDL_UpdateTexture(texture_, nullptr, frame.data(), static_cast<int>(frame.stride()));
    } else {
        for (const PixelRect& r : redrawn) {
            const SDL_Rect rect{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
            // The source starts at the rectangle's first pixel, four bytes each: for a corner at
            // (10, 20) that is 40 bytes into row 20. The stride still spans a full frame row.
            SDL_UpdateTexture(texture_, &rect, frame.row(r.y0) + 4 * static_cast<std::size_t>(r.x0),
                              static_cast<int>(frame.stride()));
        }
    }
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

// Redraws into scaled_ what the given frame rectangles touch, and returns those areas in window
// pixels. An empty list means everything, both as input and as result.
std::vector<PixelRect> Player::scaleIntoWindow(const Image& frame,
                                               const std::vector<PixelRect>& parts) {
    const int W = scaled_.width();
    const int H = scaled_.height();
    const double sx = static_cast<double>(W) / frame.width();
    const double sy = static_cast<double>(H) / frame.height();
    std::vector<PixelRect> reached;
    for (const PixelRect& r : parts) {
        // A window pixel is filtered from the frame's pixels around its centre: one more each
        // side.
        const PixelRect w{std::max(0, static_cast<int>(std::floor(r.x0 * sx)) - 1),
                          std::max(0, static_cast<int>(std::floor(r.y0 * sy)) - 1),
                          std::min(W, static_cast<int>(std::ceil(r.x1 * sx)) + 1),
                          std::min(H, static_cast<int>(std::ceil(r.y1 * sy)) + 1)};
        if (!w.empty()) {
            reached.push_back(w);
        }
    }
    if (parts.empty()) {
        reached.push_back({0, 0, W, H});
    }
    Canvas canvas(scaled_);
    for (const PixelRect& w : reached) {
        // The whole frame is drawn with the same scaling each time and the clip limits the work,
        // so a part filters just as it would in a full redraw and leaves no seams.
        canvas.setClip(w);
        canvas.drawImage(frame, Affine::scaling(static_cast<float>(sx), static_cast<float>(sy)),
                         {1, 1, 1, 1}, BlendFunc::disable());
    }
    if (parts.empty()) {
        reached.clear();  // the whole window
    }
    return reached;
}

// Puts a picture into shared memory or the SDL surface. `parts` is in window pixels and empty
// means all; `image` is window-sized, except when halved_ is set, where it is the full frame.
void Player::presentDirect(const Image& image, const std::vector<PixelRect>& parts) {
    SDL_Surface* window = shm_ ? nullptr : SDL_GetWindowSurface(window_);
    if (!shm_ && window == nullptr) {
        return;
    }
    // Within both the picture and the window's pixels, should the window have been resized.
    const int shift = halved_ ? 1 : 0;
    const PixelRect bounds{0, 0, std::min(image.width() >> shift, shm_ ? shm_->width() : window->w),
                           std::min(image.height() >> shift, shm_ ? shm_->height() : window->h)};
    if (bounds.empty()) {
        return;
    }
    std::vector<PixelRect> rects;
    for (const PixelRect& r : parts) {
        const PixelRect shown{std::max(r.x0, bounds.x0), std::max(r.y0, bounds.y0),
                              std::min(r.x1, bounds.x1), std::min(r.y1, bounds.y1)};
        if (!shown.empty()) {
            rects.push_back(shown);
        }
    }
    // Tests `parts`, not `rects`: a list whose rectangles were all clipped away must write
    // nothing, while a list that came in empty asks for everything.
    if (parts.empty()) {
        rects.push_back(bounds);
    }
    if (rects.empty()) {
        return;
    }
    const auto write = [&](const Image& from, std::uint8_t* to, std::size_t pitch,
                           windowpixels::Order order) {
        for (const PixelRect& r : rects) {
            if (shift != 0) {
                windowpixels::halveRect(from, r, to, pitch, order);
            } else {
                windowpixels::copyRect(from, r, to, pitch, order);
            }
        }
    };
    if (shm_) {
        for (const PixelRect& r : rects) {
            writeShared(image, r);
        }
        shm_->present();
        return;
    }
    std::vector<SDL_Rect> sdlRects;
    for (const PixelRect& r : rects) {
        sdlRects.push_back({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
    }
    const std::optional<windowpixels::Order> order = orderOf(window->format->format);
    // The format is tested before locking, so an unknown one reaches SDL's blit with the surface
    // unlocked. A failed lock takes that route as well.
    if (!order || (SDL_MUSTLOCK(window) && SDL_LockSurface(window) != 0)) {
        const Image* picture = &image;
        if (shift != 0) {
            // SDL's blit here converts the format but does not scale, so the halving is done
            // first, in the frame's own byte order.
            write(image, scaled_.data(), scaled_.stride(), windowpixels::Order::Same);
            picture = &scaled_;
        }
        blitThroughSdl(*picture, sdlRects, window);
    } else {
        write(image, static_cast<std::uint8_t*>(window->pixels),
              static_cast<std::size_t>(window->pitch), *order);
        if (SDL_MUSTLOCK(window)) {
            SDL_UnlockSurface(window);
        }
    }
    SDL_UpdateWindowSurfaceRects(window_, sdlRects.data(), static_cast<int>(sdlRects.size()));
}

// `shown` is in window pixels and must already lie within both the shared area and the picture, as
// both callers make sure. The caller also calls present() on the shared window once all its
// rectangles are written.
void Player::writeShared(const Image& image, const PixelRect& shown) {
    std::size_t pitch = 0;
    std::uint8_t* at = shm_->area(shown, &pitch);
    if (halved_) {
        windowpixels::halveRectTo(image, shown, at, pitch, shm_->order());
    } else {
        windowpixels::copyRectTo(image, shown, at, pitch, shm_->order());
    }
}

// Draws the frame twice when needed: first into a record that is compared with the last one shown,
// then to the screen only if something differs. An unchanged game thus costs no GL drawing or
// swap.
void Player::presentGl(bool overlaysChanged) {
    const int w = static_cast<int>(frameSize_.width);
    const int h = static_cast<int>(frameSize_.height);
    FrameRecord now;
    now.record(w, h, [](Renderer& r) { director().drawFrame(r); });
    if (!overlaysChanged && FrameRecord::difference(lastGlFrame_, now).empty()) {
        return;  // the window shows this frame already
    }
    lastGlFrame_ = std::move(now);
    presented_ = true;
    Renderer& screen = gl_->screen(w, h, context_->surfaceWidth(), context_->surfaceHeight());
    director().drawFrame(screen);
    if (host_->bannerShown() || host_->isModal() || !host_->toast().empty()) {
        // Drawn and sent to GL again only when they changed.
        if (lastOverlays_ != overlaysInTexture_) {
            Image& overlays = *overlay_->mutableImage();
            overlays.fill({0, 0, 0, 0});
            host_->drawOverlays(overlays);
            overlay_->pixelsChanged();
            overlaysInTexture_ = lastOverlays_;
        }
        screen.drawPicture(*overlay_, Affine::identity(), {1, 1, 1, 1},
                           BlendFunc::alphaPremultiplied());
    }
    gl_->flush();
    if (!context_->swapBuffers()) {
        // The surface went away: a new one, with a new context; the backend uploads again
        // what it needs from the engine's own copies.
        gl_->saveTargets();
        // The old context goes before the new one is made, since EGL allows a native window only
        // one window surface at a time.
        context_.reset();
        std::string why;
        context_ = makeWindowContext(window_, &why);
        if (!context_) {
            throw std::runtime_error("the GL surface was lost and cannot be made again: " + why);
        }
        gl_->contextLost();
        // What was shown is forgotten along with the surface, so the next present() draws the
        // frame and the overlay texture afresh.
        lastGlFrame_ = FrameRecord();
        overlaysInTexture_.clear();
        presented_ = false;
    }
}

// Presents, then keeps a copy of the game's frame in frame_; the returned reference shows new
// content after the next call. With GL the copy comes from the driver, so one must be attached.
const Image& Player::presentNow() {
    present();
    frame_ = gl_ ? driver_->screenshot() : incremental_.image();
    return frame_;
}

// Scales by the window's current size: with a frame 1000 wide in a window 500 wide, x 250 becomes
// 500. A window of no size gives the point back unscaled.
Vec2 Player::toFrame(int x, int y) const {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w <= 0 || h <= 0) {
        return {static_cast<float>(x), static_cast<float>(y)};
    }
    return {static_cast<float>(x) * frameSize_.width / static_cast<float>(w),
            static_cast<float>(y) * frameSize_.height / static_cast<float>(h)};
}

void Player::requestQuit() {
    quit_ = true;
    // Stops a long step (a script's wait) at the next frame.
    director().end();
}

// The overlays get the first chance at a press, and in a scripted run the mouse does not reach the
// game at all. The owner chosen here holds until release, so a press that closes a dialog does not
// also lift on a game button.
void Player::mouseDown(Vec2 p) {
    if (mouse_ != Owner::None) {
        return;
    }
    if (host_->click(p, frameSize_) || scripted_) {
        mouse_ = Owner::Overlay;
        return;
    }
    mouse_ = Owner::Game;
    lastTouch_ = p;
    input_->touch(GameInput::Kind::Down, p, 0);
}

void Player::mouseMove(Vec2 p) {
    if (mouse_ != Owner::Game) {
        return;
    }
    // The right and bottom edges are outside: in a frame 1000 wide, x 999.5 still moves the touch
    // and 1000 cancels it.
    if (p.x < 0 || p.y < 0 || p.x >= frameSize_.width || p.y >= frameSize_.height) {
        cancelTouch();  // dragged out of the window
        return;
    }
    lastTouch_ = p;
    input_->touch(GameInput::Kind::Move, p, 0);
}

void Player::mouseUp(Vec2 p) {
    if (mouse_ == Owner::Game) {
        input_->touch(GameInput::Kind::Up, p, 0);
    }
    mouse_ = Owner::None;
}

void Player::cancelTouch() {
    if (mouse_ == Owner::Game) {
        // Sent at the last point known to be inside the frame, as the pointer itself may be gone
        // or beyond the edge.
        input_->touch(GameInput::Kind::Cancel, lastTouch_, 0);
        // The button is still down: its release must not reach the game.
        mouse_ = Owner::Overlay;
    }
}

void Player::pumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        switch (e.type) {
            case SDL_QUIT:
                requestQuit();
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    mouseDown(toFrame(e.button.x, e.button.y));
                }
                break;
            case SDL_MOUSEMOTION:
                mouseMove(toFrame(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    mouseUp(toFrame(e.button.x, e.button.y));
                }
                break;
            case SDL_KEYDOWN:
                // Key repeats are ignored and a press counts only when none is pending, so holding
                // Escape acts once.
                if (e.key.keysym.sym == SDLK_ESCAPE && e.key.repeat == 0 &&
                    escape_ == Owner::None) {
                    if (host_->back() || scripted_) {
                        escape_ = Owner::Overlay;
                    } else {
                        // Pressed and released as one, when it is released.
                        escape_ = Owner::Game;
                    }
                }
                if (e.key.keysym.sym == SDLK_o && e.key.repeat == 0 && !scripted_) {
                    online_ = !online_;
                    input_->setOnline(online_);
                    std::cout << "velmora: the host now reports " << (online_ ? "a" : "no")
                              << " connection\n"
                              << std::flush;
                }
                if (e.key.keysym.sym == SDLK_f && e.key.repeat == 0) {
                    director().setDisplayStats(!director().isDisplayStats());
                }
                break;
            case SDL_KEYUP:
                if (e.key.keysym.sym == SDLK_ESCAPE) {
                    // The game hears of it only if the press was its own; a press that the host
                    // used up ends here without a second effect.
                    if (escape_ == Owner::Game) {
                        input_->keyBack();
                    }
                    escape_ = Owner::None;
                }
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_LEAVE:
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        cancelTouch();
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        cancelTouch();
                        // Set together with background(), so that restoring sends foreground()
                        // only to a game that was told it went away, and a repeated minimise event
                        // sends nothing.
                        if (!minimised_ && !scripted_) {
                            minimised_ = true;
                            input_->background();
                        }
                        if (gl_) {
                            // Where a context goes while the app is away, the render targets
                            // are read back first; never after ordinary frames.
                            gl_->saveTargets();
                        }
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                        presented_ = false;  // the window's content must be shown again
                        if (minimised_) {
                            minimised_ = false;
                            input_->foreground();
                        }
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        presented_ = false;
                        break;
                    default:
                        break;
                }
                break;
            default:
                break;
        }
    }
}
