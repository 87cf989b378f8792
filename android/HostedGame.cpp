#include "android/HostedGame.h"

#include <cmath>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "engine/platform/Audio.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/GlBackend.h"
#include "engine/runtime/Director.h"

using namespace engine;

namespace {

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

HostedGame::HostedGame(Setup setup) : setup_(std::move(setup)) {}

HostedGame::~HostedGame() {
    if (gl_) {
        // On a device the context is gone by now (the app paused first), or goes with its
        // surface: its objects are freed with it, none is deleted here.
        gl_->contextLost();
    }
    if (driver_) {
        audio().end();
        if (!store().flush()) {
            log("the store could not be written to " + driver_->writablePath());
        }
        driver_.reset();
    }
    if (gl_) {
        setRenderBackend(nullptr);
        gl_.reset();
    }
}

void HostedGame::log(const std::string& text) const {
    if (setup_.log) {
        setup_.log(text);
    } else {
        std::cerr << "velmora: " << text << "\n";
    }
}

void HostedGame::surfaceCreated() {
    if (gl_) {
        // A new context: every GL object is made again from the engine's own copies on use.
        gl_->contextLost();
    } else {
        try {
            gl_ = std::make_unique<gl::GlBackend>();
        } catch (const std::runtime_error& e) {
            log(std::string("no OpenGL ES 2 for the surface: ") + e.what());
            return;
        }
        setRenderBackend(gl_.get());
    }
    lastFrame_.reset();
    owed_ = 0;
}

void HostedGame::surfaceChanged(int width, int height) {
    if (width <= 0 || height <= 0) {
        log("surface size " + sizeText(width, height) + " refused: it must be positive");
        return;
    }
    if (!driver_) {
        DriverOptions options;
        options.window = Size(static_cast<float>(width), static_cast<float>(height));
        options.assets = setup_.assets;
        options.writable = setup_.writable;
        options.makeHost = setup_.makeHost;
        options.makeAudio = setup_.makeAudio;
        options.hostAnswers = true;
        driver_ = std::make_unique<GameDriver>(options);
        surfaceWidth_ = width;
        surfaceHeight_ = height;
        return;
    }
    if (width == surfaceWidth_ && height == surfaceHeight_) {
        return;
    }
    // The game lays itself out once, for the window it starts in; it keeps that window and is
    // drawn stretched over the new surface, with touches scaled to match.
    const Size window = director().getView().getFrameSize();
    log("the surface changed to " + sizeText(width, height) +
        "; the game cannot change its window while running and keeps " +
        sizeText(static_cast<int>(window.width), static_cast<int>(window.height)) +
        ", stretched over the surface (fix the activity's orientation to avoid this)");
    surfaceWidth_ = width;
    surfaceHeight_ = height;
}

void HostedGame::drawFrame(std::int64_t nanoTime) {
    if (!driver_) {
        log("a frame before the surface's size: nothing to draw");
        return;
    }
    if (!paused_ && lastFrame_ && nanoTime > *lastFrame_) {
        owed_ += static_cast<double>(nanoTime - *lastFrame_) * 1e-9;
    }
    lastFrame_ = nanoTime;
    const double dt = director().getAnimationInterval();
    // A hair of slack, so that frames exactly one step apart step once each.
    long steps = static_cast<long>(std::floor(owed_ / dt + 1e-6));
    if (steps > kMostStepsPerFrame) {
        steps = kMostStepsPerFrame;
        owed_ = 0;
    } else {
        owed_ = std::max(0.0, owed_ - static_cast<double>(steps) * dt);
    }
    driver_->frames(static_cast<int>(steps));
    draw();
}

void HostedGame::draw() {
    if (!gl_) {
        return;
    }
    const Size window = director().getView().getFrameSize();
    Renderer& screen = gl_->screen(static_cast<int>(window.width), static_cast<int>(window.height),
                                   surfaceWidth_, surfaceHeight_);
    director().drawFrame(screen);
    gl_->flush();
}

void HostedGame::touches(int phase, const std::vector<Pointer>& pointers) {
    if (!driver_) {
        log("a touch before the surface's size: ignored");
        return;
    }
    GameInput::Kind kind;
    switch (phase) {
        case static_cast<int>(Phase::Down):
            kind = GameInput::Kind::Down;
            break;
        case static_cast<int>(Phase::Move):
            kind = GameInput::Kind::Move;
            break;
        case static_cast<int>(Phase::Up):
            kind = GameInput::Kind::Up;
            break;
        case static_cast<int>(Phase::Cancel):
            kind = GameInput::Kind::Cancel;
            break;
        default:
            log("touch phase " + std::to_string(phase) +
                " refused: 0 down, 1 move, 2 up, 3 cancel");
            return;
    }
    const View& view = director().getView();
    const Size window = view.getFrameSize();
    const float sx = surfaceWidth_ > 0 ? window.width / static_cast<float>(surfaceWidth_) : 1;
    const float sy = surfaceHeight_ > 0 ? window.height / static_cast<float>(surfaceHeight_) : 1;
    for (const Pointer& p : pointers) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            log("a touch at a point that is not a number: ignored");
            continue;
        }
        driver_->sendTouch(kind, view.viewToDesign({p.x * sx, p.y * sy}), p.id);
    }
}

void HostedGame::keyBack() {
    if (driver_) {
        driver_->sendKeyBack();
    }
}

void HostedGame::pause() {
    if (paused_) {
        return;
    }
    paused_ = true;
    if (driver_) {
        driver_->background();
        // The process may be ended while in the background.
        store().flush();
    }
    if (gl_) {
        // The context goes while the app is away: what the render targets hold is read back.
        gl_->saveTargets();
    }
}

void HostedGame::resume() {
    if (!paused_) {
        return;
    }
    paused_ = false;
    lastFrame_.reset();  // the time spent in the background is not stepped
    owed_ = 0;
    if (driver_) {
        driver_->foreground();
    }
}

std::optional<std::string> HostedGame::dump() const {
    if (!driver_) {
        return std::nullopt;
    }
    return driver_->dump();
}
