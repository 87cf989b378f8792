// velmora-headless: boots the game with the recording host and audio and runs a script.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "driver/Autoplay.h"
#include "driver/GameDriver.h"
#include "driver/Script.h"

namespace {

constexpr const char* kUsage = R"(Usage: velmora-headless [options] [--autoplay] [--script FILE]

Runs the game without a window, driven by a script, with the recording host and audio.

Options:
  --size WxH       window size in pixels (default 1024x768)
  --offline        the host reports no connection (default online)
  --seed N         seed of the game's random generator (default 1)
  --assets DIR     resource folder (default: the generated placeholder art)
  --writable DIR   writable folder (default: a fresh temporary one, removed at exit)
  --autoplay       first play the whole road from launch to the level screen after the
                   wedding; exit 1 at a level it cannot complete (a screenshot and a dump
                   of that moment are left in the current directory)
  --script FILE    the script to run; - reads standard input, one command at a time
  --help           this text

Script commands, one a line (# starts a comment; coordinates in design units, y up):
  wait S                   step the game S seconds in frames of 1/60 s
  tap X Y                  touch down and up, one frame apart
  down X Y | move X Y | up X Y | cancel X Y
                           one touch event each; one frame passes after each
  drag X1 Y1 X2 Y2 N S     down, N evenly spaced moves over S seconds, up
  key back                 the engine's back key
  hostback                 the host's back key (the game ends)
  background | foreground  the app leaves and comes back
  online on|off            what the connectivity check answers from now on
  screenshot FILE          the current frame as PNG at the window's pixel size
  dump FILE|-              the game's state as JSON (- for standard output, one line)

Exit status: 0 when the script ran to its end or the game ended itself; 1 on a bad
command line or a bad script line (the reason, as "line N: ...", on standard error).
)";

}  // namespace

int main(int argc, char** argv) {
    RunOptions options;
    std::vector<ScriptCommand> commands;
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool autoplay = std::erase(args, "--autoplay") != 0;
    try {
        options = parseRunOptions(args, false);
        if (options.help) {
            std::cout << kUsage;
            return 0;
        }
        if (options.script.empty() && !autoplay) {
            throw UsageError(
                "no script: give --script FILE (or --script - for standard input) or --autoplay");
        }
        if (!options.script.empty() && options.script != "-") {
            commands = parseScript(readScriptFile(options.script));
        }
    } catch (const UsageError& e) {
        std::cerr << "velmora-headless: " << e.what() << "\nTry 'velmora-headless --help'.\n";
        return 1;
    } catch (const ScriptError& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }

    GameDriver driver(options.driver);
    ScriptRunner runner(driver, std::cout);
    if (autoplay && !playRoad(driver, options.driver.seed, std::cerr)) {
        return 1;
    }
    try {
        if (options.script == "-") {
            runner.run(std::cin);
        } else {
            runner.run(commands);
        }
    } catch (const ScriptError& e) {
        std::cout.flush();
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
