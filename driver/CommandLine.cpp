/*
 * Turns a program's arguments into RunOptions, and its option table into usage and help texts.
 * readCommandLine drives the reading: parseRunOptions matches each argument against the front
 * end's table and calls that entry's handler, which stores the value or throws UsageError; then
 * come the front end's own check and the script file. The handlers share nothing but the
 * RunOptions they are given, so a repeated option overwrites what it stored before. One table
 * feeds both parser and texts, so an option added there is read and documented together.
 */
#include "driver/CommandLine.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "driver/Numbers.h"

namespace option {

void size(RunOptions& o, const std::string& v) {
    const auto size = parseWindowSize(v);
    if (!size) {
        throw UsageError("bad size " + inQuotes(v) +
                         " for --size: expected WxH in pixels, e.g. 1024x768");
    }
    o.driver.window = *size;
}

void offline(RunOptions& o, const std::string&) {
    o.driver.online = false;
}

void seed(RunOptions& o, const std::string& v) {
    const auto seed = toInteger<std::uint64_t>(v);
    // The character test refuses '-' whatever toInteger makes of it, so "-1" cannot become a huge
    // unsigned seed.
    if (!seed || v.find_first_not_of("+0123456789") != std::string::npos) {
        throw UsageError("bad seed " + inQuotes(v) +
                         " for --seed: expected a whole number 0 or more");
    }
    o.driver.seed = *seed;
}

void assets(RunOptions& o, const std::string& v) {
    // With an error code, is_directory returns false instead of throwing, so a path that cannot be
    // examined ends in the same UsageError as a missing one.
    std::error_code ec;
    if (v.empty() || !std::filesystem::is_directory(v, ec)) {
        throw UsageError("--assets " + inQuotes(v, kMostPathShown) + " is not a directory");
    }
    o.driver.assets = v;
}

void writable(RunOptions& o, const std::string& v) {
    if (v.empty()) {
        throw UsageError("--writable needs a directory");
    }
    o.driver.writable = v;
}

void script(RunOptions& o, const std::string& v) {
    if (v.empty()) {
        throw UsageError("--script needs a file name (or - for standard input)");
    }
    o.script = v;
}

void renderer(RunOptions& o, const std::string& v) {
    if (v == "software") {
        o.renderer = RendererKind::Software;
    } else if (v == "gl") {
        o.renderer = RendererKind::Gl;
    } else {
        throw UsageError("bad renderer " + inQuotes(v) +
                         " for --renderer: expected software or gl");
    }
}

void drawEveryFrame(RunOptions& o, const std::string&) {
    o.drawEveryFrame = true;
}

void autoplay(RunOptions& o, const std::string&) {
    o.autoplay = true;
}

void record(RunOptions& o, const std::string& v) {
    if (v.empty()) {
        throw UsageError("--record needs a file name");
    }
    o.record = v;
}

void rounds(RunOptions& o, const std::string& v) {
    // A thousand roads take hours of game time: more is no memory check but a mistake.
    constexpr int kMostRounds = 1000;
    const auto n = toInteger<int>(v);
    if (!n || *n < 1 || *n > kMostRounds ||
        v.find_first_not_of("+0123456789") != std::string::npos) {
        throw UsageError("bad count " + inQuotes(v) +
                         " for --rounds: expected a whole number from 1 to " +
                         std::to_string(kMostRounds));
    }
    o.rounds = *n;
}

void frameTimes(RunOptions& o, const std::string& v) {
    if (v.empty()) {
        throw UsageError("--frame-times needs a file name");
    }
    o.frameTimes = v;
}

void zoom(RunOptions& o, const std::string& v) {
    const auto zoom = toNumber(v);
    // The lower bound also keeps 0 free to mean that no zoom was given.
    if (!zoom || *zoom < 0.1 || *zoom > 8) {
        throw UsageError("bad zoom " + inQuotes(v) +
                         " for --zoom: expected a number from 0.1 to 8");
    }
    o.zoom = *zoom;
}

// Only raises the flag: parsing goes on, so a bad argument after --help is reported instead of the
// help. optionSynopsis compares against this function to leave the option out, so a help entry
// must use it.
void help(RunOptions& o, const std::string&) {
    o.help = true;
}

}  // namespace option

RunOptions parseRunOptions(OptionSet set, const std::vector<std::string>& args) {
    RunOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Splits at the first '=' of an argument that starts with "--", so `--script=a=b` gives
        // the name --script and the value a=b. Anything else is looked up whole.
        if (const std::size_t eq = name.find('=');
            name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        const Option* found = nullptr;
        for (const Option& candidate : set) {
            if (candidate.name == name) {
                found = &candidate;
                break;
            }
        }
        if (found == nullptr) {
            throw UnknownOption("unknown option " + inQuotes(args[i]));
        }
        std::string value;
        if (found->argument.empty()) {
            if (inlineValue) {
                throw UsageError("option " + name + " takes no value");
            }
        } else if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, and the loop then skips it:
            // `--record --offline` sets record to "--offline".
            value = args[++i];
        } else {
            throw UsageError("option " + name + " needs a value");
        }
        found->apply(o, value);
    }
    return o;
}

namespace {

std::string spelled(const Option& o) {
    std::string s(o.name);
    if (!o.argument.empty()) {
        s += ' ';
        s += o.argument;
    }
    return s;
}

}  // namespace

std::string optionSynopsis(OptionSet set) {
    std::string s;
    for (const Option& o : set) {
        if (o.apply == option::help) {
            continue;
        }
        if (!s.empty()) {
            s += ' ';
        }
        s += "[" + spelled(o) + "]";
    }
    return s;
}

