/*
 * Plays the game by touch from the title screen through the activities and back to the level
 * screen, checking the handovers on the way. run moves from screen to screen, and playActivity
 * chooses a strategy by the screen's type; the strategies read their targets from the live scene.
 * Waiting goes through until, which advances the driver frame by frame, so the limits are in game
 * time. A check that does not hold ends in fail, whose AutoplayError playRoad turns into a log
 * line, a picture and a dump. The seed varies which rings, patterns and items are picked and how
 * often tools are tapped.
 */
#include "driver/Autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>

#include "app/ActivityFrame.h"
#include "app/Globals.h"
#include "app/LevelRouter.h"
#include "app/LoadingScreen.h"
#include "engine/events/EventDispatcher.h"
#include "engine/render/Png.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Sprite.h"
#include "menus/LevelScreen.h"
#include "menus/MainScreen.h"
#include "scenes/ceremonies/CallView.h"
#include "scenes/ceremonies/EngegnmentView.h"
#include "scenes/ceremonies/HaldiMaking.h"
#include "scenes/ceremonies/HaldiView.h"
#include "scenes/ceremonies/WeddingView.h"
#include "scenes/common/ItemPicker.h"
#include "scenes/common/TapCycleView.h"
#include "scenes/mehndi/MehndiStrip.h"
#include "scenes/spa/SpaScene.h"

using namespace engine;

namespace {

// Game seconds a screen may take before the bot gives up on it.
constexpr double kSceneBudget = 240;

// Formats with a fixed number of decimals, so 12.34 becomes "12.3" by default. snprintf cuts a
// text too long for the buffer instead of writing past it.
std::string fixed(double v, int digits = 1) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// Reads the completion cue from the Next button itself: it exists, an action runs on it and it has
// reached at least half its size. A frame that is already leaving does not count.
bool pulsing(const ActivityFrame* frame) {
    const Sprite* next = frame->getNextButton();
    // From scale 0 the pulse first grows the button.
    return next != nullptr && next->getNumberOfRunningActions() != 0 && !frame->isLeaving() &&
           next->getScaleX() >= 0.5f;
}

// The host's record grows over the whole session, so the number alone says little; run compares
// the counts before and after a handover.
int fullScreenAds(const RecordingHost& host) {
    int n = 0;
    for (const HostCall& c : host.calls()) {
        n += c.method == "ShowFullScreenAd" ? 1 : 0;
    }
    return n;
}

}  // namespace

// Reads the values through their pointers at the moment of the call, so one snapshot before an
// activity and one after it show what the activity changed.
Choices currentChoices() {
    Choices choices;
    for (const NamedChoice& c : carriedChoices()) {
        choices[c.name] = *c.value;
    }
    return choices;
}

Autoplay::Autoplay(GameDriver& driver, std::uint64_t seed) : driver_(driver), seed_(seed) {}

// Always throws, and callers depend on it: many of them use a pointer right after the check that
// would have failed. The level is the game's whichLevel at this moment, and a screen not yet named
// is given as "?".
void Autoplay::fail(const std::string& what) const {
    const Size window = director().getView().getFrameSize();
    std::ostringstream message;
    message << "level " << whichLevel << " (" << (current_.empty() ? "?" : current_)
            << ") not completed on the " << window.width << "x" << window.height
            << " window at game time " << fixed(driver_.time(), 2) << " s: " << what;
    throw AutoplayError(message.str(), whichLevel, current_, driver_.time());
}

// The observer is optional, and a null screen is passed over, so callers can hand in
// driver_.screen() without a check.
void Autoplay::moment(const char* name, Layer* screen) const {
    if (observer && screen != nullptr) {
        observer(name, screen);
    }
}

void Autoplay::note(const std::string& line) const {
    if (log) {
        log(line);
    }
}

// Tests the condition before the first frame, so one that already holds costs no game time. It
// gives up when the time is over or the game has ended. The margin of 1e-9 keeps a sum of frame
// times that falls a hair short of the end from costing another frame.
bool Autoplay::until(const std::function<bool()>& done, double seconds) {
    const double end = driver_.time() + seconds;
    while (!done()) {
        if (driver_.ended() || driver_.time() >= end - 1e-9) {
            return done();
        }
        driver_.frames(1);
    }
    return true;
}

// Turns a timeout into a failure, such as "the thumbnails kept moving (waited 3.0 s)". The figure
// is the allowance, so it is the same when the game ended earlier.
void Autoplay::waitFor(const std::function<bool()>& done, double seconds, const std::string& what) {
    if (!until(done, seconds)) {
        fail(what + " (waited " + fixed(seconds) + " s)");
    }
}

// Both conditions are needed: a screen other than LoadingScreen counts as reached only when no
// transition is in progress. The pointer is fetched after the wait, so it is the new screen.
Layer* Autoplay::arrive(double seconds) {
    waitFor(
        [this] { return driver_.screenName() != "LoadingScreen" && !director().isInTransition(); },
        seconds, "the loading screen never gave way");
    return driver_.screen();
}

