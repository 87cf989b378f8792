#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/events/Touch.h"
#include "engine/render/Image.h"
#include "engine/render/IncrementalFrame.h"
#include "engine/render/Texture.h"
#include "engine/runtime/View.h"
#include "engine/scene/Scene.h"

namespace engine {

class Renderer;

// Runs the main loop one fixed step at a time: timers, then actions, then a pending scene
// switch, then drawing when a surface is attached.
class Director {
  public:
    Director() = default;
    ~Director();
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    View& getView() { return view_; }
    const View& getView() const { return view_; }
    Size getWinSize() const { return view_.getDesignResolution(); }

    void runWithScene(std::unique_ptr<Scene> scene);
    // Takes effect at the next frame boundary, never inside the caller.
    void replaceScene(std::unique_ptr<Scene> scene);
    // The same, through a fade: the old scene darkens to `color` in the first half, the new
    // one appears from it in the second. Events are held back while it runs.
    void replaceSceneWithFade(std::unique_ptr<Scene> scene, double duration,
                              Color3B color = Color3B::black());
    // The scene on stage; during a fade, the incoming one.
    Scene* getRunningScene() const { return running_.get(); }
    bool isInTransition() const { return outgoing_ != nullptr; }

    // The thread CPU time of each step, in two parts (timers, actions and scene switches; then
    // drawing), measured from now on (for the runner's frame times; off by default).
    void setMeasuring(bool on) { measuring_ = on; }
    double lastStepMs() const { return lastStepMs_; }
    double lastDrawMs() const { return lastDrawMs_; }
    bool hasPendingScene() const { return pending_ != nullptr; }

    // While paused nothing advances and input is dropped; the clock and drawing go on.
    void pause() { paused_ = true; }
    void resume() { paused_ = false; }
    bool isPaused() const { return paused_; }
    void end() { ended_ = true; }
    bool hasEnded() const { return ended_; }

    void setAnimationInterval(double seconds) { animationInterval_ = seconds; }
    double getAnimationInterval() const { return animationInterval_; }
    // Frame statistics (the frame's number, the game time, the running scene's nodes and
    // running actions) drawn over the top left corner of every frame.
    void setDisplayStats(bool on) { displayStats_ = on; }
    bool isDisplayStats() const { return displayStats_; }
    // The statistics' text, one line ("" without a running scene's frame yet).
    std::string statsText() const;

    // One frame of `dt` seconds.
    void stepFrame(double dt);
    // Steps whole frames of the animation interval for `seconds`.
    void advance(double seconds);
    // How many whole frames of the animation interval `seconds` take (rounded).
    long framesIn(double seconds) const;
    double getTime() const { return time_; }
    std::uint64_t getFrameCount() const { return frames_; }

    // Draws what is on stage through a renderer of the window's pixel size.
    void drawFrame(Renderer& renderer) const;
    // A window-size frame drawn at the end of every step.
    void attachSurface();
    void detachSurface();
    // The frame last drawn at the end of a step, where the backend keeps its frame in memory;
    // null without a surface, and with a backend that draws it off screen (GL).
    const Image* getSurface() const;

    // Front-end input in window pixels (y down).
    void touchBegan(int id, Vec2 pixel);
    void touchMoved(int id, Vec2 pixel);
    void touchEnded(int id, Vec2 pixel);
    void touchCancelled(int id, Vec2 pixel);
    void keyPressed(KeyCode code);
    void keyReleased(KeyCode code);

    // Keeps a node removed from the tree until the end of the frame step.
    void retire(std::unique_ptr<Node> node);

    // Drops every scene, timer, action and listener and starts again at time 0.
    void reset();

  private:
    void applyPendingScene();
    void stepTransition(double dt);
    void flushRetired();
    void drawStats(Renderer& canvas) const;

    View view_;
    std::unique_ptr<Scene> running_;
    std::unique_ptr<Scene> pending_;
    std::unique_ptr<Scene> outgoing_;
    double pendingFade_ = 0;
    Color3B fadeColor_;
    double fadeDuration_ = 0;
    double fadeElapsed_ = 0;
    std::vector<std::unique_ptr<Node>> retired_;
    // The surface's size in pixels (0 x 0: none). The software renderer keeps the frame and
    // redraws only what changed; another backend draws the whole frame off screen.
    int surfaceWidth_ = 0;
    int surfaceHeight_ = 0;
    std::unique_ptr<IncrementalFrame> incremental_;
    bool drawnIncrementally_ = false;
    double animationInterval_ = 1.0 / 60.0;
    double time_ = 0;
    std::uint64_t frames_ = 0;
    bool paused_ = false;
    bool switched_ = false;
    bool measuring_ = false;
    double lastStepMs_ = 0;
    double lastDrawMs_ = 0;  // a screen left in this step: its pictures may go
    bool ended_ = false;
    bool displayStats_ = false;
    // The statistics' text as last drawn, and its picture.
    mutable std::string statsShown_;
    mutable std::unique_ptr<Texture> statsPicture_;
};

Director& director();

}  // namespace engine
