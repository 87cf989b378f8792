/*
 * Boots the game inside the current process and plays it from code. The constructor wires store,
 * audio, host and view into the engine's global services and then launches the app, so its steps
 * depend on one another. Each input is shown to the observer first and then handed to the game,
 * and the driver's own stepping all runs through frames. The query methods read the live scene and
 * the audio log and return pointers the caller does not own. Construction and destruction both
 * reset the services, since that state outlives a single driver.
 */
#include "driver/GameDriver.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>

#include "app/BridgeClass.h"
#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "app/ScreenLayer.h"
#include "engine/core/Random.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/Files.h"
#include "engine/platform/Services.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/VelmoraApp.h"

#ifndef VELMORA_DEFAULT_ASSETS
#define VELMORA_DEFAULT_ASSETS "assets"
#endif

using namespace engine;

namespace {

// Written by recordEnd, a plain function with no driver at hand; the constructor clears it so that
// one run's end does not show in the next.
bool gameEnded = false;

// Takes the place of process exit while a driver lives: a game that quits only raises the flag
// that ended() reads, and the exit status is dropped.
void recordEnd(int) {
    gameEnded = true;
}

std::string freshTemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs the string's own buffer, and afterwards
    // pattern holds the name of the directory it created.
    if (mkdtemp(pattern.data()) == nullptr) {
        return (std::filesystem::temp_directory_path() / "velmora").string();
    }
    return pattern;
}

}  // namespace

std::function<void(const std::string&)> storeFailureLine(std::string program) {
    return [program = std::move(program), last = std::string()](const std::string& why) mutable {
        // Only a repeat of the latest reason is dropped: reasons A, A, B, A print A, B, A. The
        // lambda is mutable because it updates its own copy of last.
        if (why != last) {
            last = why;
            std::cerr << program << ": " << why << "; the game goes on with its settings in memory"
                      << std::endl;
        }
    };
}

std::string defaultAssetsDir() {
    return VELMORA_DEFAULT_ASSETS;
}

GameDriver::GameDriver(const DriverOptions& options) {
    resetServices();
    resetGlobals();
    gameEnded = false;
    // Installed before the launch below, so that an exit requested during startup is recorded as
    // well.
    setProcessTerminator(recordEnd);

    files().setResourceRoots({options.assets.empty() ? defaultAssetsDir() : options.assets});
    // Remembers whether the directory was made here; the destructor deletes only such a one and
    // leaves a caller's directory alone.
    ownsWritable_ = options.writable.empty();
    writable_ = ownsWritable_ ? freshTemporaryDirectory() : options.writable;
    files().setWritablePath(writable_);
    // The path is read back in the form files() keeps, because the settings file name is appended
    // to it without adding a separator.
    writable_ = files().writablePath();
    auto settings = std::make_unique<KeyValueStore>(writable_ + KeyValueStore::kFileName);
    // Ownership moves to the services on the next line; this pointer stays behind so that the
    // failure observer can be attached once the host exists.
    KeyValueStore* kept = settings.get();
    setStore(std::move(settings));

    // Reads the director at each call, so audio and host entries are stamped with game time rather
    // than wall time.
    auto clock = [] { return director().getTime(); };
    auto audio = std::make_unique<RecordingAudio>(
        clock, options.makeAudio ? options.makeAudio() : std::unique_ptr<AudioEngine>());
    audio_ = audio.get();
    setAudio(std::move(audio));
    auto host = std::make_unique<RecordingHost>(options.makeHost ? options.makeHost()
                                                                 : std::unique_ptr<Host>());
    host->setTimeSource(clock);
    // Without a makeHost there is no inner host to ask, so hostAnswers counts only when both are
    // given.
    host->setInnerAnswers(options.hostAnswers && options.makeHost);
    host_ = host.get();
    setHost(std::move(host));
    // Attached after host_ is set because the callback writes to the host's log. It captures this,
    // so the store must not report failures once the driver is gone.
    kept->setFailureObserver([this, report = options.onStoreFailure](const std::string& why) {
        host_->note(kStoreNotSaved, why);
        if (report) {
            report(why);
        }
    });
    // Needs host_, and comes before the launch so that the game's first question about the
    // connection already finds an answer. No observer can be set yet, so nothing records this
    // call.
    setOnline(options.online);

    engine::random().reseed(options.seed);
    director().getView().setFrameSize(options.window);
    director().getView().setDesignResolution(View::designSizeFor(options.window));

    app_ = std::make_unique<VelmoraApp>();
    app_->initGLContextAttrs();
    app_->applicationDidFinishLaunching();
}

// Tears down the director before the app object, and resets the services while the members their
// callbacks use still exist. The real exit is put back so that later quits end the process again.
GameDriver::~GameDriver() {
    director().reset();
    app_.reset();
    setProcessTerminator([](int status) { std::exit(status); });
    resetServices();
    if (ownsWritable_) {
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // the destructor.
        std::error_code ec;
        std::filesystem::remove_all(writable_, ec);
    }
}

