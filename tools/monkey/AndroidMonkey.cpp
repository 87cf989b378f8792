// velmora-android-monkey: seeded random calls into the hosted game, as an app's GL thread makes
// them (the code behind the library's native entry points), with an OpenGL ES 2 context of
// Mesa's EGL: touches of several pointers, the back key, pause and resume, a context lost and
// made anew, surface sizes, and frames at odd times (stalls, time standing still or going
// back). After every call: no GL error, nothing non-finite in the dump; from time to time the
// way out must work, through touches and frames alone.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Checks.h"
#include "Options.h"
#include "android/HostedGame.h"
#include "app/LoadingScreen.h"
#include "engine/events/EventDispatcher.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "game/LevelTable.h"

using namespace engine;

namespace {

constexpr const char* kUsage =
    R"(Usage: velmora-android-monkey [--events N] [--seed N] [--full-surface] [--quiet]

Calls the hosted game as an app's GL thread does, at random: touches (down, move, up, cancel,
several pointers in one call, now and then at no number, far off the surface or of an unknown
phase), the back key, pause and resume, a new GL context (the old one destroyed), new surface
sizes, and frames whose times step evenly, jitter, stall for seconds, stand still, go back or
jump. The events are shared evenly among the levels the router builds. After every event:
no GL error, nothing non-finite in the dump; from time to time the way out must work through touches and
frames: Menu (Home on the level screen, Play on the title) leads to another screen within 3 s
of foreground time. Exit status 1 at the first fault, with the calls that led to it; 77 when
there is no EGL display to make contexts on.

  --events N      events in all (default 5000)
  --seed N        seed of the monkey and of the game (default 1)
  --full-surface  draw into a pbuffer of the surface's full size (by default it is 8 x 8
                  pixels: the same calls, far less drawing)
  --quiet         only the summary (otherwise also the levels found and, every 5000
                  events, the events per level so far)
)";

constexpr int kPointers = 4;  // pointer ids the monkey uses; the way out uses another
constexpr int kWayOutPointer = 9;
constexpr std::int64_t kFrame = 16'666'667;  // a 60 Hz display's frame, in nanoseconds
// Surfaces of phones and tablets in both orientations, and a small one.
const int kSurfaces[][2] = {{1080, 1920}, {1920, 1080}, {720, 1280}, {1280, 720},
                            {768, 1024},  {1024, 768},  {480, 800},  {320, 240}};

struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An OpenGL ES 2 context on a pbuffer, current on this thread, as the app's GL thread has one.
// The pbuffer has the surface's size when `full`; otherwise it is a few pixels a side: the
// calls are the same, but the driver draws next to nothing of the window (the monkey looks at
// no pixel), which makes a run many times faster.
class Surface {
  public:
    explicit Surface(bool full) : full_(full) {}

    // Whether Mesa's surfaceless platform gives a display to make contexts on.
    static bool available() {
        const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        return client != nullptr && std::strstr(client, "EGL_MESA_platform_surfaceless") &&
               display() != EGL_NO_DISPLAY;
    }

    ~Surface() { destroy(); }

    // Destroys the context (and its objects) and makes a new one, current.
    void newContext(int width, int height) {
        destroy();
        EGLDisplay dpy = display();
        const EGLint attributes[] = {EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     8,
                                     EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_ES2_BIT,
                                     EGL_NONE};
        EGLint count = 0;
        if (eglChooseConfig(dpy, attributes, &config_, 1, &count) == EGL_FALSE || count < 1) {
            throw Fault("no EGL configuration for OpenGL ES 2");
        }
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context_ = eglCreateContext(dpy, config_, EGL_NO_CONTEXT, version);
        if (context_ == EGL_NO_CONTEXT) {
            throw Fault("eglCreateContext failed");
        }
        resize(width, height);
    }

    // The same context on a surface of another size.
    void resize(int width, int height) {
        EGLDisplay dpy = display();
        EGLSurface old = surface_;
        const EGLint size[] = {EGL_WIDTH, full_ ? std::max(1, width) : 8, EGL_HEIGHT,
                               full_ ? std::max(1, height) : 8, EGL_NONE};
        surface_ = eglCreatePbufferSurface(dpy, config_, size);
        if (surface_ == EGL_NO_SURFACE ||
            eglMakeCurrent(dpy, surface_, surface_, context_) == EGL_FALSE) {
            throw Fault("a pbuffer surface could not be made current");
        }
        if (old != EGL_NO_SURFACE) {
            eglDestroySurface(dpy, old);
        }
    }

