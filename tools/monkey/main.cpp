// velmora-monkey: seeded random play against every screen the router builds, checking after
// every event that the state stays finite and that no screen can hold the player.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Checks.h"
#include "Options.h"
#include "app/ActivityFrame.h"
#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "driver/GameDriver.h"
#include "engine/events/EventDispatcher.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "game/LevelTable.h"
#include "menus/LevelScreen.h"
#include "menus/MainScreen.h"

using namespace engine;

namespace {

constexpr const char* kUsage =
    R"(Usage: velmora-monkey [--events N] [--seed N] [--screen S] [--quiet]

Plays random streams of taps (mostly on what is drawn), drags, several fingers at once,
cancels, back keys, the host's back key, background and foreground and points far off the
screen, against every screen the router builds and on every kind of window. After every
event: nothing non-finite in the state, and from time to time the way out must work: Menu
(Home on the level screen, Play on the title) leads to another screen within 3 s, and a
screen that switched touch off switches it on again. Exit status 1 at the first fault, with
the events that led to it.

The events are shared evenly among the screens (each level of the router and the loading
screen): every run opens the screen that has had the fewest events so far and plays on it
until it leaves. The summary gives the events on each; a screen left with less than half its
share is a fault too.

  --events N   events in all (default 20000)
  --seed N     seed of the monkey and of the game (default 1)
  --screen S   only screen S: a level number, a screen's class name or LoadingScreen
  --quiet      only the summary (otherwise also the levels found and, every 10000
               events, the events per screen so far)
)";

constexpr int kFingers = 4;  // finger ids the monkey uses; the way out uses another
constexpr int kWayOutFinger = 9;
const Size kWindows[] = {{1024, 768}, {768, 1024}, {1920, 1080}, {1080, 1920}, {320, 240}};

// The loading screen's target: it is opened on its own and played on until it routes.
constexpr int kLoadingTarget = -1;

struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string point(Vec2 p) {
    std::ostringstream s;
    s << p.x << ' ' << p.y;
    return s.str();
}

// A screen the monkey plays on, and the events it sent to it.
struct Target {
    int level;           // the router's level, or kLoadingTarget
    std::string label;   // as the summary gives it
    std::string screen;  // the class name of its layer
    long events;
};

class Monkey {
  public:
    Monkey(std::uint64_t seed, bool quiet, std::string only)
        : random_(seed), seed_(seed), quiet_(quiet), only_(std::move(only)) {}

    // Runs `events` events; false at the first fault.
    bool run(long events) {
        findScreens();
        if (!chooseTargets()) {
            std::cerr << "velmora-monkey: no screen is called '" << only_ << "'\n";
            return false;
        }
        const auto started = std::chrono::steady_clock::now();
        try {
            while (events_ < events) {
                segment(events);
            }
        } catch (const Fault& f) {
            std::cerr << "velmora-monkey: FAULT after event " << events_ << " (seed " << seed_
                      << "): " << f.what() << "\nthe last events, as a script of the runner at "
                      << window_.width << "x" << window_.height << " from level " << level_
                      << ":\n";
            for (const std::string& e : recent_) {
                std::cerr << "  " << e << '\n';
            }
            driver_.reset();
            return false;
        }
        driver_.reset();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::cout << "velmora-monkey: " << events_ << " events, seed " << seed_ << ", " << boots_
                  << " boots, " << wayOuts_ << " ways out taken, " << gameEnds_
                  << " ends by the host's back key, " << unbuilt_
                  << " loading screens of levels not built yet, " << seconds << " s\n"
                  << "events per screen (a share is " << events / static_cast<long>(targets_.size())
                  << "):";
        for (const Target& t : targets_) {
            std::cout << ' ' << t.label << " (" << t.events << ")";
        }
        std::cout << "\nscreens reached (events sent to each):";
        for (const auto& [name, n] : reached_) {
            std::cout << ' ' << name << " (" << n << ")";
        }
        std::cout << '\n';
        // Half a share: a screen that leaves at once costs a boot per event, no more.
        const long floor = events / static_cast<long>(targets_.size()) / 2;
        for (const Target& t : targets_) {
            if (t.events < floor) {
                std::cerr << "velmora-monkey: FAULT: " << t.label << " had " << t.events
                          << " events, less than half its share\n";
                return false;
            }
        }
        std::cout << "no crash, nothing non-finite, nothing stuck\n";
        return true;
    }

  private:
    // Every level of the level table.
    void findScreens() {
        for (const levels::Entry& entry : levelTable()) {
            levels_.push_back(entry.index);
        }
        if (!quiet_) {
            std::cout << "velmora-monkey: the router builds levels";
            for (int l : levels_) {
                std::cout << ' ' << l;
            }
            std::cout << '\n';
        }
    }