std::string optionHelp(OptionSet set) {
    // The help starts in this column; an option spelled wider stands on a line of its own.
    constexpr std::size_t kColumn = 19;
    const std::string indent(kColumn, ' ');
    std::string s;
    for (const Option& o : set) {
        std::string head = "  " + spelled(o);
        // The extra 1 keeps at least one space before the help: `--size WxH` makes a head of 12
        // characters, padded to 19, while a head of 19 or more gets a line break and the indent.
        if (head.size() + 1 > kColumn) {
            head += "\n" + indent;
        } else {
            head.resize(kColumn, ' ');
        }
        s += head;
        for (const char c : o.help) {
            s += c;
            if (c == '\n') {
                s += indent;
            }
        }
        s += '\n';
    }
    return s;
}

// Splits at the first x or X and demands bare digits on both sides: "1024x768" gives 1024 by 768,
// while "x768", "+5x5" and "1x2x3" (second part "2x3") give nullopt. Sides run from 1 to 16384,
// both included, which a float holds exactly.
std::optional<engine::Size> parseWindowSize(std::string_view text) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) {
        return std::nullopt;
    }
    constexpr int kLargest = 16384;
    const auto digitsOnly = [](std::string_view s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const std::string_view ws = text.substr(0, x);
    const std::string_view hs = text.substr(x + 1);
    if (!digitsOnly(ws) || !digitsOnly(hs)) {
        return std::nullopt;
    }
    const auto w = toInteger<int>(ws);
    const auto h = toInteger<int>(hs);
    if (!w || !h || *w < 1 || *h < 1 || *w > kLargest || *h > kLargest) {
        return std::nullopt;
    }
    return engine::Size(static_cast<float>(*w), static_cast<float>(*h));
}

std::string readScriptFile(const std::string& path) {
    std::error_code ec;
    // A directory is caught before the open, because on some platforms opening one as a stream
    // succeeds and only reading it fails.
    if (std::filesystem::is_directory(path, ec)) {
        throw UsageError("cannot read script " + inQuotes(path, kMostPathShown) +
                         ": it is a directory");
    }
    // Cleared so that a value left by an earlier call is not reported as the reason; if the open
    // sets none, the message falls back to "cannot open it".
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int err = errno;
        throw UsageError("cannot read script " + inQuotes(path, kMostPathShown) + ": " +
                         (err != 0 ? std::strerror(err) : "cannot open it"));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw UsageError("cannot read script " + inQuotes(path, kMostPathShown));
    }
    return text.str();
}

namespace {

// "Usage: PROGRAM [...] [...]", wrapped under the first option.
std::string usageLine(const FrontEnd& frontEnd) {
    constexpr std::size_t kWidth = 92;
    std::string s = "Usage: " + std::string(frontEnd.program);
    const std::string indent(s.size() + 1, ' ');
    std::size_t lineStart = 0;
    const std::string synopsis = optionSynopsis(frontEnd.options);
    for (std::size_t at = 0; at < synopsis.size();) {
        // Cuts after a closing bracket followed by a space, which keeps `[--size WxH]` whole
        // despite its inner space.
        std::size_t end = synopsis.find("] ", at);
        end = end == std::string::npos ? synopsis.size() : end + 1;
        const std::string word = synopsis.substr(at, end - at);
        // Breaks when a space and the word would pass 92 columns. The second test holds only once
        // the line carries an option, so an option too wide for any line is written as it is, with
        // no empty line before it.
        if (s.size() - lineStart + 1 + word.size() > kWidth &&
            s.size() > lineStart + indent.size()) {
            s += "\n";
            lineStart = s.size();
            s += indent;
        } else {
            s += ' ';
        }
        s += word;
        at = end + 1;
    }
    return s + "\n";
}

}  // namespace

std::string usage(const FrontEnd& frontEnd) {
    return usageLine(frontEnd) + "\nOptions:\n" + optionHelp(frontEnd.options);
}

std::string helpText(const FrontEnd& frontEnd) {
    return usageLine(frontEnd) + "\n" + std::string(frontEnd.summary) + "\nOptions:\n" +
           optionHelp(frontEnd.options) + "\n" + std::string(frontEnd.epilogue);
}

std::optional<CommandLine> readCommandLine(const FrontEnd& frontEnd,
                                           const std::vector<std::string>& args, std::ostream& out,
                                           std::ostream& err, int& exitStatus) {
    const std::string program(frontEnd.program);
    // Set before anything can fail, so each error return below leaves 1; help and the normal end
    // change it to 0.
    exitStatus = 1;
    CommandLine line;
    try {
        line.options = parseRunOptions(frontEnd.options, args);
        // Help comes before the check and the script, so it is shown even with options that do not
        // go together or a script that cannot be read.
        if (line.options.help) {
            out << helpText(frontEnd);
            exitStatus = 0;
            return std::nullopt;
        }
        if (frontEnd.check != nullptr) {
            frontEnd.check(line.options);
        }
        if (!line.options.script.empty() && line.options.script != "-") {
            line.commands = parseScript(readScriptFile(line.options.script));
        }
    } catch (const UnknownOption& e) {
        // UnknownOption has to be caught ahead of its base UsageError; in the other order the full
        // usage would not be printed.
        err << program << ": " << e.what() << "\n" << usage(frontEnd);
        return std::nullopt;
    } catch (const UsageError& e) {
        err << program << ": " << e.what() << "\nTry '" << program << " --help'.\n";
        return std::nullopt;
    } catch (const ScriptError& e) {
        err << e.what() << '\n';
        return std::nullopt;
    }
    exitStatus = 0;
    return line;
}
