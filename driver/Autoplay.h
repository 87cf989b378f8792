#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/GameDriver.h"
#include "engine/core/Geometry.h"

namespace engine {
class Layer;
class Node;
}  // namespace engine

// The carried choices by their global's name.
using Choices = std::map<std::string, std::int32_t>;
Choices currentChoices();

// One screen of the road as the bot played it.
struct RoadStep {
    std::string scene;     // the screen's class
    int level = 0;         // whichLevel while it was played
    double arrived = 0;    // game time it took the stage
    double completed = 0;  // game time its completion cue was seen (or it handed over)
    Choices choicesIn;     // the carried choices when it arrived
    Choices choicesOut;    // and when it was complete
    // What its Next opened: the loading screen's level and ad flag, whether an interstitial
    // was shown during that loading, and the screen that followed. For a scene that hands
    // over by itself (the paste fading into the ceremony) `viaNext` is false.
    bool viaNext = true;
    int nextLevel = -1;
    bool adFlag = false;
    bool interstitial = false;
    std::string nextScene;
};

// The first level the bot could not complete; what() names the level, the screen, the
// window and the game time.
class AutoplayError : public std::runtime_error {
  public:
    AutoplayError(const std::string& message, int level, std::string scene, double time)
        : std::runtime_error(message), level_(level), scene_(std::move(scene)), time_(time) {}
    int level() const { return level_; }
    const std::string& scene() const { return scene_; }
    double time() const { return time_; }

  private:
    int level_;
    std::string scene_;
    double time_;
};

// A player bot: from launch through the title and the level screen into level 1, then every
// level in the road's order through its own Next, to the level screen after the wedding. It
// plays from what the running scene shows (its nodes, their pictures and boxes), one small
// strategy per family of scenes.
class Autoplay {
  public:
    explicit Autoplay(GameDriver& driver, std::uint64_t seed = 1);

    // Plays the whole road; throws AutoplayError at the first screen it cannot complete.
    void run();
    // From the level screen, Home to the title: the game then stands as at launch, on the
    // loading screen before the title, for run() again.
    void leaveToTitle();

    const std::vector<RoadStep>& road() const { return road_; }

    // Called when a screen is ready to play ("ready"), part-way through an activity
    // ("playing") and when it is complete ("complete"), with the running screen; lets a
    // caller look at the game at those moments. The first loading screen is shown "ready" too.
    std::function<void(const std::string& moment, engine::Layer* screen)> observer;
    // Progress lines (one per screen); none when empty.
    std::function<void(const std::string& line)> log;

  private:
    [[noreturn]] void fail(const std::string& what) const;
    void moment(const char* name, engine::Layer* screen) const;
    void note(const std::string& line) const;

    // Steps frames until `done` holds or `seconds` pass; whether it held.
    bool until(const std::function<bool()>& done, double seconds);
    void waitFor(const std::function<bool()>& done, double seconds, const std::string& what);
    // Waits out loading screens; returns the screen that follows.
    engine::Layer* arrive(double seconds = 20);
    // Until the screen takes touches.
    void awaitTouch(engine::Layer* screen);

    // The part of a node's box on the screen; empty when it shows nowhere.
    static engine::Rect shownPart(const engine::Node* node);
    static bool shown(const engine::Node* node);
    engine::Vec2 pointOn(const engine::Node* node, const std::string& what) const;
    void tap(const engine::Node* node, const std::string& what);
    // Moves a finger that is down from `from` to `to` (view points) in steps of `step`.
    void slide(engine::Vec2 from, engine::Vec2 to, float step = 6, int id = 0);

    void playTitle(engine::Layer* screen);
    void playLevelScreen(engine::Layer* screen);
    // Plays an activity until it is complete; false for a scene that hands over by itself.
    bool playActivity(engine::Layer* screen);

    void playRings(engine::Layer* screen);
    void playCalls(engine::Layer* screen);
    void playTapCycle(engine::Layer* screen);
    void playSpa(engine::Layer* screen);
    void playPaste(engine::Layer* screen);
    void playHaldi(engine::Layer* screen);
    void playMehndi(engine::Layer* screen);
    void playPicker(engine::Layer* screen);
    void playWedding(engine::Layer* screen);

    GameDriver& driver_;
    std::uint64_t seed_;
    std::vector<RoadStep> road_;
    std::string current_;  // the screen being played
};

// The runner's --autoplay: plays the road with progress lines on `log`. At a level it cannot
// complete it writes "autoplay-failure.png" and "autoplay-failure.json" (the screenshot and
// the dump of that moment) into the current directory, says so on `log` and returns false.
// With `rounds` above 1 it plays the road that many times, from the level screen back to the
// title by Home each time.
bool playRoad(GameDriver& driver, std::uint64_t seed, std::ostream& log, int rounds = 1);
