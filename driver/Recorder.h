#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <string>

#include "driver/GameDriver.h"

// Writes what reaches the game as input as a script of the runner, line by line as it
// happens, each line flushed at once: the frames passed since the line before as `wait`,
// then the input (touches with their ids, the back key, the host's back key, background and
// foreground, online changes), each with its game time in a comment. A touch or key followed
// by more input in the same frame ends in "&", so it passes no frame in the replay either (a
// touch or key line is written once the next input or frame comes). Replayed by the runner
// with the same window size and seed, the script brings the game to the same state and frame.
class ScriptRecorder {
  public:
    // Opens `path` for writing and starts observing `driver`. `header` is written first, as
    // comment lines. Throws std::runtime_error when the file cannot be opened.
    ScriptRecorder(GameDriver& driver, const std::string& path, const std::string& header);
    ~ScriptRecorder();
    ScriptRecorder(const ScriptRecorder&) = delete;
    ScriptRecorder& operator=(const ScriptRecorder&) = delete;

    // After each frame the front end steps: a second gone by without input is written as
    // such, so that a crash loses less than a second of the run.
    void frame();
    // Writes the frames passed since the last line; the recording then ends where the game is.
    void finish();

    bool good() const { return static_cast<bool>(out_); }

  private:
    void record(const GameInput& input);
    void catchUp();
    void writePending(bool sameFrame);
    void write(const std::string& command, double at);

    static constexpr std::uint64_t kNoFrame = ~std::uint64_t{0};

    GameDriver& driver_;
    std::ofstream out_;
    std::uint64_t written_ = 0;  // the frame the replay stands at after the last line
    // The last touch or key, not written until it is known whether more input came in its
    // frame (then it ends in "&") or a frame passed after it.
    std::string pending_;
    std::uint64_t pendingFrame_ = kNoFrame;
    double pendingTime_ = 0;
};

// A front end's input on its way to the game: window pixels turned into points of the view,
// passed on between two frames, at most one touch or key a frame (as a script passes them),
// so that a recording of it replays exactly. Moves of a touch that pile up while they wait
// are merged into the last.
class QueuedInput {
  public:
    explicit QueuedInput(GameDriver& driver) : driver_(driver) {}

    // A touch at a window pixel (y down).
    void touch(GameInput::Kind phase, engine::Vec2 pixel, int id);
    void keyBack();
    void background();
    void foreground();
    void setOnline(bool online);

    // Between two frames: passes on what is waiting, up to and with the first touch or key.
    void deliver();
    bool empty() const { return pending_.empty(); }

  private:
    GameDriver& driver_;
    std::deque<GameInput> pending_;
};
