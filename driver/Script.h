#pragma once

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver/GameDriver.h"
#include "engine/core/Geometry.h"
#include "engine/render/Image.h"

// The run-script language of the headless runner and the player: one command a line, `#`
// starts a comment, coordinates in design units of the view (y up).

struct ScriptCommand {
    enum class Op {
        Wait,        // wait S
        Tap,         // tap X Y
        Down,        // down X Y [ID]
        Move,        // move X Y [ID]
        Up,          // up X Y [ID]
        Cancel,      // cancel X Y [ID]
        Drag,        // drag X1 Y1 X2 Y2 N S
        KeyBack,     // key back
        HostBack,    // hostback
        Background,  // background
        Foreground,  // foreground
        Online,      // online on|off
        Screenshot,  // screenshot FILE
        Dump,        // dump FILE|-
    };

    Op op = Op::Wait;
    int line = 0;
    double seconds = 0;      // wait, drag
    engine::Vec2 at;         // the touch point; a drag's start
    engine::Vec2 to;         // a drag's end
    int moves = 0;           // drag
    int touchId = 0;         // down, move, up, cancel
    bool on = false;         // online
    bool sameFrame = false;  // down, move, up, cancel, key back ending in "&": no frame after
    std::string file;        // screenshot, dump ("-" is standard output)
};

// A fault in a script; what() is "line N: reason".
class ScriptError : public std::runtime_error {
  public:
    ScriptError(int line, const std::string& reason);
    int line() const { return line_; }
    const std::string& reason() const { return reason_; }

  private:
    int line_;
    std::string reason_;
};

// One line (`line` counts from 1); nullopt for a blank line or a comment. Throws ScriptError.
std::optional<ScriptCommand> parseScriptLine(std::string_view text, int line);
// Every command of a whole script. Throws ScriptError at the first bad line.
std::vector<ScriptCommand> parseScript(std::string_view text);

// Runs commands against a driver; `dump -` goes to `out`, one line each, flushed at once.
class ScriptRunner {
  public:
    ScriptRunner(GameDriver& driver, std::ostream& out) : driver_(driver), out_(out) {}
    virtual ~ScriptRunner() = default;
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Runs one command. False once the game has ended: nothing more is to run. A file that
    // cannot be written throws ScriptError.
    bool run(const ScriptCommand& command);
    // Runs commands in order until the game ends; false when it did.
    bool run(const std::vector<ScriptCommand>& commands);
    // Reads `in` one line at a time, running each command as it arrives, to the end of the
    // input or of the game; false when the game ended. Throws ScriptError.
    bool run(std::istream& in);
    // Runs a front end's script: standard input `in` when `script` is "-", else `commands`
    // (the file's, read up front). A fault goes to `err` ("line N: reason") after what the
    // script wrote. The exit status: 0, or 1 after a fault.
    int runReporting(const std::string& script, const std::vector<ScriptCommand>& commands,
                     std::istream& in, std::ostream& err);

  protected:
    // The picture `screenshot` saves: the current frame at the window's pixel size.
    virtual engine::Image frame();
    GameDriver& driver() { return driver_; }

  private:
    GameDriver& driver_;
    std::ostream& out_;
};
