#include "web/WebPage.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "desktop/DesktopHost.h"
#include "driver/GameDriver.h"
#include "driver/Recorder.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/GlBackend.h"
#include "engine/runtime/Director.h"

using namespace engine;

namespace {

// Real time further behind than this is dropped rather than caught up.
constexpr double kMostBehind = 0.25;

// Input kinds of the page's queue (web/page.js).
enum EventKind {
    kNone = 0,
    kDown,
    kMove,
    kUp,
    kCancel,
    kEscapeDown,
    kEscapeUp,
    kHidden,
    kVisible,
    kOnline,
    kOffline,
};

EM_JS(void, js_size_canvas, (int width, int height),
      { Module.velmoraPage.sizeCanvas(width, height); });
// The next event of the page's queue: its kind, and x, y, touch id and source (1 for a
// script's) in `out`.
EM_JS(int, js_take_event, (float* out), { return Module.velmoraPage.takeEvent(out); });
EM_JS(void, js_inject, (int kind, float x, float y, int id),
      { Module.velmoraPage.inject(kind, x, y, id); });
// Waits for the next animation frame (or a change of the page's visibility); its time in ms.
EM_ASYNC_JS(double, js_next_frame, (), { return await Module.velmoraPage.nextFrame(); });
EM_JS(int, js_context_state, (), { return Module.velmoraPage.takeContextState(); });
EM_JS(void, js_put_image, (const std::uint8_t* pixels, int width, int height, int stride),
      { Module.velmoraPage.putImage(pixels, width, height, stride); });
EM_JS(void, js_persist, (), { Module.velmoraPage.persist(); });
EM_JS(void, js_frame_time, (double ms, const char* scene),
      { Module.velmoraPage.frameTime(ms, UTF8ToString(scene)); });
// The host's overlays now shown, as the canvas's data-overlays: b banner, i interstitial, e exit
// dialog, then the toast's text.
EM_JS(void, js_overlays, (const char* shown),
      { Module.velmoraPage.overlays(UTF8ToString(shown)); });
EM_JS(void, js_mark, (const char* what), { Module.velmoraPage.mark(UTF8ToString(what)); });

}  // namespace

WebPage::WebPage(Size frame, bool scripted) : frameSize_(frame), scripted_(scripted) {
    const int w = static_cast<int>(frame.width);
    const int h = static_cast<int>(frame.height);
    js_size_canvas(w, h);
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_FALSE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_TRUE;
    // Kept after compositing, so that the frame can be read from the canvas at any time.
    attributes.preserveDrawingBuffer = EM_TRUE;
    attributes.majorVersion = 1;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
        emscripten_webgl_create_context("#velmora-canvas", &attributes);
    if (context > 0 &&
        emscripten_webgl_make_context_current(context) == EMSCRIPTEN_RESULT_SUCCESS) {
        try {
            gl_ = std::make_unique<gl::GlBackend>();
            context_ = static_cast<int>(context);
            setRenderBackend(gl_.get());
            overlay_ = std::make_shared<Texture>("", std::make_shared<Image>(w, h));
        } catch (const std::runtime_error& e) {
            emscripten_log(EM_LOG_WARN, "velmora: WebGL refused the renderer (%s)", e.what());
            gl_.reset();
            emscripten_webgl_destroy_context(context);
        }
    }
    if (!gl_) {
        emscripten_log(EM_LOG_WARN, "velmora: no WebGL; drawing with the software renderer");
    }
}

WebPage::~WebPage() {
    detach();
    if (gl_) {
        setRenderBackend(nullptr);
        overlay_.reset();
        gl_.reset();
        emscripten_webgl_destroy_context(context_);
    }
}

void WebPage::attach(GameDriver& driver, DesktopHost& host) {
    driver_ = &driver;
    host_ = &host;
    input_ = std::make_unique<QueuedInput>(driver);
    driver.setFrameHook([this] { afterFrame(); });
    last_ = emscripten_get_now();
    owed_ = director().getAnimationInterval();
    storeState_.clear();
    present();
}

void WebPage::detach() {
    if (driver_ != nullptr) {
        driver_->setFrameHook({});
    }
    driver_ = nullptr;
    host_ = nullptr;
    input_.reset();
}

void WebPage::run() {
    while (driver_ != nullptr && !driver_->ended()) {
        driver_->frames(1);
    }
}

