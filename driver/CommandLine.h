#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver/GameDriver.h"
#include "driver/Script.h"
#include "engine/core/Geometry.h"

// The command lines of the runner and the player: each front end declares its option set, a
// table of options, and one parser reads any set.

enum class RendererKind { Software, Gl };

// What a command line asked for; what it did not give keeps its default.
struct RunOptions {
    DriverOptions driver;
    std::string script;                    // "" when none was given; "-" for standard input
    double zoom = 0;                       // 0 when not given
    std::optional<RendererKind> renderer;  // unset: the front end's default
    bool drawEveryFrame = false;
    bool autoplay = false;
    std::string record;      // "" when not given
    int rounds = 1;          // how many times --autoplay plays the road
    std::string frameTimes;  // "" when not given
    bool help = false;
};

// A bad command line; what() says what is wrong.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// An argument that is no option of the front end.
class UnknownOption : public UsageError {
  public:
    using UsageError::UsageError;
};

// One option of a front end: `--name ARGUMENT` (or `--name=ARGUMENT`), or a flag when
// `argument` is empty. `apply` stores the value (empty for a flag) or throws UsageError.
struct Option {
    std::string_view name;      // with its dashes: "--size"
    std::string_view argument;  // as the help shows it: "WxH"; "" for a flag
    std::string_view help;      // lines of help text, '\n' between them
    void (*apply)(RunOptions& options, const std::string& value);
};

using OptionSet = std::span<const Option>;

// The handling of the options the front ends share, for their tables.
namespace option {
void size(RunOptions& o, const std::string& v);
void offline(RunOptions& o, const std::string& v);
void seed(RunOptions& o, const std::string& v);
void assets(RunOptions& o, const std::string& v);
void writable(RunOptions& o, const std::string& v);
void script(RunOptions& o, const std::string& v);
void renderer(RunOptions& o, const std::string& v);
void drawEveryFrame(RunOptions& o, const std::string& v);
void autoplay(RunOptions& o, const std::string& v);
void record(RunOptions& o, const std::string& v);
void rounds(RunOptions& o, const std::string& v);
void frameTimes(RunOptions& o, const std::string& v);
void zoom(RunOptions& o, const std::string& v);
void help(RunOptions& o, const std::string& v);
}  // namespace option

// Reads `args` (the arguments after the program's name) against `set`. Throws UsageError;
// an argument that is no option of the set throws UnknownOption.
RunOptions parseRunOptions(OptionSet set, const std::vector<std::string>& args);

// "[--size WxH] [--offline] ...": every option of the set but --help, in order.
std::string optionSynopsis(OptionSet set);
// The options and their help, one block each, aligned as a usage text's "Options:" part.
std::string optionHelp(OptionSet set);

// "WxH" with whole positive sides, e.g. "1024x768"; nullopt for anything else.
std::optional<engine::Size> parseWindowSize(std::string_view text);

// The text of a script file; throws UsageError when it cannot be read.
std::string readScriptFile(const std::string& path);

// A front end's command line: its name, its option set and the texts of its --help.
struct FrontEnd {
    std::string_view program;  // "velmora-headless"
    std::string_view summary;  // what it does, after the usage line
    OptionSet options;
    std::string_view epilogue;  // after the options (commands, exit status)
    // Throws UsageError for options that parse but do not go together; may be null.
    void (*check)(const RunOptions& options) = nullptr;
};

// "Usage: PROGRAM [options...]" and the options with their help.
std::string usage(const FrontEnd& frontEnd);
// The whole --help text.
std::string helpText(const FrontEnd& frontEnd);

struct CommandLine {
    RunOptions options;
    std::vector<ScriptCommand> commands;  // the script file's, read up front ("-": none yet)
};

// Reads the command line and the script it names. Null when the program is to exit at once
// with `exitStatus`: 0 after --help (on `out`), 1 after a bad command line or script (on
// `err`: "PROGRAM: reason", the usage for an unknown option, or the script's "line N: ...").
std::optional<CommandLine> readCommandLine(const FrontEnd& frontEnd,
                                           const std::vector<std::string>& args, std::ostream& out,
                                           std::ostream& err, int& exitStatus);
