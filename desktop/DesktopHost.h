#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/Geometry.h"
#include "engine/platform/Host.h"
#include "engine/render/Image.h"

// The host activity of the desktop player: shows what an app's host would do (interstitial,
// banner, share, store links, exit dialog) as overlays drawn over the game's frame. Its "...Z"
// methods answer false: a recording host over it gives the answers (connectivity) it is told.
class DesktopHost : public engine::Host {
  public:
    struct Links {
        std::string moreApps;
        std::string rateUs;
    };

    DesktopHost(Links links, std::ostream& report);

    engine::HostResult callStatic(const std::string& classPath, const std::string& method,
                                  const std::string& signature,
                                  const std::optional<std::string>& arg) override;

    // The overlays, drawn over a frame of the game (pixels of the game's window).
    void drawOverlays(engine::Image& frame) const;
    // A click at a pixel of the game's window (y down). True when an overlay took it: the
    // game must not see it.
    bool click(engine::Vec2 pixel, engine::Size frame);
    // The back key; true when it closed an overlay (the game must not see it).
    bool back();
    // One frame of the front end has passed.
    void tick();

    bool bannerShown() const { return banner_; }
    bool exitDialogShown() const { return exitDialog_; }
    // Whether an overlay takes every click and key.
    bool isModal() const { return interstitial_ || exitDialog_; }
    const std::string& toast() const { return toast_; }
    // What the overlays show, to tell when they must be drawn again.
    std::string overlaySignature() const {
        return std::string{banner_ ? 'b' : '-', interstitial_ ? 'i' : '-',
                           exitDialog_ ? 'e' : '-'} +
               toast_;
    }

  private:
    struct Layout {
        engine::Rect banner, toast, dialog, exitButton, stayButton;
    };
    static Layout layoutFor(engine::Size frame);
    void showToast(const std::string& text);
    const engine::Image& textImage(const std::string& text, float size) const;

    Links links_;
    std::ostream& report_;
    bool interstitial_ = false;
    bool banner_ = false;
    bool exitDialog_ = false;
    bool exitWithAd_ = false;
    std::string toast_;
    int toastFrames_ = 0;
    mutable std::map<std::pair<std::string, int>, engine::Image> texts_;
};
