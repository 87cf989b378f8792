#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/GameDriver.h"

namespace engine::gl {
class GlBackend;
}  // namespace engine::gl

// The game as an app's GL thread hosts it: a surface that comes and goes with its GL context,
// frames paced by the app's monotonic clock, several fingers at once, the back key and the
// app's life. Everything is called on that one thread. Every call is safe in any order; one
// that does not fit the state (a frame before the surface's size, a touch of an unknown phase)
// is refused with a line to the log.
class HostedGame {
  public:
    struct Setup {
        std::string assets;    // resource root; "" for the generated placeholder art
        std::string writable;  // the store and saved pictures; "" for a fresh temporary folder
        // The app's host, which answers the game's questions, and the audio that plays (null:
        // none; every call is recorded either way), made when the game starts.
        std::function<std::unique_ptr<engine::Host>()> makeHost;
        std::function<std::unique_ptr<engine::AudioEngine>()> makeAudio;
        std::function<void(const std::string&)> log;  // null: standard error
    };
    struct Pointer {
        int id = 0;
        float x = 0;  // pixels of the surface, y down
        float y = 0;
    };
    enum class Phase { Down = 0, Move = 1, Up = 2, Cancel = 3 };

    // Fixed steps one frame catches up at most: time further behind is dropped, so a stalled
    // device slows the game down instead of spiralling.
    static constexpr int kMostStepsPerFrame = 4;

    explicit HostedGame(Setup setup);
    // Tears the game down: audio ended, the store flushed.
    ~HostedGame();
    HostedGame(const HostedGame&) = delete;
    HostedGame& operator=(const HostedGame&) = delete;

    // A GL ES 2 context is current: the first, or a new one after the old one was lost.
    void surfaceCreated();
    // The surface's size in pixels; the first call starts the game with it as its window.
    void surfaceChanged(int width, int height);
    // Steps the fixed clock by the time since the last frame, then draws once.
    void drawFrame(std::int64_t nanoTime);
    // `phase` as Phase; points in surface pixels.
    void touches(int phase, const std::vector<Pointer>& pointers);
    void keyBack();
    void pause();
    void resume();
    // The runner's dump; nullopt before the game started.
    std::optional<std::string> dump() const;

    // The driver once the game runs (null before), for tests and tools.
    GameDriver* driver() const { return driver_.get(); }

  private:
    void log(const std::string& text) const;
    void draw();

    Setup setup_;
    std::unique_ptr<engine::gl::GlBackend> gl_;
    std::unique_ptr<GameDriver> driver_;
    int surfaceWidth_ = 0;
    int surfaceHeight_ = 0;
    std::optional<std::int64_t> lastFrame_;  // nanoTime of the last frame since the clock ran
    double owed_ = 0;                        // real time not yet stepped, in seconds
    bool paused_ = false;
};
