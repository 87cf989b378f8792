#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/render/Image.h"
#include "engine/render/IncrementalFrame.h"
#include "engine/render/Texture.h"

class QueuedInput;
class ScriptRecorder;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
class DesktopHost;
class WindowCheck;
class ShmWindow;
class GameDriver;
namespace engine::gl {
class EglContext;
class GlBackend;
}  // namespace engine::gl

// The player's window: presents the game's frame with the host's overlays, paces the game's
// fixed steps to real time, and turns the mouse, Escape and minimising into the game's touch
// id 0, back key and background / foreground. While a script runs, the user's input reaches
// only the overlays (and closing the window).
//
// The frame is drawn by OpenGL ES 2 into the window when an EGL context can be had for it (the
// GL backend is then the process's renderer); otherwise by the software renderer, shown
// through SDL.
class Player {
  public:
    // Whether the frame is drawn by GL: never, always when a context can be had, or unless the
    // only GL is a rasteriser on the processor (which costs many times the software renderer).
    enum class UseGl { never, always, onHardware };

    // Opens the window for a game frame of `frame` pixels shown at `zoom` (0: 1, or smaller
    // to fit the screen), drawn as `useGl` says (a line on standard error says when GL is
    // wanted and not used). Throws std::runtime_error when no window can be opened.
    Player(engine::Size frame, double zoom, bool scripted, UseGl useGl);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Drives `driver` from now on: every frame it steps is paced and presented.
    void attach(GameDriver& driver, DesktopHost& host);
    void detach();
    // Ticks `recorder` after every frame (null: none).
    void setRecorder(ScriptRecorder* recorder) { recorder_ = recorder; }

    // Steps the game until it ends or the window is closed.
    void run();
    bool quitRequested() const { return quit_; }
    // Whether the frame is drawn by GL.

    // Presents the current frame now; returns the game's frame as presented, before overlays.
    const engine::Image& presentNow();

  private:
    void release();
    bool startGl(std::string* why);
    void stopGl();
    void afterFrame();
    void present();
    void presentGl(bool overlaysChanged);
    // Copies the parts of `image` (all of it when none) into the window's own surface; halved,
    // the parts are the window's and `image` is the frame.
    void presentDirect(const engine::Image& image, const std::vector<engine::PixelRect>& parts);
    // Writes window rectangle `shown` of `image` (halved, of the frame) into the shared pixels
    // for the next put.
    void writeShared(const engine::Image& image, const engine::PixelRect& shown);
    void pumpEvents();
    void waitForNextFrame();
    engine::Vec2 toFrame(int x, int y) const;
    void mouseDown(engine::Vec2 p);
    void mouseMove(engine::Vec2 p);
    void mouseUp(engine::Vec2 p);
    void cancelTouch();
    void requestQuit();

    enum class Owner { None, Game, Overlay };

    engine::Size frameSize_;
    bool scripted_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool direct_ = false;  // the frame goes into the window's pixels
    // The window's pixels shared with the X server (null: SDL's window surface).
    std::unique_ptr<ShmWindow> shm_;
    // At another size than the frame (--zoom): the changed parts are scaled into `scaled_`,
    // the window's picture, and go into its surface from there.
    bool scaledDirect_ = false;
    bool halved_ = false;                 // at half the frame's size, by 2 x 2 means
    std::unique_ptr<WindowCheck> check_;  // VELMORA_CHECK_WINDOW
    engine::Image scaled_;
    // The frame's rectangles shown scaled: the window's rectangles they reach.
    std::vector<engine::PixelRect> scaleIntoWindow(const engine::Image& frame,
                                                   const std::vector<engine::PixelRect>& parts);
    std::unique_ptr<engine::gl::EglContext> context_;
    std::unique_ptr<engine::gl::GlBackend> gl_;
    engine::TexturePtr overlay_;     // the host's overlays, drawn over the GL frame
    std::string overlaysInTexture_;  // the overlays' signature that overlay_ holds
    GameDriver* driver_ = nullptr;
    DesktopHost* host_ = nullptr;
    // The game's input (O also switches the connection), passed on between frames, at most
    // one touch or key a frame.
    std::unique_ptr<QueuedInput> input_;
    ScriptRecorder* recorder_ = nullptr;
    bool online_ = true;
    engine::Image frame_;  // the game's frame last presented
    engine::Image shown_;  // the same with the overlays
    // A frame is presented only when it differs from the last one presented; the software
    // frame is redrawn and uploaded only where it changed.
    engine::IncrementalFrame incremental_;
    engine::FrameRecord lastGlFrame_;
    std::string lastOverlays_;
    bool presented_ = false;
    std::uint64_t lastCounter_ = 0;
    double owed_ = 0;  // real time not yet stepped, in seconds
    Owner mouse_ = Owner::None;
    Owner escape_ = Owner::None;
    engine::Vec2 lastTouch_;
    bool minimised_ = false;
    bool quit_ = false;
};