void WebPage::afterFrame() {
    const double started = emscripten_get_now();
    const double dt = director().getAnimationInterval();
    host_->tick();
    owed_ -= dt;
    pumpEvents();
    input_->deliver();
    persistStore();
    if (!titleSeen_ && driver_->screenName() == "MainScreen") {
        titleSeen_ = true;
        js_mark("title");
    }
    if (owed_ >= dt) {
        return;  // behind real time: step again before presenting
    }
    present();
    js_frame_time(emscripten_get_now() - started, driver_->screenName().c_str());
    waitForNextFrame();
}

void WebPage::waitForNextFrame() {
    const double dt = director().getAnimationInterval();
    for (;;) {
        const double now = js_next_frame();
        owed_ += std::max(0.0, now - last_) / 1000.0;
        last_ = now;
        if (owed_ >= dt) {
            break;
        }
        // A page that became hidden or visible steps at once, so that the game hears of it
        // although no animation frame comes while it is hidden.
        pumpEvents();
        if (woken_) {
            woken_ = false;
            owed_ = dt;
            break;
        }
    }
    owed_ = std::min(owed_, kMostBehind);
}

void WebPage::scriptTouch(GameInput::Kind phase, Vec2 at, int id) {
    const int kind = phase == GameInput::Kind::Down   ? kDown
                     : phase == GameInput::Kind::Move ? kMove
                     : phase == GameInput::Kind::Up   ? kUp
                                                      : kCancel;
    // The canvas's pixel the DOM's touch at that point would give.
    const Vec2 pixel = director().getView().designToView(at);
    js_inject(kind, pixel.x, pixel.y, id);
    takeScriptInput();
}

void WebPage::scriptKeyBack() {
    js_inject(kEscapeDown, 0, 0, 0);
    js_inject(kEscapeUp, 0, 0, 0);
    takeScriptInput();
}

void WebPage::scriptVisibility(bool hidden) {
    js_inject(hidden ? kHidden : kVisible, 0, 0, 0);
    takeScriptInput();
}

void WebPage::scriptOnline(bool online) {
    js_inject(online ? kOnline : kOffline, 0, 0, 0);
    takeScriptInput();
}

void WebPage::takeScriptInput() {
    pumpEvents();
    // One input is waiting (a touch or key last); the DOM's, while a script runs, reach only the
    // host's overlays.
    while (!input_->empty()) {
        input_->deliver();
    }
}

void WebPage::scriptEvent(int kind, Vec2 pixel, int id) {
    // The script's input is the game's: its touches are passed on as the script has them (the
    // runner tracks none either, and they are not the browser's to cancel), its Escape does not
    // ask the host's overlays, and each background and foreground is passed on.
    switch (kind) {
        case kDown:
            input_->touch(GameInput::Kind::Down, pixel, id);
            break;
        case kMove:
            input_->touch(GameInput::Kind::Move, pixel, id);
            break;
        case kUp:
            input_->touch(GameInput::Kind::Up, pixel, id);
            break;
        case kCancel:
            input_->touch(GameInput::Kind::Cancel, pixel, id);
            break;
        case kEscapeDown:
            scriptEscape_ = true;
            break;
        case kEscapeUp:
            if (scriptEscape_) {
                input_->keyBack();
            }
            scriptEscape_ = false;
            break;
        case kHidden:
            input_->background();
            presented_ = false;
            break;
        case kVisible:
            input_->foreground();
            presented_ = false;
            break;
        case kOnline:
        case kOffline:
            input_->setOnline(kind == kOnline);
            break;
        default:
            break;
    }
}

void WebPage::pointer(int kind, Vec2 pixel, int id) {
    if (kind == kDown) {
        if (touches_.count(id) != 0) {
            return;
        }
        const bool overlay = host_->click(pixel, frameSize_) || scripted_;
        touches_[id] = overlay ? Owner::Overlay : Owner::Game;
        if (!overlay) {
            lastTouch_[id] = pixel;
            input_->touch(GameInput::Kind::Down, pixel, id);
        }
        return;
    }
    const auto it = touches_.find(id);
    if (it == touches_.end()) {
        return;
    }
    const bool game = it->second == Owner::Game;
    if (kind == kMove) {
        if (game) {
            lastTouch_[id] = pixel;
            input_->touch(GameInput::Kind::Move, pixel, id);
        }
        return;
    }
    if (game) {
        input_->touch(kind == kUp ? GameInput::Kind::Up : GameInput::Kind::Cancel,
                      kind == kUp ? pixel : lastTouch_[id], id);
    }
    touches_.erase(it);
    lastTouch_.erase(id);
}