double GameDriver::time() const {
    return director().getTime();
}

void GameDriver::wait(double seconds) {
    // Frame by frame, so that the frame hook sees every one.
    const long count = director().framesIn(seconds);
    for (long i = 0; i < count && !director().hasEnded(); ++i) {
        frames(1);
    }
}

// A count of zero or less does nothing. The check looks at the director alone, so the flag set by
// recordEnd does not stop the loop; the hook still runs for the frame in which the director ends.
void GameDriver::frames(int count) {
    for (int i = 0; i < count && !director().hasEnded(); ++i) {
        director().stepFrame(director().getAnimationInterval());
        if (frameHook_) {
            frameHook_();
        }
    }
}

void GameDriver::sendTouch(GameInput::Kind phase, Vec2 p, int id) {
    // The observer gets design units while the director gets view pixels, and it is told before
    // the game reacts, so a recorder sees the frame count and time at which the input arrived.
    observe({phase, p, id, false});
    const Vec2 pixel = director().getView().designToView(p);
    switch (phase) {
        case GameInput::Kind::Down:
            director().touchBegan(id, pixel);
            break;
        case GameInput::Kind::Move:
            director().touchMoved(id, pixel);
            break;
        case GameInput::Kind::Up:
            director().touchEnded(id, pixel);
            break;
        // Cancel lands here, as would a kind that is not a touch, so callers must pass only the
        // four touch phases.
        default:
            director().touchCancelled(id, pixel);
            break;
    }
}

void GameDriver::touch(GameInput::Kind phase, Vec2 p, int id) {
    sendTouch(phase, p, id);
    frames(1);
}

void GameDriver::down(Vec2 p, int id) {
    touch(GameInput::Kind::Down, p, id);
}
void GameDriver::move(Vec2 p, int id) {
    touch(GameInput::Kind::Move, p, id);
}
void GameDriver::up(Vec2 p, int id) {
    touch(GameInput::Kind::Up, p, id);
}
void GameDriver::cancel(Vec2 p, int id) {
    touch(GameInput::Kind::Cancel, p, id);
}

void GameDriver::tap(Vec2 p) {
    down(p);
    up(p);
}

void GameDriver::drag(Vec2 from, Vec2 to, int moves, double seconds) {
    drag(from, to, moves, seconds,
         [this](GameInput::Kind phase, Vec2 p, int id) { sendTouch(phase, p, id); });
}

void GameDriver::drag(Vec2 from, Vec2 to, int moves, double seconds, const TouchSender& send) {
    send(GameInput::Kind::Down, from, 0);
    // At least one move is sent, which keeps the divisions below valid and brings the touch to
    // `to` before it lifts.
    const int steps = moves > 0 ? moves : 1;
    const double total = seconds / director().getAnimationInterval();
    double done = 0;
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        // Frames pass between moves so that the moves spread over `seconds`.
        const double target = total * i / steps;
        // Rounds against the frames already spent, so errors do not add up: 10 frames over 3 moves
        // give targets 3.33, 6.67 and 10, hence steps of 3, 4 and 3, where rounding each share
        // alone would lose a frame. With more moves than frames some steps are 0 and several moves
        // share a frame.
        const int n = static_cast<int>(std::lround(target - done));
        frames(n);
        done += n;
        send(GameInput::Kind::Move, from + (to - from) * t, 0);
    }
    send(GameInput::Kind::Up, to, 0);
    frames(1);
}

Layer* GameDriver::openLevel(int level) {
    whichLevel = level;
    LoadingScreen::goTo(level, false);
    frames(1);  // the loading screen takes the stage at this frame's end
    // Waits at most 600 frames, ten seconds at 1/60 s each, and stops as soon as another screen is
    // on stage.
    for (int i = 0; i < 600 && screenName() == "LoadingScreen"; ++i) {
        frames(1);
    }
    return screenName() == "LoadingScreen" ? nullptr : screen();
}

// Press and release reach the game within the same frame and are observed as one input.
void GameDriver::sendKeyBack() {
    observe({GameInput::Kind::KeyBack, {}, 0, false});
    director().keyPressed(KeyCode::Back);
    director().keyReleased(KeyCode::Back);
}

void GameDriver::keyBack() {
    sendKeyBack();
    frames(1);
}

// Steps no frame, and neither do background and foreground; callers that want to see the effect
// over time must step frames themselves.
void GameDriver::hostBack() {
    observe({GameInput::Kind::HostBack, {}, 0, false});
    callBackOnKeyBack();
}

void GameDriver::background() {
    observe({GameInput::Kind::Background, {}, 0, false});
    app_->applicationDidEnterBackground();
}

void GameDriver::foreground() {
    observe({GameInput::Kind::Foreground, {}, 0, false});
    app_->applicationWillEnterForeground();
}

void GameDriver::setOnline(bool online) {
    observe({GameInput::Kind::Online, {}, 0, online});
    online_ = online;
    host_->setAnswer(ConnectivityClassName, "isConnectedToInternet", online);
}

