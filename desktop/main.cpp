// velmora: the desktop player. An SDL2 window, real sound and a desktop host over the driver.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/DesktopHost.h"
#include "desktop/MixerAudio.h"
#include "desktop/Player.h"
#include "driver/CommandLine.h"
#include "driver/GameDriver.h"
#include "driver/Recorder.h"
#include "driver/Script.h"
#include "engine/platform/Application.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Files.h"
#include "engine/platform/Host.h"
#include "engine/render/simd/RowKernels.h"

#ifndef VELMORA_MORE_APPS_URL
// The guards let the build supply either link with a definition of its own; both end up in the
// DesktopHost that play creates.
#define VELMORA_MORE_APPS_URL ""
#endif
#ifndef VELMORA_RATE_US_URL
#define VELMORA_RATE_US_URL ""
#endif

namespace {

// Each row holds the flag, the placeholder of its value, the help text and the option:: entry that
// goes with it. A default named in the help is only text: changing it here changes no behaviour.
// The default of --writable, for one, is applied in play.
const Option kOptions[] = {
    {"--size", "WxH",
     "the window size the game sees, in pixels (default 1024x768;\n"
     "1920x1080 and 1080x1920 give the phone layouts)",
     option::size},
    {"--zoom", "F",
     "scale of the window on the monitor (default 1, smaller when the window\n"
     "would not fit the screen); the game still sees --size",
     option::zoom},
    {"--offline", "", "the host reports no connection (default online)", option::offline},
    {"--seed", "N", "seed of the game's random generator (default 1)", option::seed},
    {"--assets", "DIR", "resource folder (default: the generated placeholder art)", option::assets},
    {"--writable", "DIR",
     "writable folder for the game's settings and pictures (default: the\n"
     "per-user data folder, $XDG_DATA_HOME/velmora or ~/.local/share/velmora)",
     option::writable},
    {"--record", "FILE",
     "write everything that reaches the game as input to FILE as a script of\n"
     "velmora-headless, line by line as it happens; replayed with the same\n"
     "--size and --seed it ends in the same state and frame",
     option::record},
    {"--script", "FILE",
     "run a script (the language of velmora-headless) in real time and exit\n"
     "at its end; - reads standard input. The user's input then reaches only\n"
     "the host's panels.",
     option::script},
    {"--renderer", "R",
     "gl (OpenGL ES 2 through EGL) or software; by default GL where the window\n"
     "has a GL context on graphics hardware, else the software renderer (a line\n"
     "on standard error says why: no context, or GL drawn by the processor,\n"
     "as llvmpipe does, which costs many times the software renderer)",
     option::renderer},
    {"--help", "", "this text", option::help},
};

// The exit statuses promised here are produced by main and play, so the text and those two have to
// change together.
const FrontEnd kPlayer{
    "velmora",
    R"(Plays the game in a window. The mouse is the finger, Escape the back key; minimising the
window sends the game to the background; O switches what the host's connection check
answers; F shows or hides the frame statistics (the frame's number, the game time, the
screen's nodes and running actions) at the top left.
)",
    kOptions,
    R"(Exit status: 0 when the game or the script ended or the window was closed; 1 on a bad
command line, a bad script line ("line N: ..." on standard error) or no window.
)",
};

// Runs script commands in the window; a screenshot is the frame the window presents.
class PlayerScriptRunner : public ScriptRunner {
  public:
    PlayerScriptRunner(GameDriver& driver, Player& player)
        : ScriptRunner(driver, std::cout), player_(player) {}

  protected:
    engine::Image frame() override { return player_.presentNow(); }

  private:
    // Borrowed, so the player has to outlive the runner; play declares the player first and the
    // runner in an inner block.
    Player& player_;
};

// Builds the command line that repeats a recording, from the options that shape the run. The sides
// are cut to whole numbers because to_string of a float would print 1024.000000; a window of 1024
// by 768 with seed 1 and no assets gives "--size 1024x768 --seed 1 --script FILE".
std::string replayHint(const RunOptions& options) {
    const auto side = [](float v) { return std::to_string(static_cast<int>(v)); };
    return "Recorded by the desktop player. Replay:\nvelmora-headless --size " +
           side(options.driver.window.width) + "x" + side(options.driver.window.height) +
           " --seed " + std::to_string(options.driver.seed) +
           (options.driver.assets.empty() ? "" : " --assets " + options.driver.assets) +
           " --script FILE";
}

