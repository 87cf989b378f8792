// The web page's program: the game in the page's canvas, with the browser's sound, storage
// and input. The page (web/page.js) passes its query parameters as the command line.
#include <emscripten.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/DesktopHost.h"
#include "driver/CommandLine.h"
#include "driver/GameDriver.h"
#include "driver/Script.h"
#include "engine/platform/Application.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Host.h"
#include "web/WebAudio.h"
#include "web/WebPage.h"

#ifndef VELMORA_MORE_APPS_URL
// Used when the build does not define the link itself. Both links are handed to DesktopHost in
// main.
#define VELMORA_MORE_APPS_URL ""
#endif
#ifndef VELMORA_RATE_US_URL
#define VELMORA_RATE_US_URL ""
#endif

namespace {

// Set in main after the command line is parsed, so these two paths replace whatever the parsed
// options held.
constexpr const char* kAssets = "/assets";
constexpr const char* kWritable = "/velmora-data";

// UTF8ToString copies the bytes into a JavaScript string, so the pointers need to stay valid only
// during the call; LineBuffer relies on this when it passes the text of a temporary.
EM_JS(void, js_append_line, (const char* element, const char* line),
      { Module.velmoraPage.appendLine(UTF8ToString(element), UTF8ToString(line)); });
EM_JS(void, js_set_title, (const char* title), { document.title = UTF8ToString(title); });

const Option kOptions[] = {
    {"--size", "WxH", "the canvas's size the game sees, in pixels", option::size},
    {"--offline", "", "the host reports no connection", option::offline},
    {"--seed", "N", "seed of the game's random generator (default 1)", option::seed},
    {"--script", "FILE", "a script played in real time", option::script},
};

const FrontEnd kPage{"velmora", "Plays the game in the page's canvas.\n", kOptions, ""};

// Lines written to it go to an element of the page, one at a time, as they end.
class LineBuffer : public std::stringbuf {
  public:
    explicit LineBuffer(const char* element) : element_(element) {}

  protected:
    // Runs when the stream is flushed, not at each newline, so written text waits here until the
    // writer uses std::endl or std::flush. With "a\nb\n" in the buffer, the loop sends "a" and
    // then "b", without their newlines.
    int sync() override {
        std::string text = str();
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            js_append_line(element_, text.substr(start, end - start).c_str());
        }
        str(text.substr(start));
        return 0;
    }

  private:
    // Only the pointer is kept, so the name must outlive the buffer; main passes string literals.
    const char* element_;
};

// Runs script commands in the page; `screenshot` is left out, as the page saves no files. The
// script's touches, back key, background, foreground and connection go through the page's
// input queue, as the DOM's events do; frames pass as in the runner.
class PageScriptRunner : public ScriptRunner {
  public:
    PageScriptRunner(GameDriver& driver, WebPage& page, std::ostream& out)
        : ScriptRunner(driver, out), page_(page) {}

    // Returns false as soon as the game has ended or a command's run() returns false, leaving the
    // remaining commands unplayed. The last check also gives false when the final command ends the
    // game.
    bool play(const std::vector<ScriptCommand>& commands) {
        for (const ScriptCommand& command : commands) {
            if (driver().ended()) {
                return false;
            }
            // The order matters: input commands are taken by playInput and never reach run(), and
            // a screenshot is passed over as if it had succeeded.
            if (!playInput(command) && command.op != ScriptCommand::Op::Screenshot &&
                !run(command)) {
                return false;
            }
        }
        return !driver().ended();
    }

  private:
    using Op = ScriptCommand::Op;