    // One target per level the router builds and one for the loading screen, or the one
    // `--screen` names (a level number or a class name; a class of several levels: all of them).
    bool chooseTargets() {
        for (int level : levels_) {
            GameDriver probe;
            probe.frames(1);
            probe.openLevel(level);
            const std::string name = probe.screenName();
            if (only_.empty() || only_ == std::to_string(level) || only_ == name) {
                targets_.push_back({level, std::to_string(level) + ":" + name, name, 0});
            }
        }
        if (only_.empty() || only_ == "LoadingScreen") {
            targets_.push_back({kLoadingTarget, "LoadingScreen", "LoadingScreen", 0});
        }
        return !targets_.empty();
    }

    // The target with the fewest events so far (the first of equals).
    Target& nextTarget() {
        return *std::min_element(
            targets_.begin(), targets_.end(),
            [](const Target& a, const Target& b) { return a.events < b.events; });
    }

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    double between(double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(random_);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    // A fresh game on a random window, on `target`'s screen (the loading screen of a random
    // level for the loading screen's target).
    void boot(const Target& target) {
        driver_.reset();
        window_ = kWindows[below(std::size(kWindows))];
        DriverOptions o;
        o.window = window_;
        o.seed = random_();
        o.online = chance(0.7);
        driver_ = std::make_unique<GameDriver>(o);
        driver_->frames(1);
        if (target.level == kLoadingTarget) {
            level_ = levels_[static_cast<std::size_t>(below(static_cast<int>(levels_.size())))];
            whichLevel = level_;
            LoadingScreen::goTo(level_, chance(0.5));
            driver_->frames(1);
        } else {
            level_ = target.level;
            driver_->openLevel(level_);
        }
        background_ = false;
        down_.assign(kFingers, false);
        recent_.clear();
        ++boots_;
    }

    // Plays on the target's screen until it leaves it (or a random length passes), then takes
    // the way out of wherever it is. The first event is always sent, so every boot counts.
    void segment(long events) {
        Target& target = nextTarget();
        boot(target);
        // No segment runs past the target's share, so the last ones stay even too.
        const auto count = static_cast<long>(targets_.size());
        const long share = (events + count - 1) / count;
        const long length = std::max(1L, std::min<long>(20 + below(400), share - target.events));
        for (long i = 0; i < length && events_ < events; ++i) {
            if (driver_->ended()) {
                ++gameEnds_;
                return;
            }
            const std::string name = driver_->screenName();
            if (i > 0 && name != target.screen) {
                break;
            }
            event();
            if (++events_ % 10000 == 0 && !quiet_) {
                std::cout << "velmora-monkey: " << events_ << " events:";
                for (const Target& t : targets_) {
                    std::cout << ' ' << t.label << " (" << t.events << ")";
                }
                std::cout << std::endl;
            }
            ++target.events;
            ++reached_[name];
            check();
            if (chance(0.02)) {
                wayOut();
                if (driver_ == nullptr) {
                    return;
                }
            }
        }
        if (!driver_->ended()) {
            wayOut();
        }
    }

    void note(std::string e) {
        recent_.push_back(std::move(e));
        if (recent_.size() > 200) {
            recent_.pop_front();
        }
    }

    // Somewhere to touch: mostly the centre or a point of a visible picture's box (what the
    // dump gives as `box`), else anywhere on the view, now and then far off it.
    Vec2 target() {
        const Size design = director().getWinSize();
        const int roll = below(100);
        if (roll < 65) {
            std::vector<Rect> boxes;
            monkey::collectShownBoxes(director().getRunningScene(), boxes);
            if (!boxes.empty()) {
                const Rect& r =
                    boxes[static_cast<std::size_t>(below(static_cast<int>(boxes.size())))];
                if (chance(0.6)) {
                    return {r.getMidX(), r.getMidY()};
                }
                return {static_cast<float>(between(r.getMinX(), r.getMaxX())),
                        static_cast<float>(between(r.getMinY(), r.getMaxY()))};
            }
        }
        if (roll < 95) {
            return {static_cast<float>(between(0, design.width)),
                    static_cast<float>(between(0, design.height))};
        }
        return extreme();
    }

    Vec2 extreme() {
        const auto& values = monkey::kExtremeCoordinates;
        return {values[below(std::size(values))], values[below(std::size(values))]};
    }

    void touch(int phase, Vec2 p, int id) {
        static const char* names[] = {"down", "move", "up", "cancel"};
        note(std::string(names[phase]) + " " + point(p) + " " + std::to_string(id));
        switch (phase) {
            case 0:
                driver_->down(p, id);
                break;
            case 1:
                driver_->move(p, id);
                break;
            case 2:
                driver_->up(p, id);
                break;
            default:
                driver_->cancel(p, id);
                break;
        }
        down_[static_cast<std::size_t>(id)] = phase < 2;
    }

    void event() {
        const int roll = below(1000);
        if (roll < 380) {  // a tap
            const Vec2 p = target();
            note("tap " + point(p));
            driver_->tap(p);
        } else if (roll < 520) {  // a drag
            const Vec2 from = target();
            const Vec2 to = chance(0.9) ? target() : extreme();
            const int moves = 1 + below(20);
            const double seconds = between(0, 1);
            note("drag " + point(from) + " " + point(to) + " " + std::to_string(moves) + " " +
                 std::to_string(seconds));
            driver_->drag(from, to, moves, seconds);
            down_[0] = false;
        } else if (roll < 680) {  // one finger's event, in the middle of several at once
            const int id = below(kFingers);
            const bool isDown = down_[static_cast<std::size_t>(id)];
            const int phase = !isDown ? (chance(0.9) ? 0 : 1 + below(3))
                                      : (chance(0.6) ? 1 : (chance(0.8) ? 2 : 3));
            // What a held finger carries is dragged far off the screen now and then.
            touch(phase, isDown && chance(0.15) ? extreme() : target(), id);
        } else if (roll < 760) {  // a burst of several fingers
            const int n = 2 + below(kFingers - 1);
            for (int id = 0; id < n; ++id) {
                touch(0, target(), id);
            }
            for (int k = 0; k < 3 * n; ++k) {
                touch(1, target(), below(n));
            }
            for (int id = n - 1; id >= 0; --id) {
                touch(chance(0.8) ? 2 : 3, target(), id);
            }
        } else if (roll < 780) {  // the engine's back key
            note("key back");
            driver_->keyBack();
        } else if (roll < 781) {  // the host's back key: the game ends
            note("hostback");
            driver_->hostBack();
        } else if (roll < 820) {  // background and, sooner or later, foreground
            note(background_ ? "foreground" : "background");
            if (background_) {
                driver_->foreground();
            } else {
                driver_->background();
            }
            background_ = !background_;
        } else if (roll < 840) {  // online or not
            const bool on = chance(0.5);
            note(on ? "online on" : "online off");
            driver_->setOnline(on);
        } else {  // time passes
            const double s = chance(0.8) ? between(0, 0.5) : between(0.5, 3);
            note("wait " + std::to_string(s));
            driver_->wait(s);
        }
    }

    // Nothing non-finite anywhere in the state.
    void check() {
        if (driver_->ended()) {
            return;
        }
        const std::string dump = driver_->dump();
        if (monkey::nullNumbers(dump) != 0) {
            throw Fault("the dump holds a non-finite number (null) on " + driver_->screenName());
        }
    }

    // From this state the way out leads to another screen within 3 s of foreground time, and
    // touch switched off comes back on.
    void wayOut() {
        if (background_) {
            note("foreground");
            driver_->foreground();
            background_ = false;
        }
        Layer* start = driver_->screen();
        const std::string name = driver_->screenName();
        if (auto* loading = dynamic_cast<LoadingScreen*>(start);
            loading != nullptr &&
            std::find(levels_.begin(), levels_.end(), loading->getLevel()) == levels_.end()) {
            ++unbuilt_;  // a level whose screen is not built yet: nowhere to go
            driver_.reset();
            return;
        }
        const double t0 = driver_->time();
        bool touchBack = eventDispatcher().isEnabled();
        note("# the way out of " + name);
        while (driver_->time() - t0 < monkey::kWayOutLimit + monkey::kWayOutFrames) {
            if (driver_->ended()) {
                ++gameEnds_;
                return;
            }
            if (driver_->screen() != start) {
                ++wayOuts_;
                return;
            }
            touchBack = touchBack || eventDispatcher().isEnabled();
            Node* button = monkey::exitButton(start);
            if (button == nullptr || !button->isVisible()) {
                driver_->frames(1);
            } else {
                const Vec2 p = GameDriver::worldCentre(button);
                note("down " + point(p) + " " + std::to_string(kWayOutFinger));
                driver_->down(p, kWayOutFinger);
                note("up " + point(p) + " " + std::to_string(kWayOutFinger));
                driver_->up(p, kWayOutFinger);
            }
        }
        if (driver_->screen() != start) {
            ++wayOuts_;
            return;
        }
        throw Fault(monkey::stuckReason(start, name, touchBack));
    }

    std::mt19937_64 random_;
    std::uint64_t seed_;
    bool quiet_;
    std::string only_;
    std::vector<Target> targets_;
    std::vector<int> levels_;
    std::unique_ptr<GameDriver> driver_;
    Size window_;
    int level_ = 0;
    bool background_ = false;
    std::vector<bool> down_;
    std::deque<std::string> recent_;
    std::map<std::string, long> reached_;
    long events_ = 0;
    long boots_ = 0;
    long wayOuts_ = 0;
    long gameEnds_ = 0;
    long unbuilt_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int exitStatus = 0;
    const auto options = monkey::readOptions("velmora-monkey", kUsage, {argv + 1, argv + argc},
                                             20000, {{"--screen", true}}, exitStatus);
    if (!options) {
        return exitStatus;
    }
    const auto screen = options->values.find("--screen");
    return Monkey(options->seed, options->quiet,
                  screen != options->values.end() ? screen->second : std::string())
                   .run(options->events)
               ? 0
               : 1;
}