  private:
    static EGLDisplay display() {
        static EGLDisplay dpy = [] {
            EGLDisplay d =
                eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            EGLint major = 0;
            EGLint minor = 0;
            return d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor) ? d : EGL_NO_DISPLAY;
        }();
        return dpy;
    }

    void destroy() {
        EGLDisplay dpy = display();
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) {
            eglDestroyContext(dpy, context_);
            context_ = EGL_NO_CONTEXT;
        }
        if (surface_ != EGL_NO_SURFACE) {
            eglDestroySurface(dpy, surface_);
            surface_ = EGL_NO_SURFACE;
        }
    }

    bool full_;
    EGLConfig config_ = nullptr;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface surface_ = EGL_NO_SURFACE;
};

std::string pointers(const std::vector<HostedGame::Pointer>& ps) {
    std::ostringstream s;
    s << '[';
    for (std::size_t i = 0; i < ps.size(); ++i) {
        s << (i ? " " : "") << ps[i].id << ':' << ps[i].x << ',' << ps[i].y;
    }
    s << ']';
    return s.str();
}

class AndroidMonkey {
  public:
    AndroidMonkey(std::uint64_t seed, bool quiet, bool fullSurface)
        : random_(seed), seed_(seed), quiet_(quiet), surface_(fullSurface) {}

    bool run(long events) {
        findLevels();
        const auto started = std::chrono::steady_clock::now();
        try {
            while (events_ < events) {
                segment(events);
            }
        } catch (const Fault& f) {
            std::cerr << "velmora-android-monkey: FAULT after event " << events_ << " (seed "
                      << seed_ << "): " << f.what() << "\nthe last calls, from level " << level_
                      << ":\n";
            for (const std::string& e : recent_) {
                std::cerr << "  " << e << '\n';
            }
            game_.reset();
            return false;
        }
        game_.reset();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::cout << "velmora-android-monkey: " << events_ << " events, seed " << seed_ << ", "
                  << boots_ << " boots, " << contexts_ << " contexts made anew, " << frames_
                  << " frames drawn, " << wayOuts_ << " ways out taken, " << gameEnds_
                  << " game ends, " << unbuilt_ << " loading screens of levels not built yet, "
                  << seconds << " s\nevents per level opened:";
        for (const auto& [level, n] : perLevel_) {
            std::cout << ' ' << level << " (" << n << ")";
        }
        std::cout << "\nevents per screen reached:";
        for (const auto& [name, n] : reached_) {
            std::cout << ' ' << name << " (" << n << ")";
        }
        std::cout << "\nlines the game logged:";
        for (const auto& [line, n] : logged_) {
            std::cout << "\n  " << n << " x " << line;
        }
        std::cout << "\nno crash, nothing non-finite, nothing stuck\n";
        return true;
    }

