#pragma once

// The harness the scene tests share: the game booted at a window size, one level opened the way
// the level screen opens it, and a player's gestures in the layer's own coordinates.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/Globals.h"
#include "driver/GameDriver.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

namespace scenetest {

// One frame of the driver, in seconds, and the tolerance of "within a frame".
constexpr double kFrame = 1.0 / 60.0;
constexpr double kTolerance = kFrame + 1e-6;

// The window kinds the scene tests play on.
constexpr engine::Size kTablet{1024, 768};
constexpr engine::Size kTabletPortrait{768, 1024};
constexpr engine::Size kPhoneLandscape{1920, 1080};
constexpr engine::Size kPhonePortrait{1080, 1920};

inline DriverOptions levelOptions(engine::Size window, bool online = true, std::uint64_t seed = 1,
                                  std::string assets = "") {
    DriverOptions o;
    o.window = window;
    o.online = online;
    o.seed = seed;
    o.assets = std::move(assets);
    return o;
}

// Opens `level` and keeps the screen as `View`; `start` is the time of the scene's first frame.
// `beforeOpen` runs after boot, before the level opens: the choices a player carries into it.
template <class View>
struct LevelFixture {
    explicit LevelFixture(int level, const DriverOptions& options = levelOptions(kTablet),
                          const std::function<void()>& beforeOpen = {})
        : driver(options) {
        driver.frames(1);
        if (beforeOpen) {
            beforeOpen();
        }
        view = dynamic_cast<View*>(driver.openLevel(level));
        start = driver.time();
    }

    // Opens the screen that `create` makes the way the scene before it hands over, for screens
    // the router does not open: `whichLevel` is `level`, and the screen replaces the running one
    // without a loading screen.
    template <class Create>
    LevelFixture(int level, Create create, const DriverOptions& options) : driver(options) {
        driver.frames(1);
        whichLevel = level;
        engine::director().replaceScene(create());
        driver.frames(1);
        view = driver.screenAs<View>();
        start = driver.time();
    }

    // Seconds since the scene's first frame.
    double elapsed() const { return driver.time() - start; }
    // Steps frames until `seconds` after the scene's start.
    void until(double seconds) {
        while (elapsed() < seconds - 1e-9 && !driver.ended()) {
            driver.frames(1);
        }
    }
    // Until the scene takes touches (its registration delay, within a frame).
    void ready(double registerDelay = 1.0) { until(registerDelay + kTolerance); }

    // A point of the layer in the view's design units (what the driver touches), and back.
    engine::Vec2 world(engine::Vec2 layerPoint) const {
        return view->convertToWorldSpace(layerPoint);
    }
    engine::Vec2 layer(engine::Vec2 worldPoint) const {
        return view->convertToNodeSpace(worldPoint);
    }

    void tap(const engine::Node* node) { driver.tap(GameDriver::worldCentre(node)); }
    void tapAt(engine::Vec2 layerPoint) { driver.tap(world(layerPoint)); }
    // A player's drag between points of the layer.
    void drag(engine::Vec2 from, engine::Vec2 to, int moves = 12, double seconds = 0.4) {
        driver.drag(world(from), world(to), moves, seconds);
    }
    // Moves a finger that is already down through points of the layer in steps of at most
    // `step` units.
    void slideThrough(engine::Vec2 from, const std::vector<engine::Vec2>& points, float step = 5) {
        for (engine::Vec2 to : points) {
            const int n = std::max(1, static_cast<int>(std::ceil(to.distance(from) / step)));
            for (int i = 1; i <= n; ++i) {
                driver.move(world(from + (to - from) * (static_cast<float>(i) / n)));
            }
            from = to;
        }
    }

    // The pictures drawn over a point of the view, bottom first: visible, not fully transparent.
    std::vector<std::string> picturesAt(engine::Vec2 worldPoint) const {
        std::vector<std::string> found;
        std::function<void(const engine::Node*)> visit = [&](const engine::Node* node) {
            if (!node->isVisible()) {
                return;
            }
            const auto& children = node->getChildren();
            auto it = children.begin();
            for (; it != children.end() && (*it)->getLocalZOrder() < 0; ++it) {
                visit(it->get());
            }
            const auto* sprite = dynamic_cast<const engine::Sprite*>(node);
            if (sprite != nullptr && !sprite->getPicture().empty() && node->getOpacity() > 0 &&
                GameDriver::worldBox(node).containsPoint(worldPoint)) {
                found.push_back(sprite->getPicture());
            }
            for (; it != children.end(); ++it) {
                visit(it->get());
            }
        };
        visit(view);
        return found;
    }

    // Effects started with `file` since audio call `fromCall`.
    int effects(const std::string& file, std::size_t fromCall = 0) const {
        return static_cast<int>(driver.effectsPlayed(file, fromCall).size());
    }
    std::size_t audioMark() const { return driver.audio().calls().size(); }
    // Particle systems of `description` in the scene's tree.
    int particles(const std::string& description) const {
        return GameDriver::particleSystems(view, description);
    }

    GameDriver driver;
    View* view = nullptr;
    double start = 0;
};

}  // namespace scenetest
