#pragma once

#include <functional>
#include <string>

namespace engine {

// The game's application object, driven by the engine through the app's life. Constructing
// one registers it as instance(); destroying it clears the registration.
class Application {
  public:
    using UrlOpener = std::function<bool(const std::string&)>;

    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void applicationWillTerminate() {}
    // Called before the view exists, to set the surface attributes.
    virtual void initGLContextAttrs() {}

    static Application* instance();

    // Seconds between frames: the director's fixed step. A value that is not finite and
    // positive is ignored.
    void setAnimationInterval(double seconds);
    double animationInterval() const;

    // Hands `url` to the URL opener. False for an empty URL, with no opener, or when the
    // opener fails. The default opener is openUrlOnDesktop; nullptr removes it.
    static void setUrlOpener(UrlOpener opener);
    bool openURL(const std::string& url);
};

// Whether `url` is one the desktop opener hands on: an http://, https:// or mailto: address
// (scheme in any case) with something after the scheme and no spaces or control characters.
bool isOpenableUrl(const std::string& url);

// Opens an openable URL with xdg-open, run directly (no shell) with the URL as its one
// argument, detached from the game. False for other URLs or when xdg-open cannot be run.
bool openUrlOnDesktop(const std::string& url);

}  // namespace engine
