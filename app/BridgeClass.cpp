/*
 * Passes the game's requests to static methods of the host activity and handles the back key
 * coming the other way. The plain requests go through one helper that supplies the class name, so
 * each differs just in method name, signature and argument. Sharing the running scene takes more
 * steps: the scene is drawn off screen, saved as a PNG, and the host is then given the bare file
 * name.
 */
#include "app/BridgeClass.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "app/Globals.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Host.h"
#include "engine/render/Png.h"
#include "engine/runtime/Director.h"
#include "engine/scene/RenderTarget.h"

#ifndef VELMORA_PRIVACY_URL
#define VELMORA_PRIVACY_URL ""
#endif

namespace {

constexpr const char* kVoid = "()V";
constexpr const char* kStringVoid = "(Ljava/lang/String;)V";

// The signature must fit the argument, since the host method is looked up by name and signature:
// kVoid goes with no argument, kStringVoid with one string.
void callActivity(const char* method, const char* signature = kVoid,
                  std::optional<std::string> arg = std::nullopt) {
    engine::host().callStatic(AppActivityClassName, method, signature, arg);
}

void (*terminator)(int) = [](int status) { std::exit(status); };

}  // namespace

void BridgeClass::showBannerAd() {
    callActivity("showBannerAd");
}
void BridgeClass::hideBannerAd() {
    callActivity("hideBannerAd");
}
void BridgeClass::showFullScreenAd() {
    // This host name begins with a capital S, unlike the C++ method; JNI lookup is case-sensitive,
    // so the spelling must stay.
    callActivity("ShowFullScreenAd");
}
void BridgeClass::requestFullScreenAd() {
    callActivity("requestFullScreenAd");
}
void BridgeClass::shareImage(const char* fileName) {
    callActivity("shareImage", kStringVoid, fileName);
}
void BridgeClass::saveToGallery(const char* fileName) {
    callActivity("saveToGallery", kStringVoid, fileName);
}
void BridgeClass::moreApps() {
    callActivity("moreApps");
}
void BridgeClass::rateUs() {
    callActivity("rateUs");
}
void BridgeClass::exitGamePopup() {
    callActivity("exitGamePopup");
}
void BridgeClass::exitGameAdPopup() {
    callActivity("exitGameAdPopup");
}

void BridgeClass::shareImage() {
    using namespace engine;
    Director& dir = director();
    const Size design = dir.getWinSize();
    auto target =
        RenderTarget::create(static_cast<int>(design.width), static_cast<int>(design.height));
    target->setPosition(design.width / 2, design.height / 2);
    if (Scene* scene = dir.getRunningScene()) {
        // The picture is taken at vertical scale 1; the old scale is put back afterwards, so the
        // scene on screen keeps its shape.
        const float scaleY = scene->getScaleY();
        scene->setScaleY(1.0f);
        target->begin();
        target->visitNode(scene);
        target->end();
        scene->setScaleY(scaleY);
    }
    // Without a fresh picture there is nothing to share: the host would send an old one, or none.
    const std::string path = files().writablePath() + kShareFileName;
    if (!savePng(path, target->readImage())) {
        return;
    }
    shareImage(kShareFileName);
}

void BridgeClass::privacyPolicy() {
    if (auto* app = engine::Application::instance()) {
        app->openURL(VELMORA_PRIVACY_URL);
    }
}

void BridgeClass::requestTrakingPermission() {}

bool BridgeClass::isConnectedToInternet() {
    const engine::HostResult r = engine::host().callStatic(
        ConnectivityClassName, "isConnectedToInternet", "()Z", std::nullopt);
    // A failed lookup counts as offline, so LoadingScreen::createScene then drops the ad.
    return r.found && r.value;
}

void setProcessTerminator(void (*terminate)(int status)) {
    terminator = terminate;
}

void callBackOnKeyBack() {
    // Any other value makes the back key do nothing here. The director is ended before the
    // terminator runs, because the default terminator exits the process and does not return.
    if (keyBackPopupAction == -1) {
        engine::director().end();
        terminator(0);
    }
}
