/*
 * Runs the waiting screen between two screens. createScene builds the layer, gives it the target
 * level and starts decoding that level's pictures, while a one-second timer begun in init leads to
 * removeLoadingScreen. That step shows the interstitial if one is due and sets a second timer for
 * route, which waits for the decoding and replaces the scene. The steps share level_, adFlag_ and
 * label_.
 */
#include "app/LoadingScreen.h"

#include <map>
#include <string_view>
#include <vector>

#include "app/BridgeClass.h"
#include "app/Globals.h"
#include "app/LevelRouter.h"
#include "app/SceneHelpers.h"
#include "engine/actions/Actions.h"
#include "engine/platform/Files.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/render/TextureCache.h"
#include "engine/runtime/Director.h"

using namespace engine;

namespace {

constexpr const char* kTrackingKey = "isTrakingPermissionShown";

// Hidden at once, then shown again, `hidden` seconds later; the cycle lasts 0.8 s.
ActionPtr dotBlink(double hidden) {
    return Sequence::create(FadeTo::create(0, 0), Delay::create(hidden), FadeTo::create(0, 255),
                            Delay::create(0.8 - hidden));
}

// The picture index beside the pictures ("FAMILY NAME" a line), read once per file.
const std::multimap<std::string, std::string, std::less<>>& pictureIndex() {
    static std::string readFrom;
    static std::multimap<std::string, std::string, std::less<>> index;
    const std::string path = files().fullPathFor("pictures.index");
    // The index is parsed again when the resolved path changes, which also refills the multimap
    // that earlier callers hold by reference.
    if (path == readFrom) {
        return index;
    }
    // Noted before the read, so a failed read leaves an empty index and is not tried again for the
    // same path.
    readFrom = path;
    index.clear();
    const auto bytes = files().readFile("pictures.index");
    if (!bytes) {
        return index;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        // The last line may lack a newline; at then ends up past the text and the loop stops.
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t space = line.find(' ');
        if (line.empty() || line.front() == '#' || space == std::string_view::npos) {
            continue;
        }
        // The split is at the first space, so a picture name may itself contain spaces.
        index.emplace(std::string(line.substr(0, space)), std::string(line.substr(space + 1)));
    }
    return index;
}

}  // namespace

LoadingScreen::LoadingScreen() = default;

std::vector<std::string> LoadingScreen::picturesAhead(int level) {
    const levels::Entry* entry = levels::find(level);
    // These two groups are added for every level, even one without a row, because the loading
    // screen itself needs pictures too.
    std::vector<std::string_view> groups = {"loading", "shared"};
    std::vector<std::string> names;
    if (entry != nullptr) {
        groups.insert(groups.begin(), entry->pictures.begin(), entry->pictures.end());
        if (entry->borrowed != nullptr) {
            names = entry->borrowed();
        }
    }
    const auto& index = pictureIndex();
    for (std::string_view group : groups) {
        // "mehndi/HM_" gives family "mehndi" and prefix "HM_". "spa" has no slash, so the whole
        // text is the family and the empty prefix matches all its pictures.
        const std::size_t slash = group.find('/');
        const std::string_view family = group.substr(0, slash);
        const std::string_view prefix =
            slash == std::string_view::npos ? std::string_view() : group.substr(slash + 1);
        const auto [first, last] = index.equal_range(family);
        for (auto it = first; it != last; ++it) {
            if (it->second.starts_with(prefix)) {
                names.push_back(it->second);
            }
        }
    }
    return names;
}

std::unique_ptr<Scene> LoadingScreen::createScene(int level, bool adFlag) {
    auto scene = Scene::create();
    auto* layer = scene->addChild(std::make_unique<LoadingScreen>());
    // Must come before the lines below: init creates label_ and sets level_ to 0 and adFlag_ to
    // false, which would wipe out values set earlier.
    layer->init();
    // An ad that was asked for is dropped when the host reports no connection, and the screen then
    // takes the longer wait without an ad.
    if (adFlag && BridgeClass::isConnectedToInternet()) {
        layer->label_->setString("Ad is");
        layer->adFlag_ = true;
    } else {
        layer->label_->setString("Resources are");
    }
    layer->level_ = level;
    textureCache().prefetch(picturesAhead(level));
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
        // The dots stay hidden for 0.2, 0.4 and 0.6 s of each 0.8 s cycle, so they appear one
        // after another and vanish together.
        dot->runAction(RepeatForever::create(dotBlink(0.2 * (i + 1))));
    }
    level_ = 0;
    adFlag_ = false;
    runAction(
        Sequence::create(Delay::create(1.0), Call::create([this] { removeLoadingScreen(); })));
}

void LoadingScreen::removeLoadingScreen() {
    KeyValueStore& settings = store();
    // The flag is stored and flushed before the request, so the request is made once per
    // installation's stored settings, not at each loading screen.
    if (!settings.getBoolForKey(kTrackingKey, false)) {
        settings.setBoolForKey(kTrackingKey, true);
        settings.flush();
        BridgeClass::requestTrakingPermission();
    }
    label_->runAction(ScaleTo::create(1.0, 0.0f));
    // Without an ad the screen stands about 2 s in all, 1 s from init and 1 s here, which matches
    // the label's shrinking. With an ad the second wait is 0.08 s.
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
    // The prefetch begun in createScene has to finish before the next screen is built, since that
    // screen shows those pictures.
    textureCache().awaitPrefetch();
    if (auto next = createLevelScene(level_)) {
        director().replaceScene(std::move(next));
    }
}
