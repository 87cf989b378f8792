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
#include "app/ActivityFrame.h"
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

constexpr const char* kUsage = R"(Usage: velmora-monkey [--events N] [--seed N] [--quiet]

Plays random streams of taps (mostly on what is drawn), drags, several fingers at once,
cancels, back keys, the host's back key, background and foreground and points far off the
screen, against every screen the router builds and on every kind of window. After every
event: nothing non-finite in the state, and from time to time the way out must work: Menu
(Home on the level screen, Play on the title) leads to another screen within 3 s, and a
screen that switched touch off switches it on again. Exit status 1 at the first fault, with
the events that led to it.

  --events N   events in all (default 20000)
  --seed N     seed of the monkey and of the game (default 1)
  --quiet      only the summary
)";

// Seconds of foreground time the way out may take, and the few frames a tap and the switch at
// the next frame boundary add (a fresh title screen takes touches after 2 s, and Play leaves
// 1 s after its tap: 3 s and a frame or two).
constexpr double kWayOutLimit = 3.0;
constexpr double kWayOutFrames = 5.0 / 60;
constexpr int kFingers = 4;  // finger ids the monkey uses; the way out uses another
constexpr int kWayOutFinger = 9;
const Size kWindows[] = {{1024, 768}, {768, 1024}, {1920, 1080}, {1080, 1920}, {320, 240}};

struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string point(Vec2 p) {
    std::ostringstream s;
    s << p.x << ' ' << p.y;
    return s.str();
}

// Numbers the dump writes as null: every null but a host call's missing argument.
int nullNumbers(const std::string& dump) {
    int n = 0;
    const std::string arg = "\"arg\":";
    for (std::size_t at = dump.find("null"); at != std::string::npos;
         at = dump.find("null", at + 4)) {
        n += at >= arg.size() && dump.compare(at - arg.size(), arg.size(), arg) == 0 ? 0 : 1;
    }
    return n;
}

class Monkey {
  public:
    Monkey(std::uint64_t seed, bool quiet) : random_(seed), seed_(seed), quiet_(quiet) {}

    // Runs `events` events; false at the first fault.
    bool run(long events) {
        findScreens();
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
                  << "screens reached (events on each):";
        for (const auto& [name, n] : reached_) {
            std::cout << ' ' << name << " (" << n << ")";
        }
        std::cout << "\nno crash, nothing non-finite, nothing stuck\n";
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

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    double between(double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(random_);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    // A fresh game on a random window, on one of the router's screens.
    void boot() {
        driver_.reset();
        window_ = kWindows[below(std::size(kWindows))];
        level_ = levels_[static_cast<std::size_t>(below(static_cast<int>(levels_.size())))];
        DriverOptions o;
        o.window = window_;
        o.seed = random_();
        o.online = chance(0.7);
        driver_ = std::make_unique<GameDriver>(o);
        driver_->frames(1);
        driver_->openLevel(level_);
        background_ = false;
        down_.assign(kFingers, false);
        recent_.clear();
        ++boots_;
    }

    void segment(long events) {
        boot();
        const long length = 20 + below(400);
        for (long i = 0; i < length && events_ < events; ++i) {
            if (driver_->ended()) {
                ++gameEnds_;
                return;
            }
            event();
            ++events_;
            ++reached_[driver_->screenName()];
            check();
            if (chance(0.02)) {
                wayOut();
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
            collectBoxes(director().getRunningScene(), boxes);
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
        const float values[] = {0.0f,    -1.0f,    1e4f,   -1e4f,         1e6f,      -1e6f,
                                3.4e38f, -3.4e38f, 1e-38f, std::nanf(""), HUGE_VALF, -HUGE_VALF};
        return {values[below(std::size(values))], values[below(std::size(values))]};
    }

    void collectBoxes(const Node* node, std::vector<Rect>& boxes) {
        if (node == nullptr || !node->isVisible()) {
            return;
        }
        const auto* sprite = dynamic_cast<const Sprite*>(node);
        if (((sprite != nullptr && !sprite->getPicture().empty()) ||
             dynamic_cast<const Label*>(node) != nullptr) &&
            node->getOpacity() > 0) {
            const Rect r = GameDriver::worldBox(node);
            const Size design = director().getWinSize();
            if (r.size.width > 0 && r.size.height > 0 && r.getMaxX() > 0 && r.getMaxY() > 0 &&
                r.getMinX() < design.width && r.getMinY() < design.height) {
                boxes.push_back(r);
            }
        }
        for (const auto& child : node->getChildren()) {
            collectBoxes(child.get(), boxes);
        }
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
        if (nullNumbers(dump) != 0) {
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
            boot();
            return;
        }
        const double t0 = driver_->time();
        bool touchBack = eventDispatcher().isEnabled();
        note("# the way out of " + name);
        while (driver_->time() - t0 < kWayOutLimit + kWayOutFrames) {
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
    long events = 20000;
    std::uint64_t seed = 1;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--events" && hasValue) {
            events = std::atol(argv[++i]);
        } else if (a == "--seed" && hasValue) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--quiet") {
            quiet = true;
        } else {
            std::cerr << (a == "--help" ? "" : "velmora-monkey: bad argument '" + a + "'\n")
                      << kUsage;
            return a == "--help" ? 0 : 1;
        }
    }
    if (events < 1) {
        std::cerr << "velmora-monkey: --events needs a whole number of at least 1\n";
        return 1;
    }
    return Monkey(seed, quiet).run(events) ? 0 : 1;
}
