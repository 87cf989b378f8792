/*
 * Turns script text into ScriptCommand values and plays them against the game driver. A line
 * passes through comment stripping, trimming and word splitting, then is checked against a syntax
 * table, so the runner receives only commands whose arguments are already in range. A whole script
 * can be parsed before anything runs, or a stream can be parsed and run line by line. Bad syntax
 * and failed file writes both surface as ScriptError with the line number, which runReporting
 * turns into a message and an exit status.
 */
#include "driver/Script.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#include "driver/Numbers.h"
#include "engine/render/Png.h"

namespace {

using Op = ScriptCommand::Op;

// '\r' counts as space, so a line from a CRLF file that was split at '\n' loses its trailing
// carriage return in trim().
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// The line without its comment: `#` at the start of a word starts one.
std::string_view stripComment(std::string_view s) {
    // A `#` inside a word is kept: "dump a#1.json" names the file a#1.json, while "dump a #1" is
    // cut to "dump a ".
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '#' && (i == 0 || isSpace(s[i - 1]))) {
            return s.substr(0, i);
        }
    }
    return s;
}

// The words are views into `s`, not copies, so the text behind it must outlive them.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isSpace(s[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < s.size() && !isSpace(s[i])) {
            ++i;
        }
        // Trailing spaces leave start equal to i; without this check they would add an empty word.
        if (i > start) {
            out.push_back(s.substr(start, i - start));
        }
    }
    return out;
}

struct Syntax {
    const char* name;
    Op op;
    const char* args;      // the usage shown in errors
    int numbers;           // numeric arguments
    bool touchId = false;  // takes an optional touch id after the numbers
};

// Sane ranges: a point within ten design areas of the view, an hour at a time, a move a
// frame for half an hour, and the touch ids a device numbers its fingers with.
constexpr double kFarthest = 10000;
constexpr double kLongest = 3600;
constexpr int kMostMoves = 100000;
constexpr int kLastTouchId = 99;

// A row with zero numbers either takes a word or a file name, which parseScriptLine handles before
// its numeric part, or takes nothing. For drag, the 6 includes the whole-number count N.
constexpr Syntax kSyntax[] = {
    {"wait", Op::Wait, "S", 1},
    {"tap", Op::Tap, "X Y", 2},
    {"down", Op::Down, "X Y [ID]", 2, true},
    {"move", Op::Move, "X Y [ID]", 2, true},
    {"up", Op::Up, "X Y [ID]", 2, true},
    {"cancel", Op::Cancel, "X Y [ID]", 2, true},
    {"drag", Op::Drag, "X1 Y1 X2 Y2 N S", 6},
    {"key", Op::KeyBack, "back", 0},
    {"hostback", Op::HostBack, "", 0},
    {"background", Op::Background, "", 0},
    {"foreground", Op::Foreground, "", 0},
    {"online", Op::Online, "on|off", 0},
    {"screenshot", Op::Screenshot, "FILE", 0},
    {"dump", Op::Dump, "FILE|-", 0},
};

// Gives "wait S" for a command with arguments and "hostback (no arguments)" for one without.
std::string usage(const Syntax& s) {
    return *s.args != '\0' ? std::string(s.name) + " " + s.args
                           : std::string(s.name) + " (no arguments)";
}

}  // namespace

// The reason is stored apart from what(), so a caller can show it without the "line N: " prefix.
ScriptError::ScriptError(int line, const std::string& reason)
    : std::runtime_error("line " + std::to_string(line) + ": " + reason),
      line_(line),
      reason_(reason) {}

