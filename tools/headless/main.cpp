// velmora-headless: boots the game with the recording host and audio and runs a script.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/Autoplay.h"
#include "driver/CommandLine.h"
#include "driver/GameDriver.h"
#include "driver/Script.h"
#include "engine/render/gl/EglContext.h"
#include "engine/render/gl/GlBackend.h"
#include "engine/render/simd/RowKernels.h"
#include "engine/runtime/Director.h"

namespace {

// Each row gives the flag, the placeholder for its value, the help text and the handler. An empty
// placeholder marks a flag that takes no value.
const Option kOptions[] = {
    {"--size", "WxH", "window size in pixels (default 1024x768)", option::size},
    {"--offline", "", "the host reports no connection (default online)", option::offline},
    {"--seed", "N", "seed of the game's random generator (default 1)", option::seed},
    {"--assets", "DIR", "resource folder (default: the generated placeholder art)", option::assets},
    {"--writable", "DIR", "writable folder (default: a fresh temporary one, removed at exit)",
     option::writable},
    {"--renderer", "R",
     "software (default: the reference rasteriser) or gl (OpenGL ES 2 through\n"
     "EGL without a window; render targets and screenshots are drawn by GL)",
     option::renderer},
    {"--draw-every-frame", "",
     "draw every frame as a window would (otherwise only screenshot draws)",
     option::drawEveryFrame},
    {"--autoplay", "",
     "first play the whole road from launch to the level screen after the\n"
     "wedding; exit 1 at a level it cannot complete (a screenshot and a dump\n"
     "of that moment are left in the current directory)",
     option::autoplay},
    {"--rounds", "N",
     "with --autoplay: play the road N times in one process, back to the title\n"
     "each time (default 1), for memory checks",
     option::rounds},
    {"--frame-times", "FILE",
     "write one line per frame: the game time, the running screen's class, and\n"
     "the milliseconds of thread CPU time of its step and of its drawing\n"
     "(tab-separated)",
     option::frameTimes},
    {"--script", "FILE", "the script to run; - reads standard input, one command at a time",
     option::script},
    {"--help", "", "this text", option::help},
};

// Rules that span several options, handed over through kRunner. An empty script name means none
// was given; the - for standard input is not empty and so counts as work.
void needsWork(const RunOptions& options) {
    if (options.script.empty() && !options.autoplay) {
        throw UsageError(
            "no script: give --script FILE (or --script - for standard input) or --autoplay");
    }
    // The default of 1 stands for "not given": --rounds 3 with just a script is refused, while
    // --rounds 1 passes.
    if (options.rounds != 1 && !options.autoplay) {
        throw UsageError("--rounds counts the roads of --autoplay: give --autoplay too");
    }
}

// What readCommandLine is told about this program: its name and summary, the option table, the
// help on scripts and exit status, and the check across options.
const FrontEnd kRunner{
    "velmora-headless",
    "Runs the game without a window, driven by a script, with the recording host and audio.\n",
    kOptions,
    R"(Script commands, one a line (# starts a comment; coordinates in design units, y up):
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
)",
    needsWork,
};

}  // namespace

// Sets up in a fixed order: kernels, command line, renderer, game, frame log, then the autoplay
// and the script. The end relies on locals being destroyed in reverse: the driver goes before
// uninstall takes the backend out of the engine, and gl and then context are freed last.
int main(int argc, char** argv) {
    try {
        // The result is dropped; the call is here so that the exception becomes a message and
        // status 1 before the command line is even read.
        engine::rowKernels();  // a kernel set forced by VELMORA_KERNELS that cannot run
    } catch (const std::runtime_error& e) {
        std::cerr << "velmora-headless: " << e.what() << '\n';
        return 1;
    }
    int status = 0;
    // argv + 1 leaves out the program name. An empty result means there is nothing to run, and
    // status then holds the exit code.
    const auto line =
        readCommandLine(kRunner, {argv + 1, argv + argc}, std::cout, std::cerr, status);
    if (!line) {
        return status;
    }
    // A reference into line, which must therefore stay alive for as long as the options are used.
    const RunOptions& options = line->options;

    // The GL backend lives for the whole run, the game's state (render targets) with it.
    std::unique_ptr<engine::gl::EglContext> context;
    // Declared after context so that it is destroyed first, while its context still exists.
    std::unique_ptr<engine::gl::GlBackend> gl;
    if (options.renderer == RendererKind::Gl) {
        std::string why;
        // A failure here comes back as null with the reason in why, while the constructor of
        // GlBackend below throws. Both end with status 1; there is no fall back to the software
        // renderer.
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
        // The engine gets a plain pointer and gl keeps the ownership, so the pointer has to be
        // taken back before gl is freed.
        engine::setRenderBackend(gl.get());
    }
    // Its destructor runs on every return from here on, the failed ones included. The statistics
    // are written before the reset. With the software renderer gl is null, and just the reset
    // runs.
    struct Uninstall {
        engine::gl::GlBackend* gl;
        ~Uninstall() {
            if (gl != nullptr) {
                gl->writeStatsIfAsked();
            }
            engine::setRenderBackend(nullptr);
        }
    } uninstall{gl.get()};

    // The parsed options are const, so the failure callback is added to a copy.
    DriverOptions driving = options.driver;
    driving.onStoreFailure = storeFailureLine("velmora-headless");
    GameDriver driver(driving);
    if (options.drawEveryFrame) {
        engine::director().attachSurface();
    }
    std::ofstream frameTimes;
    // Opening the file before play begins reports a bad path at once and not after a long run. An
    // earlier log of the same name is emptied.
    if (!options.frameTimes.empty()) {
        frameTimes.open(options.frameTimes, std::ios::binary | std::ios::trunc);
        if (!frameTimes) {
            std::cerr << "velmora-headless: cannot write --frame-times " << options.frameTimes
                      << '\n';
            return 1;
        }
        // Measuring is switched on just for this log, ahead of the hook that reads the two times.
        engine::director().setMeasuring(true);
        // The hook holds driver and frameTimes by reference. A frame at 1.5 s in MainScreen with
        // 0.25 ms of step and 1.125 ms of drawing gives 1.5000, MainScreen, 0.250 and 1.125, with
        // tabs between. The screen's name goes straight to the stream, so the buffers do not limit
        // its length.
        driver.setFrameHook([&driver, &frameTimes] {
            char line[64];
            std::snprintf(line, sizeof line, "%.4f\t", driver.time());
            char times[64];
            std::snprintf(times, sizeof times, "\t%.3f\t%.3f\n", engine::director().lastStepMs(),
                          engine::director().lastDrawMs());
            frameTimes << line << driver.screenName() << times;
        });
    }
    // The && keeps playRoad from running without --autoplay. It gets the same seed as the game,
    // and a road that fails ends the program before the script. The frame hook is already in
    // place, so these frames are logged too.
    if (options.autoplay && !playRoad(driver, options.driver.seed, std::cerr, options.rounds)) {
        return 1;
    }
    // The script uses the same driver, so after --autoplay it starts from the state the road has
    // left. What the runner returns is the exit status.
    ScriptRunner runner(driver, std::cout);
    return runner.runReporting(options.script, line->commands, std::cin, std::cerr);
}
