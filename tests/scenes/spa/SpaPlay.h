#pragma once

// A player of the spa scenes: takes a tool from the panel and works it over the face the way
// the tool acts (the brush's eraser, the shower's water and the drying area each sit at their
// own place beside the finger), in the layer's own coordinates.

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "app/Globals.h"
#include "driver/GameDriver.h"
#include "scenes/spa/SpaScene.h"
#include "tests/support/LevelFixture.h"

namespace spatest {

using Kind = SpaScene::ToolKind;

constexpr double kRegister = 2.0;
// Long enough for a finish's touch pause (1 s) and its follow-up (0.6 s).
constexpr double kSettle = 1.1;
constexpr const char* kCue = "View Complate Particle.mp3";

struct Spa : scenetest::LevelFixture<SpaScene> {
    explicit Spa(int level, engine::Size window = scenetest::kTablet)
        : LevelFixture(level, scenetest::levelOptions(window)) {
        ready(kRegister);
    }

    float lift() const { return phonePosChange / 3; }

    // Where the finger goes so that tool `t` works on `target`: the brush erases 25 units inside
    // its upper-left corner and hangs up and left of the finger; the shower's water falls in a
    // 50-unit square 125 left of and 50 below the shower's centre, which also hangs up and left;
    // the drying area is 60 x 70 from 30 below and left of the tool; the others sit on it.
    engine::Vec2 fingerFor(int t, engine::Vec2 target) const {
        const engine::Size s = view->getHeldToolSprite(t)->getContentSize();
        switch (SpaScene::toolKind(t)) {
            case Kind::Brush:
                return target - engine::Vec2{25 - s.width, s.height - 25 + lift()};
            case Kind::Shower:
                return target - engine::Vec2{-s.width / 2 - 100, s.height / 2 + lift() - 25};
            case Kind::Drying:
                return target - engine::Vec2{0, lift() + 5};
            case Kind::Hold:
            case Kind::Cucumber:
                break;
        }
        return target - engine::Vec2{0, lift()};
    }

    // The icon's centre, in the layer.
    engine::Vec2 iconPoint(int t) const { return layer(GameDriver::worldCentre(view->getIcon(t))); }

    // Puts a finger down on tool t's icon; the finger stays down.
    void take(int t, int id = 0) {
        finger = iconPoint(t);
        driver.down(world(finger), id);
    }
    // Moves the down finger straight to `to` in steps of at most `step` units, stopping early
    // once `stop` says so. True if it stopped.
    bool slideTo(engine::Vec2 to, const std::function<bool()>& stop = {}, float step = 4) {
        const int n = std::max(1, static_cast<int>(std::ceil(to.distance(finger) / step)));
        const engine::Vec2 from = finger;
        for (int i = 1; i <= n; ++i) {
            if (stop && stop()) {
                return true;
            }
            finger = from + (to - from) * (static_cast<float>(i) / static_cast<float>(n));
            driver.move(world(finger));
        }
        return stop && stop();
    }
    void release() { driver.up(world(finger)); }

    bool toolReleased() const { return view->getHeldTool() == SpaScene::kNoTool; }

    // Works tool t over the homes of the drops (listed order, up to `passes` times) until the
    // tool goes back by itself; lifts the finger and lets the finish settle. True if it finished.
    // `eachMove` is called before every move and after the last.
    bool work(int t, int passes = 3, const std::function<void()>& eachMove = {}) {
        take(t);
        bool finished = false;
        const auto stop = [&] {
            if (eachMove) {
                eachMove();
            }
            return toolReleased();
        };
        for (int pass = 0; pass < passes && !finished; ++pass) {
            for (int i = 0; i < SpaScene::kDrops && !finished; ++i) {
                finished = slideTo(fingerFor(t, view->dropHome(i)), stop);
            }
        }
        release();
        driver.wait(kSettle);
        return finished;
    }
    // Holds tool t on the face for `seconds`, then lifts it.
    void hold(int t, double seconds) {
        take(t);
        slideTo(fingerFor(t, view->faceCentre()));
        driver.wait(seconds);
        release();
        driver.wait(kSettle);
    }
    // Lays slice t on eye patch k.
    void laySlice(int t, int k) {
        take(t);
        slideTo(fingerFor(t, view->getEyePatches()[static_cast<std::size_t>(k)]->getPosition()));
        release();
        driver.wait(kSettle);
    }
    // The rinse after the slices: the shower's finger over the face centre.
    void rinse() {
        take(12);
        slideTo(view->faceCentre(), [this] { return toolReleased(); });
        release();
        driver.wait(kSettle);
    }

    // Every tool of step s as a player uses them, in their order.
    void playStep(int s) {
        switch (s) {
            case 0:
            case 1:
            case 3: {
                const int first = s == 3 ? 7 : s * 3;
                for (int t = first; t < first + 3; ++t) {
                    work(t);
                }
                break;
            }
            case 2:
                hold(6, 5.2);
                break;
            case 4:
                laySlice(10, 0);
                laySlice(11, 1);
                rinse();
                work(13);
                break;
            default:
                hold(14, 5.2);
                hold(15, 5.2);
                break;
        }
    }

    void tapArrow(bool next) {
        tap(next ? view->getNextArrow() : view->getPreviousArrow());
        driver.wait(kSettle);
    }

    int cueSounds(std::size_t from = 0) const {
        int n = 0;
        for (const engine::AudioCall* c : driver.effectsPlayed(kCue, from)) {
            n += c->loop ? 0 : 1;
        }
        return n;
    }

    engine::Vec2 finger;
};

}  // namespace spatest