// Completes the driver's options, then runs one session, scripted or by hand. The options have to
// be filled in before the driver is built from them. A runtime_error from in here is left to main.
int play(RunOptions& options, const std::vector<ScriptCommand>& commands) {
    const bool scripted = !options.script.empty();
    const Player::UseGl useGl = !options.renderer                       ? Player::UseGl::onHardware
                                : *options.renderer == RendererKind::Gl ? Player::UseGl::always
                                                                        : Player::UseGl::never;
    Player player(options.driver.window, options.zoom, scripted, useGl);

    // The driver receives the host as a unique_ptr, so the factory leaves a borrowed pointer here
    // for attach. It has to have run by the time the driver is built, since attach dereferences
    // host. The factory refers to this local and must not be called after play returns.
    DesktopHost* host = nullptr;
    options.driver.makeHost = [&host] {
        auto desktop = std::make_unique<DesktopHost>(
            DesktopHost::Links{VELMORA_MORE_APPS_URL, VELMORA_RATE_US_URL}, std::cout);
        host = desktop.get();
        return desktop;
    };
    options.driver.makeAudio = [] { return std::make_unique<MixerAudio>(); };
    options.driver.onStoreFailure = storeFailureLine("velmora");
    // A player keeps its store from one session to the next, as an installed app does.
    if (options.driver.writable.empty()) {
        options.driver.writable = engine::files().writablePath();
    }

    // Stays 0 for a session played by hand; only the script runner's result replaces it.
    int status = 0;
    {
        // The block ends the driver's life before that of the player, which was attached to it.
        GameDriver driver(options.driver);
        player.attach(driver, *host);
        std::optional<ScriptRecorder> recorder;
        if (!options.record.empty()) {
            recorder.emplace(driver, options.record, replayHint(options));
            player.setRecorder(&*recorder);
        }
        if (scripted) {
            PlayerScriptRunner runner(driver, player);
            status = runner.runReporting(options.script, commands, std::cin, std::cerr);
        } else {
            player.run();
        }
        // The game that ended itself has left already; otherwise it is told it terminates.
        const bool gameEnded = driver.ended() && !player.quitRequested();
        // The player holds a plain pointer to the recorder, so it is cleared before the recorder
        // is destroyed.
        player.setRecorder(nullptr);
        recorder.reset();
        player.detach();
        if (!gameEnded) {
            // Done inside the block, while the driver still lives. A script that ends with the
            // game still running comes through here too, as does a closed window.
            if (auto* app = engine::Application::instance()) {
                app->applicationWillTerminate();
            }
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Called for its exception alone, before the command line is read or a window opened.
        engine::rowKernels();  // a kernel set forced by VELMORA_KERNELS that cannot run
    } catch (const std::runtime_error& e) {
        std::cerr << "velmora: " << e.what() << '\n';
        return 1;
    }
    int status = 0;
    // An empty result means there is nothing to play; status, filled in by reference, is then the
    // exit code.
    auto line = readCommandLine(kPlayer, {argv + 1, argv + argc}, std::cout, std::cerr, status);
    if (!line) {
        return status;
    }

    // Leaving the window while dragging must be seen, so the mouse is not captured.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        std::cerr << "velmora: cannot start the display: " << SDL_GetError() << '\n';
        return 1;
    }
    // With no display SDL falls back to drawing off screen, where no window ever shows.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    // Somebody who sets SDL_VIDEODRIVER has chosen the driver on purpose, so the check stands back
    // and the player runs even off screen.
    if ((driver == "offscreen" || driver == "dummy") && std::getenv("SDL_VIDEODRIVER") == nullptr) {
        std::cerr << "velmora: no display to open a window on (DISPLAY is not set); "
                     "velmora-headless runs the game without one\n";
        SDL_Quit();
        return 1;
    }
    // Holds the failure status while play runs: an exception leaves it at 1, and a normal return
    // overwrites it. Both ways reach SDL_Quit after the player inside play has been destroyed.
    status = 1;
    try {
        status = play(line->options, line->commands);
    } catch (const std::runtime_error& e) {
        std::cerr << "velmora: " << e.what() << '\n';
    }
    SDL_Quit();
    return status;
}
