#pragma once

// What the mehndi scene tests share: a player's way through the thumbnail strip.

#include <string>

#include "app/LoadingScreen.h"
#include "driver/GameDriver.h"
#include "scenes/mehndi/MehndiStrip.h"
#include "tests/support/LevelFixture.h"

namespace mehnditest {

using Fixture = scenetest::LevelFixture<MehndiStrip>;

constexpr const char* kCue = "View Complate Particle.mp3";
// An arrow's tap pulse and a page's growth are over after this.
constexpr double kPageTurn = 0.85;

// The thumbnail of pattern `n`, or null.
inline engine::Sprite* thumbnail(const MehndiStrip* view, int n) {
    for (engine::Sprite* t : view->getThumbnails()) {
        if (t->getTag() == n) {
            return t;
        }
    }
    return nullptr;
}

// Three patterns a page, the tenth alone on page 4.
inline int pageOf(int n) {
    return (n - 1) / 3 + 1;
}

// Turns the strip to page `page` with its arrows, waiting out each turn.
inline void turnTo(Fixture& f, int page) {
    while (f.view->getPage() != page) {
        f.tap(f.view->getPage() < page ? f.view->getNextArrow() : f.view->getPreviousArrow());
        f.driver.wait(kPageTurn);
    }
}

// Turns to the page of pattern `n` and taps its thumbnail.
inline void pick(Fixture& f, int n) {
    turnTo(f, pageOf(n));
    f.tap(thumbnail(f.view, n));
}

// Taps `button` and waits out the scene's leave: the loading screen it opens, or null.
inline LoadingScreen* leaveBy(Fixture& f, const engine::Node* button) {
    f.tap(button);
    f.driver.wait(0.5);
    return f.driver.screenAs<LoadingScreen>();
}

// Waits for the screen after the loading screen and keeps it as the fixture's view.
inline void arrive(Fixture& f) {
    for (int i = 0; i < 600 && f.driver.screenName() == "LoadingScreen"; ++i) {
        f.driver.frames(1);
    }
    f.view = f.driver.screenAs<MehndiStrip>();
    f.start = f.driver.time();
}

// Opens `level` in the running game as the level screen does and keeps it as the view.
inline void open(Fixture& f, int level) {
    f.view = dynamic_cast<MehndiStrip*>(f.driver.openLevel(level));
    f.start = f.driver.time();
}

inline std::string windowName(engine::Size window) {
    return window.width > window.height ? "LandscapeTablet" : "PortraitPhone";
}

}  // namespace mehnditest
