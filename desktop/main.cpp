// velmora: the desktop player. An SDL2 window, real sound and a desktop host over the driver.
#include <SDL.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/DesktopHost.h"
#include "desktop/MixerAudio.h"
#include "desktop/Player.h"
#include "driver/GameDriver.h"
#include "driver/Recorder.h"
#include "driver/Script.h"
#include "engine/platform/Application.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Files.h"
#include "engine/platform/Host.h"

#ifndef VELMORA_MORE_APPS_URL
#define VELMORA_MORE_APPS_URL ""
#endif
#ifndef VELMORA_RATE_US_URL
#define VELMORA_RATE_US_URL ""
#endif

namespace {

constexpr const char* kUsage = R"(Usage: velmora [options]

Plays the game in a window. The mouse is the finger, Escape the back key; minimising the
window sends the game to the background; O switches what the host's connection check
answers.

Options:
  --size WxH       the window size the game sees, in pixels (default 1024x768;
                   1920x1080 and 1080x1920 give the phone layouts)
  --zoom F         scale of the window on the monitor (default 1, smaller when the window
                   would not fit the screen); the game still sees --size
  --offline        the host reports no connection (default online)
  --seed N         seed of the game's random generator (default 1)
  --assets DIR     resource folder (default: the generated placeholder art)
  --writable DIR   writable folder for the game's settings and pictures (default: the
                   per-user data folder, $XDG_DATA_HOME/velmora or ~/.local/share/velmora)
  --record FILE    write everything that reaches the game as input to FILE as a script of
                   velmora-headless, line by line as it happens; replayed with the same
                   --size and --seed it ends in the same state and frame
  --script FILE    run a script (the language of velmora-headless) in real time and exit
                   at its end; - reads standard input. The user's input then reaches only
                   the host's panels.
  --renderer R     gl (OpenGL ES 2 through EGL) or software; by default GL where the window
                   has a GL context on graphics hardware, else the software renderer (a line
                   on standard error says why: no context, or GL drawn by the processor,
                   as llvmpipe does, which costs many times the software renderer)
  --help           this text

Exit status: 0 when the game or the script ended or the window was closed; 1 on a bad
command line, a bad script line ("line N: ..." on standard error) or no window.
)";

// Runs script commands in the window; a screenshot is the frame the window presents.
class PlayerScriptRunner : public ScriptRunner {
  public:
    PlayerScriptRunner(GameDriver& driver, Player& player)
        : ScriptRunner(driver, std::cout), player_(player) {}

  protected:
    engine::Image frame() override { return player_.presentNow(); }

  private:
    Player& player_;
};

// Takes `--record FILE` (or `--record=FILE`) out of `args`: the file, or "" when not given.
std::string takeRecordOption(std::vector<std::string>& args) {
    std::string file;
    for (std::size_t i = 0; i < args.size();) {
        if (args[i] == "--record") {
            if (i + 1 >= args.size()) {
                throw UsageError("option --record needs a value");
            }
            file = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i),
                       args.begin() + static_cast<long>(i) + 2);
        } else if (args[i].rfind("--record=", 0) == 0) {
            file = args[i].substr(9);
            args.erase(args.begin() + static_cast<long>(i));
        } else {
            ++i;
            continue;
        }
        if (file.empty()) {
            throw UsageError("--record needs a file name");
        }
    }
    return file;
}

std::string replayHint(const RunOptions& options) {
    const auto side = [](float v) { return std::to_string(static_cast<int>(v)); };
    return "Recorded by the desktop player. Replay:\nvelmora-headless --size " +
           side(options.driver.window.width) + "x" + side(options.driver.window.height) +
           " --seed " + std::to_string(options.driver.seed) +
           (options.driver.assets.empty() ? "" : " --assets " + options.driver.assets) +
           " --script FILE";
}

int play(RunOptions& options, const std::vector<ScriptCommand>& commands,
         const std::string& record) {
    const bool scripted = !options.script.empty();
    const Player::UseGl useGl = options.renderer == "software" ? Player::UseGl::never
                                : options.renderer == "gl"     ? Player::UseGl::always
                                                               : Player::UseGl::onHardware;
    Player player(options.driver.window, options.zoom, scripted, useGl);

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

    int status = 0;
    {
        GameDriver driver(options.driver);
        player.attach(driver, *host);
        std::optional<ScriptRecorder> recorder;
        if (!record.empty()) {
            recorder.emplace(driver, record, replayHint(options));
            player.setRecorder(&*recorder);
        }
        if (scripted) {
            PlayerScriptRunner runner(driver, player);
            try {
                if (options.script == "-") {
                    runner.run(std::cin);
                } else {
                    runner.run(commands);
                }
            } catch (const ScriptError& e) {
                std::cout.flush();
                std::cerr << e.what() << '\n';
                status = 1;
            }
        } else {
            player.run();
        }
        // The game that ended itself has left already; otherwise it is told it terminates.
        const bool gameEnded = driver.ended() && !player.quitRequested();
        player.setRecorder(nullptr);
        recorder.reset();
        player.detach();
        if (!gameEnded) {
            if (auto* app = engine::Application::instance()) {
                app->applicationWillTerminate();
            }
        }
    }
    engine::setAudio(nullptr);
    engine::setHost(nullptr);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    RunOptions options;
    std::vector<ScriptCommand> commands;
    std::string record;
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        record = takeRecordOption(args);
        options = parseRunOptions(args, true);
        if (options.help) {
            std::cout << kUsage;
            return 0;
        }
        if (!options.script.empty() && options.script != "-") {
            commands = parseScript(readScriptFile(options.script));
        }
    } catch (const UsageError& e) {
        std::cerr << "velmora: " << e.what() << "\nTry 'velmora --help'.\n";
        return 1;
    } catch (const ScriptError& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }

    // Leaving the window while dragging must be seen, so the mouse is not captured.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        std::cerr << "velmora: cannot start the display: " << SDL_GetError() << '\n';
        return 1;
    }
    int status = 1;
    try {
        status = play(options, commands, record);
    } catch (const std::runtime_error& e) {
        std::cerr << "velmora: " << e.what() << '\n';
    }
    SDL_Quit();
    return status;
}