  private:
    // Every level of the level table.
    void findLevels() {
        for (const levels::Entry& entry : levelTable()) {
            levels_.push_back(entry.index);
            perLevel_[entry.index] = 0;
        }
        if (levels_.empty()) {
            throw std::runtime_error("the level table is empty");
        }
        if (!quiet_) {
            std::cout << "velmora-android-monkey: the router builds levels";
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

    void note(std::string e) {
        recent_.push_back(std::move(e));
        if (recent_.size() > 200) {
            recent_.pop_front();
        }
    }

    GameDriver& driver() { return *game_->driver(); }

    // The level with the fewest events so far (the first of equals).
    int nextLevel() const {
        return std::min_element(perLevel_.begin(), perLevel_.end(),
                                [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    }

    // A fresh app on a random surface, started as the app starts it, then on `level`.
    void boot(int level) {
        game_.reset();
        const auto& size = kSurfaces[below(std::size(kSurfaces))];
        width_ = size[0];
        height_ = size[1];
        recent_.clear();
        surface_.newContext(width_, height_);
        HostedGame::Setup setup;
        setup.log = [this](const std::string& line) {
            // Counted by what the line says, without its numbers.
            std::string kind = line;
            kind.erase(std::remove_if(kind.begin(), kind.end(),
                                      [](char c) { return (c >= '0' && c <= '9') || c == '-'; }),
                       kind.end());
            kind.resize(std::min<std::size_t>(kind.size(), 50));
            ++logged_[kind];
        };
        game_ = std::make_unique<HostedGame>(std::move(setup));
        note("surfaceCreated");
        game_->surfaceCreated();
        note("surfaceChanged " + std::to_string(width_) + " " + std::to_string(height_));
        game_->surfaceChanged(width_, height_);
        // System.nanoTime counts from an arbitrary origin.
        now_ = static_cast<std::int64_t>(random_() % 4'000'000'000'000'000ULL) -
               1'000'000'000'000'000LL;
        frame(now_);
        level_ = level;
        note("# level " + std::to_string(level));
        driver().openLevel(level);
        frame(now_ += kFrame);
        paused_ = false;
        down_.assign(kPointers, false);
        ++boots_;
    }

    // A frame; the GL calls it made must all have been valid (a name kept from a lost context,
    // say, is not).
    void frame(std::int64_t at) {
        note("drawFrame " + std::to_string(at));
        game_->drawFrame(at);
        ++frames_;
        if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
            std::ostringstream s;
            s << "GL error 0x" << std::hex << error << " after a frame on "
              << driver().screenName();
            throw Fault(s.str());
        }
    }

    void touches(int phase, const std::vector<HostedGame::Pointer>& ps) {
        note("touches " + std::to_string(phase) + " " + pointers(ps));
        game_->touches(phase, ps);
        for (const HostedGame::Pointer& p : ps) {
            if (p.id >= 0 && p.id < kPointers && phase >= 0 && phase <= 3) {
                down_[static_cast<std::size_t>(p.id)] = phase < 2;
            }
        }
    }

    // Design units to the surface's pixels, y down.
    Vec2 toSurface(Vec2 design) const {
        const View& view = director().getView();
        const Vec2 window = view.designToView(design);
        const Size frame = view.getFrameSize();
        return {window.x * static_cast<float>(width_) / frame.width,
                window.y * static_cast<float>(height_) / frame.height};
    }

    // Where a pointer goes: mostly on a visible picture or label, else anywhere on the surface,
    // now and then far off it or at no number.
    Vec2 target() {
        const int roll = below(100);
        if (roll < 65) {
            std::vector<Rect> boxes;
            monkey::collectShownBoxes(director().getRunningScene(), boxes);
            if (!boxes.empty()) {
                const Rect& r =
                    boxes[static_cast<std::size_t>(below(static_cast<int>(boxes.size())))];
                if (chance(0.6)) {
                    return toSurface({r.getMidX(), r.getMidY()});
                }
                return toSurface({static_cast<float>(between(r.getMinX(), r.getMaxX())),
                                  static_cast<float>(between(r.getMinY(), r.getMaxY()))});
            }
        }
        if (roll < 96) {
            return {static_cast<float>(between(0, width_)),
                    static_cast<float>(between(0, height_))};
        }
        const auto& values = monkey::kExtremeCoordinates;
        return {values[below(std::size(values))], values[below(std::size(values))]};
    }

    HostedGame::Pointer pointer(int id) {
        const Vec2 p = target();
        return {id, p.x, p.y};
    }

    // Android's time steps: mostly a frame, with jitter, dropped frames, stalls, a clock that
    // stands still, goes back or jumps.
    std::int64_t step() {
        const int roll = below(1000);
        if (roll < 700) {
            return kFrame;
        }
        if (roll < 850) {
            return static_cast<std::int64_t>(between(0.2, 1.8) * static_cast<double>(kFrame));
        }
        if (roll < 920) {
            return kFrame * (2 + below(6));
        }
        if (roll < 950) {
            return static_cast<std::int64_t>(between(0.5, 12) * 1e9);  // a stall
        }
        if (roll < 970) {
            return 0;
        }
        if (roll < 995) {
            return -static_cast<std::int64_t>(between(0, 5) * 1e9);  // back
        }
        // A jump as far as the clock goes (no further than its range either way).
        const std::int64_t limits[] = {std::numeric_limits<std::int64_t>::max() / 2,
                                       std::numeric_limits<std::int64_t>::min() / 2};
        return limits[below(2)] - now_ / 2;
    }

    void event() {
        const int roll = below(1000);
        if (roll < 300) {  // frames
            const int n = chance(0.85) ? 1 : 2 + below(9);
            for (int i = 0; i < n; ++i) {
                frame(now_ += step());
            }
        } else if (roll < 400) {  // one or two pointers go down
            std::vector<HostedGame::Pointer> ps;
            for (int id = 0; id < kPointers && ps.size() < (chance(0.8) ? 1u : 2u); ++id) {
                if (!down_[static_cast<std::size_t>(id)]) {
                    ps.push_back(pointer(id));
                }
            }
            touches(0, ps);
            frame(now_ += kFrame);
        } else if (roll < 560) {  // every held pointer moves, in one call
            std::vector<HostedGame::Pointer> ps;
            for (int id = 0; id < kPointers; ++id) {
                if (down_[static_cast<std::size_t>(id)]) {
                    ps.push_back(pointer(id));
                }
            }
            touches(1, ps);
            if (chance(0.7)) {
                frame(now_ += kFrame);
            }
        } else if (roll < 660) {  // one held pointer or all of them lift or are cancelled
            std::vector<HostedGame::Pointer> ps;
            const bool all = chance(0.3);
            for (int id = 0; id < kPointers; ++id) {
                if (down_[static_cast<std::size_t>(id)] && (all || ps.empty())) {
                    ps.push_back(pointer(id));
                }
            }
            touches(chance(0.85) ? 2 : 3, ps);
            frame(now_ += kFrame);
        } else if (roll < 720) {  // a tap on what is drawn
            const HostedGame::Pointer p = pointer(below(kPointers));
            touches(0, {p});
            frame(now_ += kFrame);
            touches(2, {p});
            frame(now_ += kFrame);
        } else if (roll < 745) {  // what no platform should send
            const int phase = chance(0.5) ? below(4) : (chance(0.5) ? -1 : 4 + below(100));
            std::vector<HostedGame::Pointer> ps;
            for (int i = below(4); i > 0; --i) {
                const int id =
                    chance(0.5) ? below(kPointers) : (chance(0.5) ? -1 - below(9) : 1 << 20);
                ps.push_back(pointer(id));
            }
            touches(phase, ps);
        } else if (roll < 775) {  // the back key
            note("keyBack");
            game_->keyBack();
            frame(now_ += kFrame);
        } else if (roll < 830) {  // to the background and back, as an app goes
            lifecycle();
        } else if (roll < 850) {  // the surface changes size
            surfaceChange();
        } else if (roll < 860) {  // the context lost while the app stays in front
            newContext();
        } else if (roll < 920) {  // a run of frames: the game plays on
            const int n = 10 + below(50);
            for (int i = 0; i < n; ++i) {
                frame(now_ += chance(0.95) ? kFrame : step());
            }
        } else {  // a tap, then a frame
            const HostedGame::Pointer p = pointer(below(kPointers));
            touches(0, {p});
            touches(2, {p});
            frame(now_ += kFrame);
        }
    }

    // pause, often a lost context and a new surface, and (mostly) resume with frames after.
    void lifecycle() {
        if (paused_) {
            note("resume");
            game_->resume();
            paused_ = false;
            return;
        }
        note("pause");
        game_->pause();
        paused_ = true;
        // The clock runs on while the app is away.
        now_ += static_cast<std::int64_t>(between(0, 30) * 1e9);
        if (chance(0.6)) {
            newContext();
        }
        if (chance(0.2)) {
            frame(now_ += kFrame);  // a frame the GL thread draws before resume reaches it
        }
        if (chance(0.8)) {
            note("resume");
            game_->resume();
            paused_ = false;
            frame(now_ += kFrame);
        }
    }

    void newContext() {
        surface_.newContext(width_, height_);
        ++contexts_;
        note("surfaceCreated (a new context)");
        game_->surfaceCreated();
        note("surfaceChanged " + std::to_string(width_) + " " + std::to_string(height_));
        game_->surfaceChanged(width_, height_);
    }

    void surfaceChange() {
        int w = width_;
        int h = height_;
        const int roll = below(10);
        if (roll < 4) {
            std::swap(w, h);  // turned
        } else if (roll < 7) {
            const auto& size = kSurfaces[below(std::size(kSurfaces))];
            w = size[0];
            h = size[1];
        } else if (roll < 8) {
            w = chance(0.5) ? 0 : -below(5000);
            h = chance(0.5) ? height_ : 0;
        }
        note("surfaceChanged " + std::to_string(w) + " " + std::to_string(h));
        if (w > 0 && h > 0) {
            surface_.resize(w, h);
            width_ = w;
            height_ = h;
        }
        game_->surfaceChanged(w, h);
    }

    void check() {
        if (driver().ended()) {
            return;
        }
        const std::optional<std::string> dump = game_->dump();
        if (!dump) {
            throw Fault("no dump from a running game");
        }
        if (monkey::nullNumbers(*dump) != 0) {
            throw Fault("the dump holds a non-finite number (null) on " + driver().screenName());
        }
    }

    // Plays on the level least played so far until it leaves it or a random length passes,
    // then takes the way out of wherever it is. The first event is always sent, so every boot
    // counts.
    void segment(long events) {
        const int level = nextLevel();
        boot(level);
        const std::string screen = driver().screenName();
        // No segment runs past its level's share, so that the last ones stay even too.
        const auto count = static_cast<long>(levels_.size());
        const long share = (events + count - 1) / count;
        const long length = std::max(1L, std::min<long>(20 + below(400), share - perLevel_[level]));
        for (long i = 0; i < length && events_ < events; ++i) {
            if (driver().ended()) {
                ++gameEnds_;
                return;
            }
            if (i > 0 && driver().screenName() != screen) {
                break;
            }
            ++reached_[driver().screenName()];
            event();
            ++perLevel_[level];
            if (++events_ % 5000 == 0 && !quiet_) {
                std::cout << "velmora-android-monkey: " << events_ << " events:";
                for (const auto& [l, n] : perLevel_) {
                    std::cout << ' ' << l << " (" << n << ")";
                }
                std::cout << std::endl;
            }
            check();
            if (chance(0.02) && !wayOut()) {
                return;
            }
        }
        if (!driver().ended()) {
            wayOut();
        }
    }

    // From this state the way out leads to another screen within 3 s of foreground time,
    // through the entry points: resume if paused, then the exit button's pointer and frames.
    // False when the game cannot go on (a level not built yet, the game ended).
    bool wayOut() {
        if (paused_) {
            note("resume");
            game_->resume();
            paused_ = false;
        }
        Layer* start = driver().screen();
        const std::string name = driver().screenName();
        if (auto* loading = dynamic_cast<LoadingScreen*>(start);
            loading != nullptr &&
            std::find(levels_.begin(), levels_.end(), loading->getLevel()) == levels_.end()) {
            ++unbuilt_;
            return false;
        }
        const double t0 = driver().time();
        bool touchBack = eventDispatcher().isEnabled();
        note("# the way out of " + name);
        while (driver().time() - t0 < monkey::kWayOutLimit + monkey::kWayOutFrames) {
            if (driver().ended()) {
                ++gameEnds_;
                return false;
            }
            if (driver().screen() != start) {
                ++wayOuts_;
                return true;
            }
            touchBack = touchBack || eventDispatcher().isEnabled();
            Node* button = monkey::exitButton(start);
            if (button == nullptr || !button->isVisible()) {
                frame(now_ += kFrame);
            } else {
                const Vec2 p = toSurface(GameDriver::worldCentre(button));
                touches(0, {{kWayOutPointer, p.x, p.y}});
                frame(now_ += kFrame);
                touches(2, {{kWayOutPointer, p.x, p.y}});
                frame(now_ += kFrame);
            }
        }
        if (driver().screen() != start) {
            ++wayOuts_;
            return true;
        }
        throw Fault(monkey::stuckReason(start, name, touchBack));
    }

    std::mt19937_64 random_;
    std::uint64_t seed_;
    bool quiet_;
    std::vector<int> levels_;
    Surface surface_;
    std::unique_ptr<HostedGame> game_;
    int width_ = 0;
    int height_ = 0;
    std::int64_t now_ = 0;
    bool paused_ = false;
    int level_ = 0;
    std::vector<bool> down_;
    std::deque<std::string> recent_;
    std::map<int, long> perLevel_;
    std::map<std::string, long> reached_;
    std::map<std::string, long> logged_;
    long events_ = 0;
    long boots_ = 0;
    long contexts_ = 0;
    long frames_ = 0;
    long wayOuts_ = 0;
    long gameEnds_ = 0;
    long unbuilt_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int exitStatus = 0;
    const auto options =
        monkey::readOptions("velmora-android-monkey", kUsage, {argv + 1, argv + argc}, 5000,
                            {{"--full-surface", false}}, exitStatus);
    if (!options) {
        return exitStatus;
    }
    if (!Surface::available()) {
        std::cerr << "velmora-android-monkey: no EGL display to make contexts on: skipped\n";
        return 77;
    }
    const bool fullSurface = options->values.contains("--full-surface");
    return AndroidMonkey(options->seed, options->quiet, fullSurface).run(options->events) ? 0 : 1;
}
