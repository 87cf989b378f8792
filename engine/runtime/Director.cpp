#include "engine/runtime/Director.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/actions/Action.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/Services.h"
#include "engine/render/Canvas.h"
#include "engine/render/Font.h"
#include "engine/render/Particles.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "engine/runtime/Scheduler.h"

namespace engine {

namespace {

const Texture& whitePixel() {
    static const Texture white("", [] {
        auto pixel = std::make_shared<Image>(1, 1);
        pixel->set(0, 0, {255, 255, 255, 255});
        return pixel;
    }());
    return white;
}

}  // namespace

ActionManager& actionManager() {
    return Services::instance().runtime.actions;
}
Scheduler& scheduler() {
    return Services::instance().runtime.timers;
}
EventDispatcher& eventDispatcher() {
    return Services::instance().runtime.events;
}
Director& director() {
    return Services::instance().runtime.director;
}

Director::~Director() = default;

void Director::runWithScene(std::unique_ptr<Scene> scene) {
    if (running_ == nullptr && pending_ == nullptr) {
        running_ = std::move(scene);
        eventDispatcher().setRoot(running_.get());
        running_->onEnter();
    } else {
        replaceScene(std::move(scene));
    }
}

void Director::replaceScene(std::unique_ptr<Scene> scene) {
    if (pending_) {
        retire(std::move(pending_));
    }
    pending_ = std::move(scene);
    pendingFade_ = 0;
}

void Director::replaceSceneWithFade(std::unique_ptr<Scene> scene, double duration, Color3B color) {
    replaceScene(std::move(scene));
    pendingFade_ = duration;
    fadeColor_ = color;
}

void Director::applyPendingScene() {
    if (!pending_) {
        return;
    }
    if (outgoing_) {
        // A switch asked for during a fade ends that fade at once.
        retire(std::move(outgoing_));
        switched_ = true;
    }
    std::unique_ptr<Scene> old = std::move(running_);
    running_ = std::move(pending_);
    if (old) {
        old->onExit();
    }
    if (pendingFade_ > 0 && old) {
        outgoing_ = std::move(old);
        fadeDuration_ = pendingFade_;
        fadeElapsed_ = 0;
    } else if (old) {
        retire(std::move(old));
        switched_ = true;
    }
    pendingFade_ = 0;
    // Events wait while a fade runs, and only then.
    eventDispatcher().setBlocked(outgoing_ != nullptr);
    eventDispatcher().setRoot(running_.get());
    running_->onEnter();
}

void Director::stepTransition(double dt) {
    if (!outgoing_) {
        return;
    }
    fadeElapsed_ += dt;
    if (fadeElapsed_ >= fadeDuration_ - 1e-6) {
        retire(std::move(outgoing_));
        switched_ = true;
        eventDispatcher().setBlocked(false);
    }
}

namespace {

// Memory of a screen that left freed in one step (a few milliseconds of the kernel's work).
constexpr std::size_t kFreedAStep = std::size_t{4} << 20;

// Milliseconds of CPU time this thread has used.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

}  // namespace

void Director::stepFrame(double dt) {
    if (ended_) {
        return;
    }
    const double started = measuring_ ? threadCpuMs() : 0;
    time_ += dt;
    ++frames_;
    // While paused the game stands still: no timer, action, fade or scene switch moves, and the
    // frame is drawn as it stood.
    if (!paused_) {
        // A fade that was already running advances first; one that starts in this step shows
        // its first frame untouched.
        stepTransition(dt);
        scheduler().update(dt);
        actionManager().update(dt);
        applyPendingScene();
    }
    flushRetired();
    if (switched_) {
        // The screen that left took its pictures along; those nothing shows any more go.
        switched_ = false;
        textureCache().trim();
        Canvas::forgetSamples();
    }
    // The pictures and samples of a screen that left are freed over the next steps (while the
    // loading screen stands).
    textureCache().freeLetGo(kFreedAStep);
    Canvas::releaseForgottenSamples(kFreedAStep);
    const double stepped = measuring_ ? threadCpuMs() : 0;
    if (surfaceWidth_ > 0 && surfaceHeight_ > 0) {
        RenderBackend& backend = renderBackend();
        drawnIncrementally_ = backend.keepsFrame();
        const auto draw = [this](Renderer& r) { drawFrame(r); };
        if (drawnIncrementally_) {
            // As a window draws: only where the frame changed.
            incremental_->update(surfaceWidth_, surfaceHeight_, draw);
        } else {
            // As a window draws: nothing is read back.
            backend.drawOffScreen(
                surfaceWidth_, surfaceHeight_,
                [](Renderer& r, void* f) { (*static_cast<decltype(draw)*>(f))(r); },
                const_cast<void*>(static_cast<const void*>(&draw)));
        }
    }
    if (measuring_) {
        const double drawn = threadCpuMs();
        lastStepMs_ = stepped - started;
        lastDrawMs_ = drawn - stepped;
    }
}

long Director::framesIn(double seconds) const {
    // Bounded before the conversion: a count beyond what a long holds is undefined.
    constexpr double kMostFrames = 1e15;
    const double frames = std::round(seconds / animationInterval_);
    if (!(frames > 0)) {
        return 0;
    }
    return static_cast<long>(std::min(frames, kMostFrames));
}

void Director::advance(double seconds) {
    const long frames = framesIn(seconds);
    for (long i = 0; i < frames && !ended_; ++i) {
        stepFrame(animationInterval_);
    }
}

void Director::drawFrame(Renderer& canvas) const {
    // The particles of one frame take at most a bounded share of its canvas.
    struct Budget {
        explicit Budget(const Renderer& r) { ParticleFrameBudget::begin(r.width(), r.height()); }
        ~Budget() { ParticleFrameBudget::end(); }
    } budget(canvas);
    canvas.clear({0, 0, 0, 255});
    const Affine toCanvas = view_.designToCanvas();
    if (outgoing_) {
        const double t = fadeDuration_ > 0 ? fadeElapsed_ / fadeDuration_ : 1.0;
        Scene* shown = t < 0.5 ? outgoing_.get() : running_.get();
        if (shown) {
            shown->visit(canvas, toCanvas);
        }
        // The veil darkens or lightens every frame; the scene under it mostly stands still.
        canvas.beginOverlay();
        const double cover = t < 0.5 ? t * 2.0 : (1.0 - t) * 2.0;
        const float a = static_cast<float>(std::clamp(cover, 0.0, 1.0));
        canvas.drawPicture(
            whitePixel(),
            Affine::scaling(static_cast<float>(canvas.width()),
                            static_cast<float>(canvas.height())),
            {fadeColor_.r / 255.0f * a, fadeColor_.g / 255.0f * a, fadeColor_.b / 255.0f * a, a},
            BlendFunc::alphaPremultiplied());
    } else if (running_) {
        running_->visit(canvas, toCanvas);
    }
    if (displayStats_) {
        // Its text counts the frames.
        canvas.beginOverlay();
        drawStats(canvas);
    }
}

std::string Director::statsText() const {
    std::size_t nodes = 0;
    std::size_t actions = 0;
    const auto count = [&](const Node& node, const auto& self) -> void {
        ++nodes;
        actions += node.getNumberOfRunningActions();
        for (const auto& child : node.getChildren()) {
            self(*child, self);
        }
    };
    if (running_) {
        count(*running_, count);
    }
    char text[96];
    std::snprintf(text, sizeof text, "frame %llu  %.2f s  %zu nodes  %zu actions",
                  static_cast<unsigned long long>(frames_), time_, nodes, actions);
    return text;
}

void Director::drawStats(Renderer& canvas) const {
    const std::string text = statsText();
    if (text != statsShown_ || !statsPicture_) {
        TextStyle style;
        style.fontName = "monospace";
        style.fontSize = std::max(12.0f, static_cast<float>(canvas.height()) / 48.0f);
        statsPicture_ =
            std::make_unique<Texture>("", std::make_shared<Image>(renderText(text, style).image));
        statsShown_ = text;
    }
    const Size size = statsPicture_->size();
    const float margin = std::round(size.height * 0.25f);
    const float top = static_cast<float>(canvas.height());
    // A dark band under the text, at the frame's top left corner.
    canvas.drawPicture(whitePixel(),
                       Affine::translation(0, top - size.height - 2 * margin) *
                           Affine::scaling(size.width + 2 * margin, size.height + 2 * margin),
                       {0, 0, 0, 0.6f}, BlendFunc::alphaPremultiplied());
    canvas.drawPicture(*statsPicture_, Affine::translation(margin, top - size.height - margin),
                       {1, 1, 1, 1}, BlendFunc::alphaPremultiplied());
}

void Director::attachSurface() {
    const Size frame = view_.getFrameSize();
    surfaceWidth_ = static_cast<int>(frame.width);
    surfaceHeight_ = static_cast<int>(frame.height);
    incremental_ = std::make_unique<IncrementalFrame>();
    drawnIncrementally_ = false;
}

void Director::detachSurface() {
    surfaceWidth_ = 0;
    surfaceHeight_ = 0;
    incremental_.reset();
    drawnIncrementally_ = false;
}

const Image* Director::getSurface() const {
    if (drawnIncrementally_ && incremental_) {
        return &incremental_->image();
    }
    return nullptr;
}

namespace {
// A touch point as the game may use it: a non-finite coordinate counts as 0, and a finite one
// is held within a million pixels, so converting it to any layer's space stays finite.
Vec2 saneTouchPoint(Vec2 pixel) {
    static constexpr float kFar = 1e6f;
    const auto sane = [](float v) { return std::isfinite(v) ? std::clamp(v, -kFar, kFar) : 0.0f; };
    return {sane(pixel.x), sane(pixel.y)};
}
}  // namespace

// Input reaches the game only while the main loop runs.
void Director::touchBegan(int id, Vec2 pixel) {
    if (paused_) {
        return;
    }
    pixel = saneTouchPoint(pixel);
    eventDispatcher().dispatchTouch(EventDispatcher::TouchPhase::Began, id, pixel,
                                    view_.viewToDesign(pixel));
}
void Director::touchMoved(int id, Vec2 pixel) {
    if (paused_) {
        return;
    }
    pixel = saneTouchPoint(pixel);
    eventDispatcher().dispatchTouch(EventDispatcher::TouchPhase::Moved, id, pixel,
                                    view_.viewToDesign(pixel));
}
void Director::touchEnded(int id, Vec2 pixel) {
    if (paused_) {
        return;
    }
    pixel = saneTouchPoint(pixel);
    eventDispatcher().dispatchTouch(EventDispatcher::TouchPhase::Ended, id, pixel,
                                    view_.viewToDesign(pixel));
}
void Director::touchCancelled(int id, Vec2 pixel) {
    if (paused_) {
        return;
    }
    pixel = saneTouchPoint(pixel);
    eventDispatcher().dispatchTouch(EventDispatcher::TouchPhase::Cancelled, id, pixel,
                                    view_.viewToDesign(pixel));
}
void Director::keyPressed(KeyCode code) {
    if (paused_) {
        return;
    }
    eventDispatcher().dispatchKey(code, true);
}
void Director::keyReleased(KeyCode code) {
    if (paused_) {
        return;
    }
    eventDispatcher().dispatchKey(code, false);
}

void Director::retire(std::unique_ptr<Node> node) {
    if (node) {
        if (node->isRunning()) {
            node->onExit();
        }
        retired_.push_back(std::move(node));
    }
}

void Director::flushRetired() {
    // Destroying a node may retire more (its own callbacks do not run, but be safe).
    while (!retired_.empty()) {
        std::vector<std::unique_ptr<Node>> batch;
        batch.swap(retired_);
        batch.clear();
    }
}

void Director::reset() {
    if (running_) {
        running_->onExit();
    }
    pending_.reset();
    outgoing_.reset();
    running_.reset();
    retired_.clear();
    detachSurface();
    eventDispatcher().clear();
    scheduler().clear();
    actionManager().clear();
    paused_ = false;
    ended_ = false;
    switched_ = false;
    time_ = 0;
    frames_ = 0;
    pendingFade_ = 0;
    animationInterval_ = 1.0 / 60.0;
    displayStats_ = false;
}

}  // namespace engine