void WebPage::pumpEvents() {
    float e[4];
    for (int kind = js_take_event(e); kind != kNone; kind = js_take_event(e)) {
        const Vec2 pixel{e[0], e[1]};
        const int id = static_cast<int>(e[2]);
        const bool fromScript = e[3] != 0;
        if (fromScript) {
            scriptEvent(kind, pixel, id);
            continue;
        }
        switch (kind) {
            case kDown:
            case kMove:
            case kUp:
            case kCancel:
                pointer(kind, pixel, id);
                break;
            case kEscapeDown:
                // Pressed and released as one, when it is released.
                escapeToGame_ = !(host_->back() || scripted_);
                break;
            case kEscapeUp:
                if (escapeToGame_) {
                    input_->keyBack();
                }
                escapeToGame_ = false;
                break;
            case kHidden:
            case kVisible:
                woken_ = true;
                if ((kind == kHidden) != hidden_) {
                    hidden_ = kind == kHidden;
                    for (const auto& [touch, owner] : touches_) {
                        if (owner == Owner::Game) {
                            input_->touch(GameInput::Kind::Cancel, lastTouch_[touch], touch);
                        }
                    }
                    touches_.clear();
                    lastTouch_.clear();
                    if (!scripted_) {
                        if (hidden_) {
                            input_->background();
                        } else {
                            input_->foreground();
                        }
                    }
                    presented_ = false;
                }
                break;
            case kOnline:
            case kOffline:
                if (!scripted_) {
                    input_->setOnline(kind == kOnline);
                }
                break;
            default:
                break;
        }
    }
    switch (js_context_state()) {
        case 1:  // lost: nothing is drawn until it comes back
            contextLost_ = true;
            break;
        case 2:  // restored: every GL object is made and uploaded again
            contextLost_ = false;
            if (gl_) {
                emscripten_webgl_make_context_current(context_);
                gl_->contextLost();
                lastGlFrame_ = FrameRecord();
            }
            presented_ = false;
            break;
        default:
            break;
    }
}

void WebPage::persistStore() {
    // The store writes its file when it flushes; the file system is saved to the browser's
    // storage whenever that file changed.
    struct stat st {};
    std::string state;
    if (stat(engine::store().path().c_str(), &st) == 0) {
        state = std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
                std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    if (state != storeState_) {
        storeState_ = state;
        if (!state.empty()) {
            js_persist();
        }
    }
}

void WebPage::present() {
    if (driver_ == nullptr || contextLost_) {
        return;
    }
    const std::string overlays = host_->overlaySignature();
    const bool overlaysChanged = !presented_ || overlays != lastOverlays_;
    if (overlays != lastOverlays_) {
        js_overlays(overlays.c_str());
    }
    lastOverlays_ = overlays;
    if (gl_) {
        presentGl(overlaysChanged);
    } else {
        presentSoftware(overlaysChanged);
    }
}

void WebPage::presentGl(bool overlaysChanged) {
    const int w = static_cast<int>(frameSize_.width);
    const int h = static_cast<int>(frameSize_.height);
    FrameRecord now;
    now.record(w, h, [](Renderer& r) { director().drawFrame(r); });
    if (!overlaysChanged && FrameRecord::difference(lastGlFrame_, now).empty()) {
        return;  // the canvas shows this frame already
    }
    lastGlFrame_ = std::move(now);
    presented_ = true;
    Renderer& screen = gl_->screen(w, h, w, h);
    director().drawFrame(screen);
    if (host_->bannerShown() || host_->isModal() || !host_->toast().empty()) {
        Image& overlays = *overlay_->mutableImage();
        overlays.fill({0, 0, 0, 0});
        host_->drawOverlays(overlays);
        overlay_->pixelsChanged();
        screen.drawPicture(*overlay_, Affine::identity(), {1, 1, 1, 1},
                           BlendFunc::alphaPremultiplied());
    }
    gl_->flush();
    // The render targets drawn in this frame are read back, so a lost context loses nothing.
    gl_->saveTargets();
}

void WebPage::presentSoftware(bool overlaysChanged) {
    const int w = static_cast<int>(frameSize_.width);
    const int h = static_cast<int>(frameSize_.height);
    const auto& redrawn = incremental_.update(w, h, [](Renderer& r) { director().drawFrame(r); });
    if (redrawn.empty() && !overlaysChanged) {
        return;
    }
    presented_ = true;
    const Image* frame = &incremental_.image();
    if (host_->bannerShown() || host_->isModal() || !host_->toast().empty()) {
        shown_ = *frame;
        host_->drawOverlays(shown_);
        frame = &shown_;
    }
    js_put_image(frame->data(), frame->width(), frame->height(), static_cast<int>(frame->stride()));
}

void WebPage::presentNow() {
    presented_ = false;
    present();
}