// Works in stages: find the table row, take off a trailing "&", then handle file names, then
// single-word arguments, then numbers. Each stage either returns a finished command or leaves the
// rest to the next. The file name is copied into the command, so the result does not depend on
// `text` staying alive.
std::optional<ScriptCommand> parseScriptLine(std::string_view text, int line) {
    const std::string_view body = trim(stripComment(text));
    std::vector<std::string_view> w = words(body);
    if (w.empty()) {
        return std::nullopt;
    }
    const Syntax* syntax = nullptr;
    for (const Syntax& s : kSyntax) {
        if (w[0] == s.name) {
            syntax = &s;
        }
    }
    if (syntax == nullptr) {
        throw ScriptError(line, "unknown command " + inQuotes(w[0]));
    }

    ScriptCommand c;
    c.op = syntax->op;
    c.line = line;
    // A one-event command that ends in "&" passes no frame: the next command's input comes in
    // the same frame.
    const bool oneEvent = c.op == Op::Down || c.op == Op::Move || c.op == Op::Up ||
                          c.op == Op::Cancel || c.op == Op::KeyBack;
    // The "&" must go before the arguments are counted: "up 5 6 &" then has two, not a touch id of
    // "&". For other commands it stays an argument, so "tap 1 2 &" fails with too many arguments.
    if (oneEvent && w.size() > 1 && w.back() == "&") {
        c.sameFrame = true;
        w.pop_back();
    }
    const std::size_t given = w.size() - 1;

    if (c.op == Op::Screenshot || c.op == Op::Dump) {
        // The rest of the line is the file name, spaces and all.
        c.file = std::string(trim(body.substr(w[0].size())));
        if (c.file.empty()) {
            throw ScriptError(line, "missing file name: " + usage(*syntax));
        }
        return c;
    }
    if (c.op == Op::KeyBack || c.op == Op::Online) {
        if (given == 0) {
            throw ScriptError(line, "missing argument: " + usage(*syntax));
        }
        if (given > 1) {
            throw ScriptError(line, "too many arguments: " + usage(*syntax));
        }
        if (c.op == Op::KeyBack) {
            if (w[1] != "back") {
                throw ScriptError(line, "unknown key " + inQuotes(w[1]) + ": " + usage(*syntax));
            }
        } else if (w[1] == "on" || w[1] == "off") {
            c.on = w[1] == "on";
        } else {
            throw ScriptError(line, "bad argument " + inQuotes(w[1]) + ": " + usage(*syntax));
        }
        return c;
    }

    const std::size_t wanted = static_cast<std::size_t>(syntax->numbers);
    if (given < wanted) {
        throw ScriptError(line, "missing number: " + usage(*syntax));
    }
    // Commands without arguments also come through here, with wanted at 0, so "background 1" is
    // refused.
    if (given > wanted + (syntax->touchId ? 1 : 0)) {
        throw ScriptError(line, "too many arguments: " + usage(*syntax));
    }
    if (given > wanted) {
        // w[0] is the command, so w[given] is the last word. For "down 10 20 3", given is 3,
        // wanted is 2 and the id is w[3].
        const auto id = toInteger<int>(w[given]);
        if (!id || *id < 0 || *id > kLastTouchId) {
            throw ScriptError(line, "bad touch id " + inQuotes(w[given]) +
                                        ": ID is a whole number from 0 to " +
                                        std::to_string(kLastTouchId));
        }
        c.touchId = *id;
    }
    // Must return before the switch below, whose default case reads n[0] and n[1].
    if (wanted == 0) {
        return c;
    }
    std::vector<double> n;
    for (std::size_t i = 1; i <= wanted; ++i) {
        // The fifth argument of drag is N. It is also pushed to `n` so that n[i - 1] keeps
        // matching w[i] and the seconds stay at n[5].
        if (c.op == Op::Drag && i == 5) {
            const auto moves = toInteger<int>(w[i]);
            if (!moves || *moves < 1) {
                throw ScriptError(
                    line, "bad count " + inQuotes(w[i]) + ": N is a whole number of at least 1");
            }
            if (*moves > kMostMoves) {
                throw ScriptError(line, "bad count " + inQuotes(w[i]) + ": at most " +
                                            std::to_string(kMostMoves) + " moves");
            }
            c.moves = *moves;
            n.push_back(*moves);
            continue;
        }
        const auto v = toNumber(w[i]);
        if (!v) {
            throw ScriptError(line, "bad number " + inQuotes(w[i]));
        }
        // Durations skip the coordinate limit and are checked after the switch, so "wait 20000" is
        // reported as a bad duration, not a bad coordinate.
        const bool duration = c.op == Op::Wait || (c.op == Op::Drag && i == 6);
        if (!duration && std::abs(*v) > kFarthest) {
            throw ScriptError(line, "bad coordinate " + inQuotes(w[i]) +
                                        ": coordinates are from -10000 to 10000");
        }
        n.push_back(*v);
    }
    switch (c.op) {
        case Op::Wait:
            c.seconds = n[0];
            break;
        case Op::Drag:
            c.at = {static_cast<float>(n[0]), static_cast<float>(n[1])};
            c.to = {static_cast<float>(n[2]), static_cast<float>(n[3])};
            c.seconds = n[5];
            break;
        // Tap and the four touch commands: a single point, with any touch id already set above.
        default:
            c.at = {static_cast<float>(n[0]), static_cast<float>(n[1])};
            break;
    }
    // The seconds are word 1 of wait and word 6 of drag; the message quotes that word as typed.
    // Zero is accepted here, and exactly 3600 by the check below.
    if ((c.op == Op::Wait || c.op == Op::Drag) && c.seconds < 0) {
        throw ScriptError(line, "bad duration " + inQuotes(w[c.op == Op::Wait ? 1 : 6]) +
                                    ": seconds must not be negative");
    }
    if ((c.op == Op::Wait || c.op == Op::Drag) && c.seconds > kLongest) {
        throw ScriptError(line, "bad duration " + inQuotes(w[c.op == Op::Wait ? 1 : 6]) +
                                    ": at most 3600 seconds");
    }
    return c;
}

