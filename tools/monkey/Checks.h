// What the monkeys check after their events, whichever front end they drive the game through:
// nothing non-finite in the dump, and a way out of every screen within a bounded time.
#pragma once

#include <sstream>
#include <string>

#include "app/ActivityFrame.h"
#include "driver/GameDriver.h"
#include "engine/events/EventDispatcher.h"
#include "engine/runtime/Director.h"
#include "menus/LevelScreen.h"
#include "menus/MainScreen.h"

namespace monkey {

// Seconds of foreground time the way out may take, and the few frames a tap and the switch at
// the next frame boundary add (a fresh title screen takes touches after 2 s, and Play leaves
// 1 s after its tap: 3 s and a frame or two).
inline constexpr double kWayOutLimit = 3.0;
inline constexpr double kWayOutFrames = 5.0 / 60;

// Numbers the dump writes as null: every null but a host call's missing argument.
inline int nullNumbers(const std::string& dump) {
    int n = 0;
    const std::string arg = "\"arg\":";
    for (std::size_t at = dump.find("null"); at != std::string::npos;
         at = dump.find("null", at + 4)) {
        n += at >= arg.size() && dump.compare(at - arg.size(), arg.size(), arg) == 0 ? 0 : 1;
    }
    return n;
}

// The button that leaves the running screen, if it has one: Menu, Home on the level screen,
// Play on the title.
inline engine::Node* exitButton(engine::Layer* screen) {
    if (auto* frame = dynamic_cast<ActivityFrame*>(screen)) {
        return frame->getMenuButton();
    }
    if (auto* levels = dynamic_cast<LevelScreen*>(screen)) {
        return levels->getHomeButton();
    }
    if (auto* title = dynamic_cast<MainScreen*>(screen)) {
        return title->getPlayButton();
    }
    return nullptr;
}

// Why the way out of `start` (called `name`) failed, with what the screen's state says of it;
// `touchBack` tells whether touch was on at some point while it was tried.
inline std::string stuckReason(engine::Layer* start, const std::string& name, bool touchBack) {
    using namespace engine;
    const bool knownWayOut = exitButton(start) != nullptr;
    std::ostringstream state;
    state << "stuck on " << name << " (touch " << (eventDispatcher().isEnabled() ? "on" : "off")
          << (director().isPaused() ? ", the main loop paused" : "");
    if (auto* layer = dynamic_cast<ScreenLayer*>(start); layer && layer->getTouchListener()) {
        state << ", the screen's listener "
              << (layer->getTouchListener()->isEnabled() ? "on" : "off");
    }
    if (Node* button = exitButton(start)) {
        const Rect box = GameDriver::worldBox(button);
        state << ", its button: opacity " << button->getOpacity() << ", "
              << button->getNumberOfRunningActions() << " actions, box " << box.origin.x << " "
              << box.origin.y << " " << box.size.width << " " << box.size.height;
    }
    state << "): "
          << (!touchBack     ? "touch stayed off for 3 s"
              : !knownWayOut ? "no way out is known for this screen"
                             : "its way out did not leave within 3 s");
    return state.str();
}

}  // namespace monkey
