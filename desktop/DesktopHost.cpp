/*
 * Turns static calls made by the game into desktop overlay state, then paints that state over the
 * finished frame and offers clicks and the back key to it. callStatic sets the flags and toast
 * text that drawOverlays, click and back later read, while tick counts the toast down. Drawing and
 * hit testing both take their rectangles from layoutFor, so they agree only when given the same
 * frame size. A true result from click or back means the input was consumed.
 */
#include "desktop/DesktopHost.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "app/BridgeClass.h"
#include "app/Globals.h"
#include "engine/platform/Files.h"
#include "engine/render/Canvas.h"
#include "engine/render/Font.h"

using namespace engine;

namespace {

constexpr int kToastFrames = 180;  // 3 s at 60 frames a second

// Rectangles are in window pixels with y down; the canvas draws with y up.
void fillRect(Canvas& canvas, const Rect& r, Color4B c) {
    // One white pixel, built on the first call, is stretched to the rectangle's size and tinted,
    // so every fill shares one image.
    static const Image white = [] {
        Image i(1, 1);
        i.set(0, 0, {255, 255, 255, 255});
        return i;
    }();
    const float a = c.a / 255.0f;
    // Flips y: in a 1080-high frame, a rectangle spanning 868 to 958 from the top starts at 1080 -
    // 958 = 122 from the bottom.
    const Affine place =
        Affine::translation(r.origin.x, static_cast<float>(canvas.height()) - r.getMaxY()) *
        Affine::scaling(r.size.width, r.size.height);
    // The blend expects premultiplied colour, so each channel is multiplied by alpha; passing it
    // unscaled would make translucent fills too bright.
    canvas.drawImage(white, place, {c.r / 255.0f * a, c.g / 255.0f * a, c.b / 255.0f * a, a},
                     BlendFunc::alphaPremultiplied());
}

// Draws a text image centred in `r`.
void drawCentred(Canvas& canvas, const Image& text, const Rect& r) {
    if (text.empty()) {
        return;
    }
    // Rounding keeps the text on whole pixels. Text larger than `r` is neither shrunk nor clipped
    // here and spills evenly over both sides.
    const float x = std::round(r.getMidX() - text.width() * 0.5f);
    const float top = std::round(r.getMidY() - text.height() * 0.5f);
    const float y = static_cast<float>(canvas.height()) - top - static_cast<float>(text.height());
    canvas.drawImage(text, Affine::translation(x, y), {1, 1, 1, 1},
                     BlendFunc::alphaPremultiplied());
}

}  // namespace

DesktopHost::DesktopHost(Links links, std::ostream& report)
    : links_(std::move(links)), report_(report) {}

HostResult DesktopHost::callStatic(const std::string& classPath, const std::string& method,
                                   const std::string& signature,
                                   const std::optional<std::string>& arg) {
    // The result depends on the signature and argument alone: a callable method of another class,
    // or one with a name not handled below, is still reported as found but changes nothing.
    const HostResult result{engine::isCallable(signature, arg), false};
    if (!result.found || classPath != AppActivityClassName) {
        return result;
    }
    if (method == "ShowFullScreenAd") {
        interstitial_ = true;
    } else if (method == "showBannerAd") {
        banner_ = true;
    } else if (method == "hideBannerAd") {
        banner_ = false;
    } else if (method == "shareImage" && arg) {
        const std::string path = files().writablePath() + *arg;
        report_ << "velmora: share " << path << std::endl;
        showToast("Share: " + path);
    } else if (method == "saveToGallery" && arg) {
        const std::string path = files().writablePath() + *arg;
        report_ << "velmora: save to gallery " << path << std::endl;
        showToast("Saved to gallery: " + path);
    } else if (method == "moreApps") {
        report_ << "velmora: more apps " << links_.moreApps << std::endl;
        showToast("More Apps: " + links_.moreApps);
    } else if (method == "rateUs") {
        report_ << "velmora: rate us " << links_.rateUs << std::endl;
        showToast("Rate Us: " + links_.rateUs);
    } else if (method == "exitGamePopup" || method == "exitGameAdPopup") {
        exitDialog_ = true;
        // Set again at each opening, so an earlier popup's advertisement line does not carry over.
        exitWithAd_ = method == "exitGameAdPopup";
    }
    return result;
}

// A new toast replaces the current one and restarts its full time; there is no queue.
void DesktopHost::showToast(const std::string& text) {
    toast_ = text;
    toastFrames_ = kToastFrames;
}

void DesktopHost::tick() {
    // The counter stops at zero, and the text is cleared on the 180th tick after showToast.
    if (toastFrames_ > 0 && --toastFrames_ == 0) {
        toast_.clear();
    }
}