std::vector<ScriptCommand> parseScript(std::string_view text) {
    std::vector<ScriptCommand> out;
    int line = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view one = text.substr(0, end);
        // Blank and comment lines are counted too, so the numbers in errors match the script.
        ++line;
        if (auto c = parseScriptLine(one, line)) {
            out.push_back(std::move(*c));
        }
        // A last line without '\n' gives npos, and the whole rest is consumed. A final '\n' leaves
        // the text empty and adds no extra line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return out;
}

// Virtual, so a subclass can supply another picture while run() keeps the saving and the error
// handling.
engine::Image ScriptRunner::frame() {
    return driver_.screenshot();
}

// The end of the game is checked before the command, so nothing is sent to an ended game, and
// again after it, so the command that ends the game itself returns false.
bool ScriptRunner::run(const ScriptCommand& c) {
    if (driver_.ended()) {
        return false;
    }
    switch (c.op) {
        case Op::Wait:
            driver_.wait(c.seconds);
            break;
        case Op::Tap:
            driver_.tap(c.at);
            break;
        case Op::Down:
        case Op::Move:
        case Op::Up:
        case Op::Cancel: {
            const GameInput::Kind kind = c.op == Op::Down   ? GameInput::Kind::Down
                                         : c.op == Op::Move ? GameInput::Kind::Move
                                         : c.op == Op::Up   ? GameInput::Kind::Up
                                                            : GameInput::Kind::Cancel;
            driver_.sendTouch(kind, c.at, c.touchId);
            // With "down 1 2 &" followed by "down 3 4 1", both touches are sent before the single
            // frame that the second command runs.
            if (!c.sameFrame) {
                driver_.frames(1);
            }
            break;
        }
        case Op::Drag:
            driver_.drag(c.at, c.to, c.moves, c.seconds);
            break;
        case Op::KeyBack:
            driver_.sendKeyBack();
            if (!c.sameFrame) {
                driver_.frames(1);
            }
            break;
        case Op::HostBack:
            driver_.hostBack();
            break;
        case Op::Background:
            driver_.background();
            break;
        case Op::Foreground:
            driver_.foreground();
            break;
        case Op::Online:
            driver_.setOnline(c.on);
            break;
        case Op::Screenshot:
            if (!engine::savePng(c.file, frame())) {
                throw ScriptError(c.line,
                                  "cannot write screenshot " + inQuotes(c.file, kMostPathShown));
            }
            break;
        case Op::Dump: {
            const std::string json = driver_.dump();
            if (c.file == "-") {
                out_ << json << '\n' << std::flush;
                break;
            }
            std::ofstream file(c.file, std::ios::binary | std::ios::trunc);
            file << json << '\n';
            // Closing flushes the buffer, so the test below catches a failed open, a failed write
            // and a failed flush alike.
            file.close();
            if (!file) {
                throw ScriptError(c.line, "cannot write dump " + inQuotes(c.file, kMostPathShown));
            }
            break;
        }
    }
    return !driver_.ended();
}

bool ScriptRunner::run(const std::vector<ScriptCommand>& commands) {
    for (const ScriptCommand& c : commands) {
        if (!run(c)) {
            return false;
        }
    }
    return !driver_.ended();
}

// Unlike parseScript, a bad line is found only when it is reached, after the lines before it have
// run.
bool ScriptRunner::run(std::istream& in) {
    std::string text;
    int line = 0;
    // The order matters: once the game has ended, no further line is read, so the loop does not
    // block on waiting input.
    while (!driver_.ended() && std::getline(in, text)) {
        ++line;
        if (auto c = parseScriptLine(text, line)) {
            if (!run(*c)) {
                return false;
            }
        }
    }
    return !driver_.ended();
}

int ScriptRunner::runReporting(const std::string& script,
                               const std::vector<ScriptCommand>& commands, std::istream& in,
                               std::ostream& err) {
    // The results of run() are dropped: a script cut short by the end of the game still exits with
    // 0. Exceptions other than ScriptError pass through to the caller.
    try {
        if (script == "-") {
            run(in);
        } else {
            run(commands);
        }
    } catch (const ScriptError& e) {
        // Flushed first, so the script's output comes before the error when both streams go to the
        // same place.
        out_.flush();
        err << e.what() << '\n';
        return 1;
    }
    return 0;
}
