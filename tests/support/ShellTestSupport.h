/*
 * Steps a GameDriver and reads back what its game asked of the host and the audio. A test first
 * brings the game to a moment with waitUntil, then filters, counts or lists the driver's call
 * logs. The results keep log order and cover the whole log, so a test interested in later calls
 * compares with a count taken before.
 */
#pragma once

// Small helpers shared by the shell's tests.

#include <algorithm>
#include <string>
#include <vector>

#include "driver/GameDriver.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Host.h"

namespace shelltest {

// One frame of the driver, in seconds.
constexpr double kFrame = 1.0 / 60.0;

// Steps frames until the game's clock reaches `t` (within a frame).
inline void waitUntil(GameDriver& driver, double t) {
    // The microsecond of slack keeps rounding in the clock from costing a frame past `t`; a game
    // that ends early also leaves the loop.
    while (driver.time() < t - 1e-6 && !driver.ended()) {
        driver.frames(1);
    }
}

inline std::vector<engine::HostCall> hostCallsOf(const GameDriver& driver,
                                                 const std::string& method) {
    std::vector<engine::HostCall> out;
    for (const engine::HostCall& c : driver.host().calls()) {
        if (c.method == method) {
            out.push_back(c);
        }
    }
    return out;
}

inline int hostCalls(const GameDriver& driver, const std::string& method) {
    return static_cast<int>(hostCallsOf(driver, method).size());
}

inline std::vector<std::string> hostMethods(const GameDriver& driver) {
    std::vector<std::string> out;
    for (const engine::HostCall& c : driver.host().calls()) {
        out.push_back(c.method);
    }
    return out;
}

inline int effectsPlayed(const GameDriver& driver, const std::string& file) {
    const auto& calls = driver.audio().calls();
    return static_cast<int>(std::count_if(
        calls.begin(), calls.end(),
        [&](const engine::AudioCall& c) { return c.op == "playEffect" && c.file == file; }));
}

inline std::vector<std::string> audioOps(const GameDriver& driver) {
    std::vector<std::string> out;
    for (const engine::AudioCall& c : driver.audio().calls()) {
        out.push_back(c.op);
    }
    return out;
}

// Options other than the window keep their defaults.
inline DriverOptions windowOf(float width, float height) {
    DriverOptions options;
    options.window = {width, height};
    return options;
}

}  // namespace shelltest