// Touches need the screen's own listener and the global dispatcher enabled. The listener is
// fetched anew at each test because it may not exist yet. A null screen fails the cast and ends in
// the first failure.
void Autoplay::awaitTouch(Layer* screen) {
    auto* layer = dynamic_cast<ScreenLayer*>(screen);
    if (layer == nullptr) {
        fail("the screen is not one the player can touch");
    }
    waitFor(
        [layer] {
            return layer->getTouchListener() != nullptr && layer->getTouchListener()->isEnabled() &&
                   eventDispatcher().isEnabled();
        },
        10, "the screen never took touches");
}

// Gives the part of a node inside the design area, in world coordinates, or an empty rectangle
// when nothing shows. A hidden ancestor hides the node, but opacity is looked at on the node
// alone. The node must not be null, as its opacity is read without a check.
Rect Autoplay::shownPart(const Node* node) {
    for (const Node* n = node; n != nullptr; n = n->getParent()) {
        if (!n->isVisible()) {
            return {};
        }
    }
    if (node->getOpacity() == 0) {
        return {};
    }
    const Rect box = GameDriver::worldBox(node);
    const Size design = director().getView().getDesignResolution();
    // Cutting the box to the design area keeps the aim within reach: a box from x -100 to 60 has
    // its middle at -20, off the screen, while the part from 0 to 60 puts the finger at 30.
    const float x0 = std::max(box.getMinX(), 0.0f);
    const float y0 = std::max(box.getMinY(), 0.0f);
    const float x1 = std::min(box.getMaxX(), design.width);
    const float y1 = std::min(box.getMaxY(), design.height);
    if (box.isEmpty() || x1 <= x0 || y1 <= y0) {
        return {};
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// The null test has to come first, because shownPart dereferences its node.
bool Autoplay::shown(const Node* node) {
    return node != nullptr && !shownPart(node).isEmpty();
}

// Aims at the middle of the visible part, not of the whole node. A node lying on top of that place
// is not noticed here.
Vec2 Autoplay::pointOn(const Node* node, const std::string& what) const {
    if (node == nullptr) {
        fail(what + " is not in the scene");
    }
    const Rect part = shownPart(node);
    if (part.isEmpty()) {
        fail(what + " is not on the screen");
    }
    return {part.getMidX(), part.getMidY()};
}

void Autoplay::tap(const Node* node, const std::string& what) {
    driver_.tap(pointOn(node, what));
}

// Splits the way into equal moves no longer than step: 100 units with a step of 8 make 13 moves of
// about 7.7. No distance at all still makes one move. Each point is worked out from the start, so
// rounding does not add up and the last lands on the goal. The finger has to be down already, and
// step must be above zero.
void Autoplay::slide(Vec2 from, Vec2 to, float step, int id) {
    const int n = std::max(1, static_cast<int>(std::ceil(to.distance(from) / step)));
    for (int i = 1; i <= n; ++i) {
        driver_.move(from + (to - from) * (static_cast<float>(i) / static_cast<float>(n)), id);
    }
}

// Links two rounds: it starts on the level screen and stops as soon as the loading screen is up,
// which is where run begins with its own arrive.
void Autoplay::leaveToTitle() {
    current_ = driver_.screenName();
    auto* levels = dynamic_cast<LevelScreen*>(driver_.screen());
    if (levels == nullptr) {
        fail("the title is left for from the level screen, not from " + current_);
    }
    awaitTouch(levels);
    tap(levels->getHomeButton(), "Home");
    waitFor([this] { return driver_.screenName() == "LoadingScreen"; }, 3,
            "Home did not open the loading screen");
}

// Plays one round, starting while the title screen is loading or already open. The road is cleared
// first, so afterwards it holds the steps of the latest round only.
void Autoplay::run() {
    road_.clear();
    current_ = "LoadingScreen";
    Layer* screen = arrive();
    current_ = driver_.screenName();
    if (current_ != "MainScreen") {
        fail("the game did not open on the title screen but on " + current_);
    }
    playTitle(screen);
    screen = arrive();
    current_ = driver_.screenName();
    if (current_ != "LevelScreen") {
        fail("Play did not open the level screen but " + current_);
    }
    playLevelScreen(screen);
    screen = arrive();

    // The activities, each through its own Next, until the level screen comes back: at most
    // every row of the level table, each with one handover.
    const int most = 2 * static_cast<int>(levels::table().size());
    // The bound turns a road that never returns to the level screen into the failure after the
    // loop; a table of 10 rows allows 20 passes.
    for (int played = 0; played < most; ++played) {
        current_ = driver_.screenName();
        // The only way out that counts as success.
        if (current_ == "LevelScreen") {
            awaitTouch(screen);
            moment("ready", screen);
            note("autoplay: back on the level screen at " + fixed(driver_.time()) + " s");
            return;
        }
        auto* frame = dynamic_cast<ActivityFrame*>(screen);
        if (frame == nullptr) {
            fail("the road led to " + current_ + ", not an activity");
        }
        RoadStep step;
        step.scene = current_;
        // Copied before playing, because whichLevel belongs to the game and may change with the
        // handover; the table check and the notes below need the level that was played.
        step.level = whichLevel;
        step.arrived = driver_.time();
        step.choicesIn = currentChoices();
        moment("ready", screen);
        const bool viaNext = playActivity(screen);
        step.completed = driver_.time();
        step.choicesOut = currentChoices();
        step.viaNext = viaNext;
        // Here frame belongs to a screen that has been left, so neither it nor its Next button may
        // be used. The fields about the next level and the ads keep their initial values.
        if (!viaNext) {
            // The scene handed over by itself (the paste fades into the ceremony).
            screen = arrive();
            step.nextScene = driver_.screenName();
            road_.push_back(step);
            note("autoplay: level " + std::to_string(step.level) + " " + step.scene +
                 " complete at " + fixed(step.completed) + " s, on to " + step.nextScene);
            continue;
        }
        moment("complete", screen);
        // Taken before the tap, so that an ad shown at any point up to the next arrival is counted
        // by the comparison after arrive.
        const int adsBefore = fullScreenAds(driver_.host());
        tap(frame->getNextButton(), "Next");
        waitFor([this] { return driver_.screenName() == "LoadingScreen"; }, 2,
                "Next did not open the loading screen");
        // Has to be read while the loading screen is up; arrive waits until it is gone.
        const auto* loading = driver_.screenAs<LoadingScreen>();
        step.nextLevel = loading->getLevel();
        step.adFlag = loading->getAdFlag();
        // The level announced by the loading screen has to be the one the level table puts after
        // the level just played.
        if (step.nextLevel != levels::nextOf(step.level)) {
            fail("Next opened level " + std::to_string(step.nextLevel) +
                 ", not the level table's " + std::to_string(levels::nextOf(step.level)));
        }
        screen = arrive();
        step.interstitial = fullScreenAds(driver_.host()) > adsBefore;
        step.nextScene = driver_.screenName();
        // Stored only after the handover has succeeded, so an activity that fails leaves no step
        // on the road.
        road_.push_back(step);
        note("autoplay: level " + std::to_string(step.level) + " " + step.scene + " complete at " +
             fixed(step.completed) + " s, Next to level " + std::to_string(step.nextLevel) +
             (step.interstitial ? " after an interstitial" : ""));
    }
    fail("the road did not come back to the level screen");
}

void Autoplay::playTitle(Layer* screen) {
    moment("ready", screen);
    awaitTouch(screen);
    // A picture that is not found needs no check here, since tap reports a null node as missing.
    const Node* play = driver_.nodeByPicture("MS_Play.png");
    tap(play, "Play");
    waitFor([this] { return driver_.screenName() == "LoadingScreen"; }, 5,
            "Play did not open the loading screen");
    // Its label and dots, before the interstitial covers them.
    driver_.wait(0.5);
    moment("ready", driver_.screen());
}

void Autoplay::playLevelScreen(Layer* screen) {
    moment("ready", screen);
    awaitTouch(screen);
    // The level is the one the game currently has selected: with whichLevel 3 the bot looks for
    // LS_Level_3.png.
    const std::string picture = "LS_Level_" + std::to_string(whichLevel) + ".png";
    const Node* thumbnail = driver_.nodeByPicture(picture);
    if (thumbnail == nullptr) {
        fail("no thumbnail " + picture);
    }
    // The tap reads the thumbnail's place once, so a thumbnail still on the move could be missed.
    // The null check above has to come first, as this wait dereferences the pointer.
    waitFor([thumbnail] { return thumbnail->getNumberOfRunningActions() == 0; }, 3,
            "the thumbnails kept moving");
    tap(thumbnail, "the thumbnail of level " + std::to_string(whichLevel));
    waitFor([this] { return driver_.screenName() == "LoadingScreen"; }, 3,
            "the thumbnail did not open the loading screen");
}

// Plays the screen with the first strategy whose type matches and answers whether it is to be left
// through Next. A false answer means the scene has already moved on by itself.
bool Autoplay::playActivity(Layer* screen) {
    auto* frame = dynamic_cast<ActivityFrame*>(screen);
    awaitTouch(screen);
    if (dynamic_cast<HaldiMaking*>(screen) != nullptr) {
        playPaste(screen);
        // Returns before the wait for the cue, because the paste scene has been replaced by now
        // and its frame must not be asked for a Next button.
        return false;
    }
    if (dynamic_cast<EngegnmentView*>(screen) != nullptr) {
        playRings(screen);
    } else if (dynamic_cast<CallView*>(screen) != nullptr) {
        playCalls(screen);
    } else if (dynamic_cast<TapCycleView*>(screen) != nullptr) {
        playTapCycle(screen);
    } else if (dynamic_cast<SpaScene*>(screen) != nullptr) {
        playSpa(screen);
    } else if (dynamic_cast<HaldiView*>(screen) != nullptr) {
        playHaldi(screen);
    } else if (dynamic_cast<MehndiStrip*>(screen) != nullptr) {
        playMehndi(screen);
    } else if (dynamic_cast<ItemPicker*>(screen) != nullptr) {
        playPicker(screen);
    } else if (dynamic_cast<WeddingView*>(screen) != nullptr) {
        playWedding(screen);
    } else {
        fail("no strategy for this screen");
    }
    // The one completion test shared by the strategies above: whatever they did has to make Next
    // pulse within 5 seconds.
    waitFor([frame] { return pulsing(frame); }, 5, "the completion cue did not come");
    // Let the cue's first pulse show before leaving.
    driver_.wait(0.3);
    return true;
}

// Level 1: a ring from each side panel.
void Autoplay::playRings(Layer* screen) {
    auto* view = static_cast<EngegnmentView*>(screen);
    for (int p = 0; p < 2; ++p) {
        const auto& thumbnails = view->getPanel(p).thumbnails;
        // One thumbnail at full size and at rest is enough to go on; the loop below then gathers
        // those that also show on the screen.
        const auto grown = [&thumbnails] {
            return std::any_of(thumbnails.begin(), thumbnails.end(), [](const Sprite* t) {
                return t->getScaleX() >= 1 && t->getNumberOfRunningActions() == 0;
            });
        };
        waitFor(grown, 3, "no ring thumbnail on panel " + std::to_string(p));
        std::vector<Sprite*> ready;
        for (Sprite* t : thumbnails) {
            if (t->getScaleX() >= 1 && shown(t)) {
                ready.push_back(t);
            }
        }
        if (ready.empty()) {
            fail("no ring thumbnail shows on panel " + std::to_string(p));
        }
        // The modulo keeps the pick within the list, which is why the empty case is ruled out
        // first. With seed 1 and three rings ready on each panel, panel 0 gives index 1 and panel
        // 1 gives index 2.
        tap(ready[(seed_ + static_cast<std::uint64_t>(p)) % ready.size()], "a ring thumbnail");
        driver_.wait(0.5);
        if (p == 0) {
            moment("playing", screen);
        }
    }
}

// Level 2: the conversation plays by itself; Next grows on its own.
void Autoplay::playCalls(Layer* screen) {
    auto* view = static_cast<ActivityFrame*>(screen);
    driver_.wait(4);
    moment("playing", screen);
    // Has its own limit of 60 seconds, because the shared wait in playActivity allows only 5 and
    // the conversation has to finish first.
    waitFor([view] { return pulsing(view); }, 60, "Next never grew");
}

// The tap-to-cycle scenes: each tool tapped (once more by the seed) until every category shows.
void Autoplay::playTapCycle(Layer* screen) {
    auto* view = static_cast<TapCycleView*>(screen);
    const double end = driver_.time() + kSceneBudget;
    while (!view->isComplete()) {
        bool tapped = false;
        for (int c = 0; c < view->categoryCount() && !view->isComplete(); ++c) {
            Sprite* tool = view->getTool(c);
            // A tool that is done, not fully opaque or off the screen is skipped for this pass and
            // looked at again in the next one.
            if (view->isApplied(c) || tool->getOpacity() != 255 || !shown(tool)) {
                continue;
            }
            // One tap or two, alternating by category: with seed 1 the first tool gets two taps
            // and the second gets one.
            const int taps = 1 + static_cast<int>((seed_ + static_cast<std::uint64_t>(c)) % 2);
            for (int i = 0; i < taps; ++i) {
                tap(tool, "tool " + std::to_string(c + 1));
                driver_.wait(0.3);
            }
            if (!tapped && c == 0) {
                moment("playing", screen);
            }
            tapped = true;
        }
        // Without a tap no frame would run in this pass; game time would stand still and the limit
        // below would never be reached.
        if (!tapped) {
            driver_.wait(0.2);
        }
        if (driver_.time() > end) {
            fail("the designs never completed the scene");
        }
    }
}

// The spas: each step's tools worked over the face as their kind asks, step after step.
void Autoplay::playSpa(Layer* screen) {
    auto* view = static_cast<SpaScene*>(screen);
    using Kind = SpaScene::ToolKind;
    // Targets and finger are kept in the layer's coordinates, while the driver takes touches in
    // world coordinates.
    const auto world = [view](Vec2 p) { return view->convertToWorldSpace(p); };
    Vec2 finger;  // in the layer
    // Where the finger goes so that tool t works on `target`: each kind works at its own place
    // beside the finger, as it is drawn.
    const auto fingerFor = [view](int t, Vec2 target) {
        const Size s = view->getHeldToolSprite(t)->getContentSize();
        const float lift = phonePosChange / 3;
        switch (SpaScene::toolKind(t)) {
            case Kind::Brush:
                // Takes the brush's offset from the finger away from the target. For a sprite of
                // 100 by 200 and a lift of 10 the offset is (-75, 185), so working at (400, 300)
                // needs the finger at (475, 115).
                return target - Vec2{25 - s.width, s.height - 25 + lift};
            case Kind::Shower:
                return target - Vec2{-s.width / 2 - 100, s.height / 2 + lift - 25};
            case Kind::Drying:
                return target - Vec2{0, lift + 5};
            case Kind::Hold:
            case Kind::Cucumber:
                // These two kinds hang straight above the finger, so the return after the switch
                // takes off the lift alone.
                break;
        }
        return target - Vec2{0, lift};
    };
    const auto released = [view] { return view->getHeldTool() == SpaScene::kNoTool; };
    const auto take = [&](int t) {
        Sprite* icon = view->getIcon(t);
        // A press counts only once the icon has reached the opacity of an available tool, so the
        // wait comes before the finger goes down.
        waitFor([icon] { return icon->getOpacity() == SpaScene::kAvailable; }, 5,
                "spa tool " + std::to_string(t) + " never became available");
        finger = view->convertToNodeSpace(pointOn(icon, "spa tool " + std::to_string(t)));
        driver_.down(world(finger));
    };
    // Slides the finger in the layer, stopping once `stop` holds.
    const auto slideTo = [&](Vec2 to, const std::function<bool()>& stop) {
        // Moves in steps of at most 4 units, so the tool does not jump over places it has to
        // touch.
        const int n = std::max(1, static_cast<int>(std::ceil(to.distance(finger) / 4)));
        const Vec2 from = finger;
        for (int i = 1; i <= n; ++i) {
            // Tested before each move, so the slide ends as soon as the previous move has done the
            // job. An empty function means going all the way, and the result is then false.
            if (stop && stop()) {
                return true;
            }
            finger = from + (to - from) * (static_cast<float>(i) / static_cast<float>(n));
            driver_.move(world(finger));
        }
        return stop && stop();
    };
    const auto release = [&] {
        // The finger is lifted even if the scene has already let go of the tool, since to the
        // driver it is still down.
        driver_.up(world(finger));
        driver_.wait(1.1);
    };
    const auto work = [&](int t) {
        take(t);
        bool finished = false;
        // Goes over the home of every drop up to three times. The scene dropping the held tool is
        // the sign that the work is finished, so that is the condition the slides stop on.
        for (int pass = 0; pass < 3 && !finished; ++pass) {
            for (int i = 0; i < SpaScene::kDrops && !finished; ++i) {
                finished = slideTo(fingerFor(t, view->dropHome(i)), released);
            }
        }
        release();
        if (!finished) {
            fail("spa tool " + std::to_string(t) + " was worked over the face and never finished");
        }
    };
    const auto hold = [&](int t) {
        take(t);
        slideTo(fingerFor(t, view->faceCentre()), {});
        // The extra 0.2 seconds carry the wait safely past the required hold time.
        driver_.wait(SpaScene::kHoldTime + 0.2);
        release();
    };

    for (int s = 0; s < SpaScene::kSteps; ++s) {
        waitFor([view, s] { return view->getCurrentStep() == s; }, 3,
                "the spa did not show step " + std::to_string(s + 1));
        // The step's tools are the icons on its panel.
        std::vector<int> tools;
        for (int t = 0; t < SpaScene::kTools; ++t) {
            // An icon at scale 0 belongs to another step, so the scale tells which tools to use
            // now.
            if (view->getIcon(t)->getScaleX() > 0) {
                tools.push_back(t);
            }
        }
        if (tools.empty()) {
            fail("step " + std::to_string(s + 1) + " of the spa shows no tools");
        }
        int slices = 0;
        bool rinse = false;
        for (int t : tools) {
            switch (SpaScene::toolKind(t)) {
                case Kind::Cucumber: {
                    take(t);
                    const auto& patches = view->getEyePatches();
                    // Slices are laid in the order of the eye patches, the first on patch 0 and
                    // the second on patch 1; at() throws if there are more slices than patches.
                    slideTo(
                        fingerFor(t, patches.at(static_cast<std::size_t>(slices))->getPosition()),
                        {});
                    release();
                    ++slices;
                    rinse = true;
                    break;
                }
                case Kind::Shower:
                    // Once slices have been laid in this step, the shower needs just one slide to
                    // the middle of the face, stopping when the tool is let go. Otherwise it is
                    // worked over the drops like a brush. The choice depends on the slices coming
                    // before the shower in tool order.
                    if (rinse) {
                        take(t);
                        slideTo(view->faceCentre(), released);
                        release();
                    } else {
                        work(t);
                    }
                    break;
                case Kind::Hold:
                    hold(t);
                    break;
                case Kind::Brush:
                case Kind::Drying:
                    work(t);
                    break;
            }
        }
        if (s == 0) {
            moment("playing", screen);
        }
        // The last step has no arrow to follow; from there playActivity waits for the completion
        // cue.
        if (s + 1 < SpaScene::kSteps) {
            tap(view->getNextArrow(), "the spa's next-step arrow");
            driver_.wait(1.1);
        }
    }
}

// Levels 6 and 7, the paste: powder and water carried over the bowl, then the mixer stirred
// in it until the scene fades into the ceremony.
void Autoplay::playPaste(Layer* screen) {
    auto* view = static_cast<HaldiMaking*>(screen);
    // The bowl's place is turned into world coordinates once, because the driver and worldCentre
    // both work in them.
    const Vec2 bowl = view->convertToWorldSpace(view->getBowlBack()->getPosition());
    for (int k = 0; k < 2; ++k) {
        Sprite* tool = view->getPanelTool(k);
        waitFor([tool] { return tool->getOpacity() == HaldiMaking::kToolReady; }, 8,
                "paste tool " + std::to_string(k + 1) + " never became ready");
        const Vec2 start = pointOn(tool, "paste tool " + std::to_string(k + 1));
        driver_.down(start);
        // One short move shows where the carried tool hangs from the finger.
        const Vec2 lifted = start + Vec2{0, 20};
        driver_.move(lifted);
        Sprite* hand = view->getHandTool(k);
        // The offset is measured, not assumed. With the finger at (100, 120) and the tool's centre
        // at (130, 180) it is (30, 60), so a bowl at (500, 300) needs the finger at (470, 240).
        const Vec2 hangs = GameDriver::worldCentre(hand) - lifted;
        slide(lifted, bowl - hangs, 8);
        // The carried tool turning fully transparent is the sign that it poured, and it is
        // expected as soon as the slide ends.
        if (hand->getOpacity() != 0) {
            fail("paste tool " + std::to_string(k + 1) + " did not pour over the bowl");
        }
        driver_.up(bowl - hangs);
        // The next panel tool becoming ready marks the end of the pour. After the second tool this
        // is the mixer, so it needs no wait of its own below.
        Sprite* following = view->getPanelTool(k + 1);
        waitFor([following] { return following->getOpacity() == HaldiMaking::kToolReady; }, 8,
                "the pour never ended");
    }
    Sprite* mixer = view->getPanelTool(2);
    const Vec2 start = pointOn(mixer, "the mixer");
    driver_.down(start);
    Sprite* paste = view->getPaste();
    const Vec2 pasteAt = view->convertToWorldSpace(paste->getPosition());
    Vec2 finger = start;
    // Looks around the paste for the place where the blade stirs it.
    bool stirring = false;
    // Searches in rings 20 units apart, out to a radius of 320. A ring gets a tenth of its radius
    // in points, 2 at radius 20 and 10 at radius 100, which keeps neighbours about 63 units apart
    // along the ring. An action running on the paste shows that the blade has caught it, and the
    // finger then stays there.
    for (float r = 0; r <= 320 && !stirring; r += 20) {
        const int around = r == 0 ? 1 : static_cast<int>(r / 10);
        for (int i = 0; i < around && !stirring; ++i) {
            const float a = 2 * 3.14159265f * static_cast<float>(i) / static_cast<float>(around);
            const Vec2 to = pasteAt + Vec2{r * std::cos(a), r * std::sin(a)};
            slide(finger, to, 12);
            finger = to;
            stirring = paste->getNumberOfRunningActions() != 0;
        }
    }
    if (!stirring) {
        fail("the mixer stirred the paste nowhere near it");
    }
    driver_.wait(0.8);
    moment("playing", screen);
    // The finger stays down during this wait, so the stirring goes on until the scene changes.
    waitFor([this] { return driver_.screenName() != "HaldiMaking"; }, 10,
            "the stirred paste did not open the ceremony");
    // Uses just the stored point, because the view and its sprites belong to the scene that has
    // been left.
    driver_.up(finger);
}

// The ceremony: the tool taken from the panel and passed over every checkpoint.
void Autoplay::playHaldi(Layer* screen) {
    auto* view = static_cast<HaldiView*>(screen);
    const Vec2 start = pointOn(view->getHandTool(), "the haldi tool");
    driver_.down(start);
    Vec2 finger = start;
    const auto& checkpoints = view->getCheckpoints();
    for (std::size_t i = 0; i < checkpoints.size(); ++i) {
        // The brush works beside the finger, so its offset is taken off in layer coordinates
        // before the point is converted for the driver.
        const Vec2 to =
            view->convertToWorldSpace(checkpoints[i]->getPosition() - view->brushOffset());
        slide(finger, to, 10);
        finger = to;
        if (i == checkpoints.size() / 2) {
            moment("playing", screen);
        }
    }
    driver_.up(finger);
    // The scene's own count decides, so a slide that went past a checkpoint without touching it is
    // found here and not as a missing Next.
    if (view->passedCheckpoints() != HaldiView::kCheckpoints) {
        fail(std::to_string(view->passedCheckpoints()) + " of " +
             std::to_string(HaldiView::kCheckpoints) + " checkpoints passed");
    }
}

// The mehndi scenes: one pattern from the strip's page.
void Autoplay::playMehndi(Layer* screen) {
    auto* view = static_cast<MehndiStrip*>(screen);
    std::vector<Sprite*> ready;
    // Fills the list anew at each test, so when the wait ends it holds the thumbnails that are
    // ready in that very frame. Thumbnails still growing or moving, or with a green value below
    // 255, are left out.
    const auto collect = [&] {
        ready.clear();
        for (Sprite* t : view->getThumbnails()) {
            if (t->getScaleX() >= 1 && t->getNumberOfRunningActions() == 0 &&
                t->getColor().g == 255 && shown(t)) {
                ready.push_back(t);
            }
        }
        return !ready.empty();
    };
    waitFor(collect, 3, "no pattern thumbnail shows");
    // The list cannot be empty here, because collect had to succeed first. Seed 5 with four
    // patterns ready picks index 1.
    tap(ready[seed_ % ready.size()], "a pattern thumbnail");
    // The fresh, dark pattern before it dries.
    driver_.wait(0.3);
    moment("playing", screen);
}

// The item pickers: every category's tool, paged to with the bottom arrows, and one of its
// items from the side panel.
void Autoplay::playPicker(Layer* screen) {
    auto* view = static_cast<ItemPicker*>(screen);
    // Taps read a node's place once, so panel, arrows, tools and the current category's items all
    // have to be still, and the listener enabled, before the next one. The listener itself is
    // known to exist since awaitTouch.
    const auto settled = [view] {
        if (!view->getTouchListener()->isEnabled() ||
            view->getSideContainer()->getNumberOfRunningActions() != 0) {
            return false;
        }
        for (const Node* n : {static_cast<const Node*>(view->getBottomNext()),
                              static_cast<const Node*>(view->getBottomPrevious()),
                              static_cast<const Node*>(view->getSideNext()),
                              static_cast<const Node*>(view->getSidePrevious())}) {
            if (n->getNumberOfRunningActions() != 0) {
                return false;
            }
        }
        for (const Sprite* icon : view->getToolIcons()) {
            if (icon->getNumberOfRunningActions() != 0) {
                return false;
            }
        }
        for (const Sprite* icon : view->getItemIcons(view->getCurrentCategory())) {
            if (icon->getNumberOfRunningActions() != 0) {
                return false;
            }
        }
        return true;
    };
    const auto settle = [&] { waitFor(settled, 5, "the picker did not come to rest"); };
    const auto& tools = view->getToolIcons();
    const int categories = static_cast<int>(tools.size());
    settle();
    for (int c = 0; c < categories; ++c) {
        Sprite* tool = tools[static_cast<std::size_t>(c)];
        // A tool at scale 0 is on another page. The limit of 12 turns stops a panel that never
        // shows it, and the tap below then reports the tool as not on the screen.
        for (int turns = 0; turns < 12 && tool->getScaleX() == 0; ++turns) {
            int first = categories;
            for (int i = 0; i < categories; ++i) {
                if (tools[static_cast<std::size_t>(i)]->getScaleX() > 0) {
                    first = std::min(first, i);
                }
            }
            // The lowest tool in view tells the direction: with tools 0 to 3 showing, index 5 is
            // reached forwards; with 4 to 7 showing, index 1 is reached backwards.
            tap(first < c ? view->getBottomNext() : view->getBottomPrevious(),
                "the tool panel's arrow");
            settle();
        }
        tap(tool, "tool " + std::to_string(c + 1));
        settle();
        // Checked before an item is picked, as the items of another category would otherwise be
        // tapped without notice.
        if (view->getCurrentCategory() != c) {
            fail("tool " + std::to_string(c + 1) + " did not open its items");
        }
        std::vector<Sprite*> items;
        for (Sprite* item : view->getItemIcons(c)) {
            if (item->getScaleX() > 0 && shown(item)) {
                items.push_back(item);
            }
        }
        if (items.empty()) {
            fail("no item of category " + std::to_string(c + 1) + " shows");
        }
        // Adding the category spreads the picks: with seed 1 and five items, category index 2
        // takes item index 3.
        tap(items[(seed_ + static_cast<std::uint64_t>(c)) % items.size()],
            "an item of category " + std::to_string(c + 1));
        settle();
        if (!view->isApplied(c)) {
            fail("the item of category " + std::to_string(c + 1) + " was not applied");
        }
        if (c == categories / 2) {
            moment("playing", screen);
        }
    }
}

// The wedding: the six items in turn, dragged to their marks, tapped for their moments, and
// the close-up rubbed free.
void Autoplay::playWedding(Layer* screen) {
    auto* view = static_cast<WeddingView*>(screen);
    // An item can be taken once it rests and shows on the screen.
    const auto still = [view](int k) {
        const Sprite* tool = view->getTool(k);
        return tool->getNumberOfRunningActions() == 0 && shown(tool);
    };
    // Carries item k to `mark`: the first move shows where the item hangs from the finger.
    const auto carry = [&](int k, const Sprite* mark) {
        const Vec2 start = pointOn(view->getTool(k), "item " + std::to_string(k));
        driver_.down(start);
        const Vec2 lifted = start + Vec2{0, 20};
        driver_.move(lifted);
        // When nothing visible is carried the offset counts as zero, and the finger itself is
        // brought to the mark.
        const Sprite* carried = view->getCarried();
        const Vec2 hangs = carried != nullptr && shown(carried)
                               ? GameDriver::worldCentre(carried) - lifted
                               : Vec2{};
        const Vec2 to = GameDriver::worldCentre(mark) - hangs;
        slide(lifted, to, 12);
        driver_.up(to);
        driver_.wait(0.2);
    };
    for (int k = 1; k <= WeddingView::kItems; ++k) {
        waitFor([&] { return still(k); }, 12, "item " + std::to_string(k) + " never came in");
        switch (k) {
            case 1:
                carry(1, view->getMarkA());
                // The same item is needed twice, so it has to be back at rest before it can be
                // picked up for the second mark.
                waitFor([&] { return still(1); }, 3,
                        "item 1 did not come back for its second mark");
                carry(1, view->getMarkB());
                break;
            case 2:
            case 5:
                carry(k, view->getMark(k));
                break;
            case 3:
            case 6:
                tap(view->getTool(k), "item " + std::to_string(k));
                break;
            // With six items only number 4 gets here, which is why the text of the tap names it
            // outright.
            default: {
                tap(view->getTool(k), "item 4");
                // The checkpoints' places are read as world coordinates below, so the close-up has
                // to be fully open and at rest.
                waitFor(
                    [view] {
                        return view->isPopupOpen() &&
                               view->getPopup()->getNumberOfRunningActions() == 0;
                    },
                    3, "the close-up did not open");
                const auto& checkpoints = view->getCheckpoints();
                Vec2 finger = GameDriver::worldCentre(checkpoints.front());
                driver_.down(finger);
                // The first slide covers no distance but still sends one move, so the checkpoint
                // under the finger gets a move as well as the press.
                for (std::size_t i = 0; i < checkpoints.size(); ++i) {
                    // The last one closes the close-up.
                    if (!view->isPopupOpen()) {
                        break;
                    }
                    const Vec2 to = GameDriver::worldCentre(checkpoints[i]);
                    slide(finger, to, 5);
                    finger = to;
                    if (i == checkpoints.size() / 2) {
                        moment("playing", screen);
                    }
                }
                driver_.up(finger);
                if (view->rubbedCheckpoints() != WeddingView::kCheckpoints) {
                    fail(std::to_string(view->rubbedCheckpoints()) +
                         " of the tika's checkpoints rubbed");
                }
                break;
            }
        }
        // After these two items a moment plays, and it has to end before the next item is waited
        // for.
        if (k == 3 || k == 6) {
            waitFor([view] { return !view->isMomentShowing(); }, 10, "the moment did not end");
        }
        // No item follows the last one; what comes then is the cue that playActivity waits for.
        if (k < WeddingView::kItems) {
            const int following = k + 1;
            waitFor(
                [&] { return still(following); }, 12,
                "item " + std::to_string(k) + " did not bring item " + std::to_string(following));
        }
    }
}

// Plays the given number of rounds and returns whether they all came through. Only an
// AutoplayError becomes a false result; other exceptions pass on to the caller.
bool playRoad(GameDriver& driver, std::uint64_t seed, std::ostream& log, int rounds) {
    Autoplay bot(driver, seed);
    // Each line is flushed at once, so the log is complete up to the last event even if the
    // program stops abruptly.
    bot.log = [&log](const std::string& line) { log << line << '\n' << std::flush; };
    const double start = driver.time();
    try {
        for (int round = 1; round <= rounds; ++round) {
            // A round ends on the level screen while run starts from the title, so each further
            // round has to go back there first.
            if (round > 1) {
                bot.leaveToTitle();
                log << "autoplay: round " << round << " of " << rounds << '\n' << std::flush;
            }
            bot.run();
        }
    } catch (const AutoplayError& e) {
        const char* picture = "autoplay-failure.png";
        const char* dump = "autoplay-failure.json";
        const bool saved = savePng(picture, driver.screenshot());
        std::ofstream out(dump, std::ios::binary | std::ios::trunc);
        out << driver.dump() << '\n';
        // Closed before the stream is tested below, because a write error may only show when the
        // buffer is flushed.
        out.close();
        log << "autoplay: " << e.what() << '\n';
        log << "autoplay: " << (saved && out ? "left " : "could not write ") << picture << " and "
            << dump << " in the current directory\n"
            << std::flush;
        return false;
    }
    const Size window = director().getView().getFrameSize();
    log << "autoplay: the road is complete on the " << window.width << "x" << window.height
        << " window: " << bot.road().size() << " screens in " << fixed(driver.time() - start)
        << " s of game time\n"
        << std::flush;
    return true;
}