bool GameDriver::ended() const {
    return gameEnded || director().hasEnded();
}

// Looks only at the scene's direct children and takes the first Layer; null means no running scene
// or no layer in it.
Layer* GameDriver::screen() const {
    Scene* scene = director().getRunningScene();
    if (scene == nullptr) {
        return nullptr;
    }
    for (const auto& child : scene->getChildren()) {
        if (auto* layer = dynamic_cast<Layer*>(child.get())) {
            return layer;
        }
    }
    return nullptr;
}

std::string GameDriver::screenName() const {
    Layer* layer = screen();
    return layer != nullptr ? layer->className() : "";
}

std::vector<Node*> GameDriver::nodesByPicture(const std::string& picture) const {
    std::vector<Node*> found;
    // Held in a named std::function so that it can call itself. Visibility is not checked, so
    // hidden sprites are found too.
    std::function<void(Node*)> walk = [&](Node* n) {
        if (auto* s = dynamic_cast<Sprite*>(n); s != nullptr && s->getPicture() == picture) {
            found.push_back(n);
        }
        for (const auto& c : n->getChildren()) {
            walk(c.get());
        }
    };
    if (Scene* scene = director().getRunningScene()) {
        walk(scene);
    }
    return found;
}

Node* GameDriver::nodeByPicture(const std::string& picture) const {
    auto all = nodesByPicture(picture);
    return all.empty() ? nullptr : all.front();
}

Rect GameDriver::worldBox(const Node* node) {
    const Node* parent = node->getParent();
    // The bounding box is in the parent's space, so the parent's transform carries it to world
    // space; a node without a parent is already there.
    const Affine toWorld = parent != nullptr ? parent->nodeToWorldTransform() : Affine::identity();
    return toWorld.applyRect(node->getBoundingBox());
}

Vec2 GameDriver::worldCentre(const Node* node) {
    const Rect r = worldBox(node);
    return {r.getMidX(), r.getMidY()};
}

const Node* GameDriver::drawnAt(Vec2 point, const Node* root, bool labels) {
    const Node* found = nullptr;
    std::function<void(const Node*)> visit = [&](const Node* node) {
        // A hidden node hides its whole subtree, whereas zero opacity further down rules out only
        // the node itself.
        if (!node->isVisible()) {
            return;
        }
        // In drawing order: children below, the node, the other children.
        const auto& children = node->getChildren();
        auto it = children.begin();
        // Relies on children being sorted by z order: with orders -1, 0 and 2, the first is
        // visited before the node and the other two after it.
        for (; it != children.end() && (*it)->getLocalZOrder() < 0; ++it) {
            visit(it->get());
        }
        const auto* sprite = dynamic_cast<const Sprite*>(node);
        const bool draws = (sprite != nullptr && !sprite->getPicture().empty()) ||
                           (labels && dynamic_cast<const Label*>(node) != nullptr);
        if (draws && node->getOpacity() > 0 && worldBox(node).containsPoint(point)) {
            // Later hits overwrite earlier ones, so what remains is the topmost.
            found = node;
        }
        for (; it != children.end(); ++it) {
            visit(it->get());
        }
    };
    if (root == nullptr) {
        root = director().getRunningScene();
    }
    if (root != nullptr) {
        visit(root);
    }
    return found;
}

// The pointers refer into the audio log itself. Passing the log's earlier size as fromCall selects
// only what was started since; a value past the end gives an empty result.
std::vector<const AudioCall*> GameDriver::effectsPlayed(const std::string& file,
                                                        std::size_t fromCall) const {
    std::vector<const AudioCall*> found;
    const auto& calls = audio_->calls();
    for (std::size_t i = fromCall; i < calls.size(); ++i) {
        if (calls[i].op == "playEffect" && calls[i].file == file) {
            found.push_back(&calls[i]);
        }
    }
    return found;
}

int GameDriver::particleSystems(const Node* parent, const std::string& description) {
    int n = 0;
    for (const auto& child : parent->getChildren()) {
        const auto* system = dynamic_cast<const ParticleSystem*>(child.get());
        n += system != nullptr && system->getDescription() == description ? 1 : 0;
    }
    return n;
}

RecordingHost& GameDriver::host() const {
    return *host_;
}
RecordingAudio& GameDriver::audio() const {
    return *audio_;
}
KeyValueStore& GameDriver::store() const {
    // Qualified because the plain name would find this method and recurse.
    return engine::store();
}

Image GameDriver::screenshot() const {
    const Size frame = director().getView().getFrameSize();
    // Fractional frame sizes are cut to whole pixels. Drawing goes through drawFrame, not
    // stepFrame, so taking a picture does not step the game.
    Image image(static_cast<int>(frame.width), static_cast<int>(frame.height));
    renderBackend().drawToImage(image, [](Renderer& r) { director().drawFrame(r); });
    return image;
}