    // Plays an input command through the page; false for any other command.
    bool playInput(const ScriptCommand& c) {
        GameDriver& game = driver();
        const auto touch = [this](GameInput::Kind phase, engine::Vec2 at, int id) {
            page_.scriptTouch(phase, at, id);
        };
        switch (c.op) {
            case Op::Tap:
                // The frame between press and release keeps them from falling in the same frame;
                // the second frame follows the release.
                touch(GameInput::Kind::Down, c.at, 0);
                game.frames(1);
                touch(GameInput::Kind::Up, c.at, 0);
                game.frames(1);
                return true;
            case Op::Down:
            case Op::Move:
            case Op::Up:
            case Op::Cancel:
                touch(c.op == Op::Down   ? GameInput::Kind::Down
                      : c.op == Op::Move ? GameInput::Kind::Move
                      : c.op == Op::Up   ? GameInput::Kind::Up
                                         : GameInput::Kind::Cancel,
                      c.at, c.touchId);
                break;
            case Op::Drag:
                // The driver works out the drag's steps, while the callback sends its touches
                // through the page.
                game.drag(c.at, c.to, c.moves, c.seconds, touch);
                return true;
            case Op::KeyBack:
                page_.scriptKeyBack();
                break;
            case Op::Background:
            case Op::Foreground:
                // One call serves both commands: true for Background, false for Foreground. No
                // frame is run here, unlike after a key or a touch.
                page_.scriptVisibility(c.op == Op::Background);
                return true;
            case Op::Online:
                page_.scriptOnline(c.on);
                return true;
            default:
                return false;
        }
        // With sameFrame set no frame passes yet, so the next command joins this one: a Down for
        // touch 0 marked so, then a plain Down for touch 1, share one frame.
        if (!c.sameFrame) {
            game.frames(1);
        }
        return true;
    }

    WebPage& page_;
};

// Reports on the error stream and in the page's title, where the prefix "velmora: error: " tells a
// failure from the "velmora: done" of a finished script.
void fail(const std::string& reason) {
    std::cerr << "velmora: " << reason << std::endl;
    js_set_title(("velmora: error: " + reason).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::ostringstream help;
    std::ostringstream err;
    int exitStatus = 0;
    auto line = readCommandLine(kPage, {argv + 1, argv + argc}, help, err, exitStatus);
    if (!line) {
        const std::string text = err.str();
        // Only the first line fits the title; without a newline, find gives npos and substr keeps
        // the whole text.
        std::string reason = text.substr(0, text.find('\n'));
        // A starts-with test. The prefix is 9 characters long and is cut because fail() adds its
        // own.
        if (reason.rfind("velmora: ", 0) == 0) {
            reason = reason.substr(9);
        }
        fail(reason.empty() ? "bad parameters" : reason);
        return 1;
    }
    RunOptions& options = line->options;
    const std::vector<ScriptCommand>& commands = line->commands;
    options.driver.assets = kAssets;
    options.driver.writable = kWritable;
    const bool scripted = !options.script.empty();

    // The streams are declared outside the try block, so they outlive the page and the driver and
    // still exist when the engine's host is cleared at the end.
    LineBuffer hostLines("velmora-host");
    std::ostream hostReport(&hostLines);
    LineBuffer dumpLines("velmora-dumps");
    std::ostream dumps(&dumpLines);

    int status = 0;
    try {
        // Declared before the driver, so it is destroyed after it.
        WebPage page(options.driver.window, scripted);
        DesktopHost* host = nullptr;
        // The factory hands ownership to its caller and leaves a plain pointer in host. It must
        // have run by the time the driver is constructed, since attach dereferences that pointer.
        options.driver.makeHost = [&host, &hostReport] {
            auto made = std::make_unique<DesktopHost>(
                DesktopHost::Links{VELMORA_MORE_APPS_URL, VELMORA_RATE_US_URL}, hostReport);
            host = made.get();
            return made;
        };
        options.driver.makeAudio = [] { return std::make_unique<WebAudio>(); };
        GameDriver driver(options.driver);
        page.attach(driver, *host);
        if (scripted) {
            PageScriptRunner runner(driver, page, dumps);
            try {
                runner.play(commands);
                // Presenting comes before the title changes, here and in the handler below, so the
                // title marks the end of the run.
                page.presentNow();
                js_set_title("velmora: done");
            } catch (const ScriptError& e) {
                page.presentNow();
                fail(e.what());
                status = 1;
            }
        } else {
            page.run();
        }
        page.detach();
        // A game that has already ended is not told to terminate again. The call is made while the
        // driver is still in scope.
        if (!driver.ended()) {
            if (auto* app = engine::Application::instance()) {
                app->applicationWillTerminate();
            }
        }
    } catch (const std::exception& e) {
        fail(e.what());
        status = 1;
    }
    // Reached after success and after a caught exception alike, once the driver and page are
    // destroyed. The early return for bad parameters skips it, as no driver has been made by then.
    engine::setAudio(nullptr);
    engine::setHost(nullptr);
    return status;
}
