#include "app/LoadingScreen.h"

#include "app/BridgeClass.h"
#include "app/Globals.h"
#include "app/LevelRouter.h"
#include "app/SceneHelpers.h"
#include "engine/actions/Actions.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/runtime/Director.h"

using namespace engine;

namespace {

constexpr const char* kTrackingKey = "isTrakingPermissionShown";

// Hidden at once, then shown again, `hidden` seconds later; the cycle lasts 0.8 s.
ActionPtr dotBlink(double hidden) {
    return Sequence::create(FadeTo::create(0, 0), Delay::create(hidden), FadeTo::create(0, 255),
                            Delay::create(0.8 - hidden));
}

}  // namespace

LoadingScreen::LoadingScreen() = default;

std::unique_ptr<Scene> LoadingScreen::createScene(int level, bool adFlag) {
    auto scene = Scene::create();
    auto* layer = scene->addChild(std::make_unique<LoadingScreen>());
    layer->init();
    if (adFlag && BridgeClass::isConnectedToInternet()) {
        layer->label_->setString("Ad is");
        layer->adFlag_ = true;
    } else {
        layer->label_->setString("Resources are");
    }
    layer->level_ = level;
    return scene;
}

void LoadingScreen::goTo(int level, bool adFlag) {
    director().replaceScene(createScene(level, adFlag));
}

void LoadingScreen::init() {
    if (isPhone) {
        if (isLandscape()) {
            setScaleX(phoneScale);
        } else {
            setScaleY(phoneScale);
        }
    }
    createSpriteBG(this, "LoadingScreen.png", byOrientation(Vec2(512, 384), Vec2(384, 512)), 0, 1,
                   1);

    auto label =
        Label::createWithSystemFont("", "arial", 50, {}, TextHAlign::Center, TextVAlign::Center);
    label->setPosition(byOrientation(Vec2(512, 316), Vec2(384, 401)));
    label->enableShadow({0, 0, 0, 255}, {2, -2}, 0);
    label_ = addChild(std::move(label), 0);

    createSprite(this, "LoadingText.png", byOrientation(Vec2(487, 256), Vec2(359, 341)), 0, 1, 1);
    const float dotY = byOrientation(247.0f, 332.0f);
    const float dotX[3] = {byOrientation(597.0f, 469.0f), byOrientation(612.0f, 484.0f),
                           byOrientation(627.0f, 499.0f)};
    for (int i = 0; i < 3; ++i) {
        Sprite* dot = createSprite(this, "LoadingTextDot.png", {dotX[i], dotY}, 0, 1, 1);
        dot->runAction(RepeatForever::create(dotBlink(0.2 * (i + 1))));
    }
    level_ = 0;
    adFlag_ = false;
    runAction(
        Sequence::create(Delay::create(1.0), Call::create([this] { removeLoadingScreen(); })));
}

void LoadingScreen::removeLoadingScreen() {
    KeyValueStore& settings = store();
    if (!settings.getBoolForKey(kTrackingKey, false)) {
        settings.setBoolForKey(kTrackingKey, true);
        settings.flush();
        BridgeClass::requestTrakingPermission();
    }
    label_->runAction(ScaleTo::create(1.0, 0.0f));
    double wait = 1.0;
    if (adFlag_) {
        BridgeClass::showFullScreenAd();
        for (const auto& child : getChildren()) {
            child->setVisible(false);
        }
        wait = 0.08;
    }
    runAction(Sequence::create(Delay::create(wait), Call::create([this] { route(); })));
}

void LoadingScreen::route() {
    if (adFlag_) {
        BridgeClass::showBannerAd();
        BridgeClass::requestFullScreenAd();
    }
    if (auto next = createLevelScene(level_)) {
        director().replaceScene(std::move(next));
    }
}
