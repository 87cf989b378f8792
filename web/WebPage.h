#pragma once

#include <map>
#include <memory>
#include <string>

#include "driver/GameDriver.h"
#include "engine/core/Geometry.h"
#include "engine/render/Image.h"
#include "engine/render/IncrementalFrame.h"
#include "engine/render/Texture.h"

class DesktopHost;
class QueuedInput;
namespace engine::gl {
class GlBackend;
}

// The page's canvas and loop: paces the game's fixed steps to the browser's animation frames,
// presents each frame through WebGL (the canvas's 2D context where WebGL is missing), and
// passes the page's touches, mouse, Escape, visibility and connectivity to the game. While a
// script runs, the user's input reaches only the host's overlays, and the script's input takes
// the DOM's way: queued on the page as its events are, then taken from the queue and passed on
// as theirs.
class WebPage {
  public:
    // Sizes the canvas to `frame` pixels and makes its context.
    WebPage(engine::Size frame, bool scripted);
    ~WebPage();
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    void attach(GameDriver& driver, DesktopHost& host);
    void detach();

    // Steps the game until it ends.
    void run();
    // Presents the current frame now.
    void presentNow();

    // A script's input, queued on the page and passed to the game at once, before the next
    // frame (as the runner passes it): a touch at a point of the view in design units (y up),
    // the back key, the page hidden or shown, the connection.
    void scriptTouch(GameInput::Kind phase, engine::Vec2 at, int id);
    void scriptKeyBack();
    void scriptVisibility(bool hidden);
    void scriptOnline(bool online);
    bool drawsWithGl() const { return gl_ != nullptr; }

  private:
    void afterFrame();
    void waitForNextFrame();
    void pumpEvents();
    void takeScriptInput();
    void scriptEvent(int kind, engine::Vec2 pixel, int id);
    void pointer(int kind, engine::Vec2 pixel, int id);
    void present();
    void presentGl(bool overlaysChanged);
    void presentSoftware(bool overlaysChanged);
    void persistStore();

    enum class Owner { Game, Overlay };

    engine::Size frameSize_;
    bool scripted_;
    int context_ = 0;  // the WebGL context's handle; 0 without one
    std::unique_ptr<engine::gl::GlBackend> gl_;
    engine::TexturePtr overlay_;
    GameDriver* driver_ = nullptr;
    DesktopHost* host_ = nullptr;
    std::unique_ptr<QueuedInput> input_;
    engine::IncrementalFrame incremental_;
    engine::FrameRecord lastGlFrame_;
    engine::Image shown_;
    std::string lastOverlays_;
    bool presented_ = false;
    bool contextLost_ = false;
    double last_ = 0;               // the time of the last animation frame, in ms
    double owed_ = 0;               // real time not yet stepped, in seconds
    std::map<int, Owner> touches_;  // by touch id, while down
    std::map<int, engine::Vec2> lastTouch_;
    bool escapeToGame_ = false;
    bool scriptEscape_ = false;  // the script's Escape is down
    bool hidden_ = false;
    bool woken_ = false;  // the page's visibility changed while waiting for a frame
    bool titleSeen_ = false;
    std::string storeState_;
};
