// velmora-headless: boots the game with the recording host and audio and runs a script.
#include <algorithm>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/Autoplay.h"
#include "driver/GameDriver.h"
#include "driver/Script.h"
#include "engine/render/gl/EglContext.h"
#include "engine/render/gl/GlBackend.h"
#include "engine/runtime/Director.h"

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
  --draw-every-frame
                   draw every frame as a window would (otherwise only screenshot draws)
  --renderer R     software (default: the reference rasteriser) or gl (OpenGL ES 2 through
                   EGL without a window; render targets and screenshots are drawn by GL)
  --help           this text

Script commands, one a line (# starts a comment; coordinates in design units, y up):
  wait S                   step the game S seconds in frames of 1/60 s
  tap X Y                  touch down and up, one frame apart
  down X Y [ID] | move X Y [ID] | up X Y [ID] | cancel X Y [ID]
                           one touch event each, of finger ID (0 to 99, default 0);
                           one frame passes after each
  drag X1 Y1 X2 Y2 N S     down, N evenly spaced moves over S seconds, up
Coordinates lie from -10000 to 10000, durations from 0 to 3600 s, N from 1 to 100000.
  key back                 the engine's back key
  hostback                 the host's back key (the game ends)
  background | foreground  the app leaves and comes back
  online on|off            what the connectivity check answers from now on
  screenshot FILE          the current frame as PNG at the window's pixel size
  dump FILE|-              the game's state as JSON (- for standard output, one line)

Exit status: 0 when the script ran to its end or the game ended itself; 1 on a bad
command line, a bad script line (the reason, as "line N: ...", on standard error), or
--renderer gl where no GL context can be had.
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

    // The GL backend lives for the whole run, the game's state (render targets) with it.
    std::unique_ptr<engine::gl::EglContext> context;
    std::unique_ptr<engine::gl::GlBackend> gl;
    if (options.renderer == "gl") {
        std::string why;
        context = engine::gl::EglContext::createSurfaceless(&why);
        if (!context) {
            std::cerr << "velmora-headless: --renderer gl: no OpenGL ES 2 context: " << why << '\n';
            return 1;
        }
        // VELMORA_GL_CHECK=1 (the tests) checks for GL errors after every batch.
        engine::gl::GlBackend::setErrorHandlerFromEnvironment();
        try {
            gl = std::make_unique<engine::gl::GlBackend>();
        } catch (const std::runtime_error& e) {
            std::cerr << "velmora-headless: --renderer gl: " << e.what() << '\n';
            return 1;
        }
        engine::setRenderBackend(gl.get());
    }
    struct Uninstall {
        ~Uninstall() { engine::setRenderBackend(nullptr); }
    } uninstall;

    options.driver.onStoreFailure = storeFailureLine("velmora-headless");
    GameDriver driver(options.driver);
    if (options.drawEveryFrame) {
        engine::director().attachSurface();
    }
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