// Works in window pixels with y down. For 1920 x 1080, the banner is 77 high from y = 1003, the
// toast spans 868 to 958, and the dialog is 756 x 486 at (582, 297), with both 265 x 107 buttons
// at y = 627.
DesktopHost::Layout DesktopHost::layoutFor(Size frame) {
    const float w = frame.width;
    const float h = frame.height;
    const float unit = std::min(w, h);
    Layout l;
    // The floor of 32 pixels applies to windows less than 448 high.
    const float bannerHeight = std::round(std::max(32.0f, h / 14.0f));
    l.banner = Rect(0, h - bannerHeight, w, bannerHeight);
    const float toastHeight = std::round(unit / 12.0f);
    l.toast = Rect(w * 0.05f, h - bannerHeight - toastHeight * 1.5f, w * 0.9f, toastHeight);
    const float dw = std::round(unit * 0.7f);
    const float dh = std::round(unit * 0.45f);
    l.dialog = Rect(std::round((w - dw) / 2), std::round((h - dh) / 2), dw, dh);
    const float bw = std::round(dw * 0.35f);
    const float bh = std::round(dh * 0.22f);
    const float by = l.dialog.getMaxY() - bh - std::round(dh * 0.1f);
    l.exitButton = Rect(l.dialog.origin.x + std::round(dw * 0.1f), by, bw, bh);
    l.stayButton = Rect(l.dialog.getMaxX() - std::round(dw * 0.1f) - bw, by, bw, bh);
    return l;
}

// Renders each text once per rounded size and keeps it, since drawOverlays may ask for it every
// frame. The returned reference survives later insertions because a std::map does not move its
// elements.
const Image& DesktopHost::textImage(const std::string& text, float size) const {
    const auto key = std::make_pair(text, static_cast<int>(std::lround(size)));
    auto it = texts_.find(key);
    if (it == texts_.end()) {
        TextStyle style;
        style.fontName = "sans-serif";
        style.fontSize = static_cast<float>(key.second);
        style.color = {255, 255, 255, 255};
        it = texts_.emplace(key, renderText(text, style).image).first;
    }
    return it->second;
}

// Paints from bottom to top: banner, toast, interstitial, exit dialog. click tests the modal
// overlays in the reverse order, so the topmost one gets the input.
void DesktopHost::drawOverlays(Image& frame) const {
    if (frame.empty()) {
        return;
    }
    const Size size(static_cast<float>(frame.width()), static_cast<float>(frame.height()));
    const Layout l = layoutFor(size);
    const float unit = std::min(size.width, size.height);
    Canvas canvas(frame);

    if (banner_) {
        fillRect(canvas, l.banner, {40, 44, 52, 255});
        drawCentred(canvas, textImage("Banner ad", l.banner.size.height * 0.45f), l.banner);
    }
    if (!toast_.empty()) {
        fillRect(canvas, l.toast, {20, 20, 20, 220});
        drawCentred(canvas, textImage(toast_, l.toast.size.height * 0.4f), l.toast);
    }
    if (interstitial_) {
        fillRect(canvas, Rect(0, 0, size.width, size.height), {24, 28, 48, 240});
        drawCentred(canvas, textImage("Interstitial \u2014 click to close", unit / 16.0f),
                    Rect(0, 0, size.width, size.height));
    }
    if (exitDialog_) {
        fillRect(canvas, Rect(0, 0, size.width, size.height), {0, 0, 0, 140});
        fillRect(canvas, l.dialog, {52, 56, 70, 255});
        const float titleSize = l.dialog.size.height * 0.11f;
        // The title takes the top 35% of the dialog and the advertisement line the next 20%, which
        // leaves both above the buttons.
        Rect title = l.dialog;
        title.size.height = l.dialog.size.height * 0.35f;
        drawCentred(canvas, textImage("Exit Velmora?", titleSize), title);
        if (exitWithAd_) {
            Rect ad(l.dialog.origin.x, title.getMaxY(), l.dialog.size.width,
                    l.dialog.size.height * 0.2f);
            drawCentred(canvas, textImage("(advertisement)", titleSize * 0.6f), ad);
        }
        fillRect(canvas, l.exitButton, {180, 60, 60, 255});
        fillRect(canvas, l.stayButton, {60, 140, 80, 255});
        drawCentred(canvas, textImage("Exit", l.exitButton.size.height * 0.45f), l.exitButton);
        drawCentred(canvas, textImage("Stay", l.stayButton.size.height * 0.45f), l.stayButton);
    }
}

bool DesktopHost::click(Vec2 pixel, Size frame) {
    const Layout l = layoutFor(frame);
    // While the dialog is open it swallows every click, including those outside its buttons, which
    // leave it open.
    if (exitDialog_) {
        if (l.exitButton.containsPoint(pixel)) {
            // Closed before the callback runs, so a popup requested during the callback stays
            // open.
            exitDialog_ = false;
            callBackOnKeyBack();
        } else if (l.stayButton.containsPoint(pixel)) {
            exitDialog_ = false;
        }
        return true;
    }
    if (interstitial_) {
        interstitial_ = false;
        return true;
    }
    // A click on the banner is the ad's, not the game's.
    return banner_ && l.banner.containsPoint(pixel);
}

// Closes one overlay per press, the dialog first. Closing the dialog this way acts like Stay:
// callBackOnKeyBack is not called. The banner and toast do not take the key.
bool DesktopHost::back() {
    if (exitDialog_) {
        exitDialog_ = false;
        return true;
    }
    if (interstitial_) {
        interstitial_ = false;
        return true;
    }
    return false;
}
