#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Host.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/render/Image.h"
#include "engine/scene/Scene.h"

class VelmoraApp;

// One input the driver passed to the game, as a recorder sees it.
struct GameInput {
    enum class Kind { Down, Move, Up, Cancel, KeyBack, HostBack, Background, Foreground, Online };
    Kind kind = Kind::Down;
    engine::Vec2 at;  // a touch's point in design units
    int id = 0;       // a touch's id
    bool on = false;  // online
};

struct DriverOptions {
    engine::Size window{1024, 768};
    bool online = true;
    std::uint64_t seed = 1;
    std::string assets{};    // resource root with the pictures; "" for the generated placeholders
    std::string writable{};  // writable directory; "" for a fresh temporary one
    // A host and audio that show and play for real, for a front end; null for none. The driver
    // records every call over them, as over none.
    std::function<std::unique_ptr<engine::Host>()> makeHost{};
    std::function<std::unique_ptr<engine::AudioEngine>()> makeAudio{};
    // The host of makeHost answers the game's questions (an app's Java host), not the
    // recording (setOnline).
    bool hostAnswers = false;
    // Told of each store flush that failed, with its reason; the host's log has it either way.
    std::function<void(const std::string&)> onStoreFailure{};
};

// The entry a failed store flush leaves in the host's log (its method).
inline constexpr const char* kStoreNotSaved = "storeNotSaved";

// For DriverOptions::onStoreFailure in a front end: the first failure as one line on standard
// error, "<program>: <reason>; the game goes on with its settings in memory"; later ones
// only when their reason differs.
std::function<void(const std::string&)> storeFailureLine(std::string program);

// Boots the game as the app does, with the recording host and audio, and drives it: time,
// touches in design units, keys, the host's back key; reads what a player or a caller sees.
// One driver at a time (the engine is process-wide).
class GameDriver {
  public:
    explicit GameDriver(const DriverOptions& options = {});
    ~GameDriver();
    GameDriver(const GameDriver&) = delete;
    GameDriver& operator=(const GameDriver&) = delete;

    // Steps whole frames of 1/60 s for `seconds`.
    void wait(double seconds);
    void frames(int count);
    // Called after every frame the driver steps (a real-time front end paces and presents).
    void setFrameHook(std::function<void()> hook) { frameHook_ = std::move(hook); }

    // Touch `id` at a point of the view in design units (y up); one frame passes after each.
    void down(engine::Vec2 p, int id = 0);
    void move(engine::Vec2 p, int id = 0);
    void up(engine::Vec2 p, int id = 0);
    void cancel(engine::Vec2 p, int id = 0);
    // Down and up one frame apart.
    void tap(engine::Vec2 p);
    // Down at `from`, `moves` evenly spaced moves to `to` over `seconds`, up there.
    void drag(engine::Vec2 from, engine::Vec2 to, int moves, double seconds);
    // The same drag, each touch passed to the game by `send` (a front end's own input path)
    // in place of sendTouch.
    using TouchSender = std::function<void(GameInput::Kind, engine::Vec2, int)>;
    void drag(engine::Vec2 from, engine::Vec2 to, int moves, double seconds,
              const TouchSender& send);

    // Opens a level as the level screen does (whichLevel set, the loading screen without an
    // ad) and steps until that screen is on stage; returns it (null if it never came).
    engine::Layer* openLevel(int level);

    void keyBack();
    void hostBack();
    void background();
    void foreground();
    void setOnline(bool online);
    bool isOnline() const { return online_; }

    // A touch (Down, Move, Up or Cancel) or the back key passed to the game at once, without
    // stepping a frame: for a front end whose own loop steps the frames.
    void sendTouch(GameInput::Kind phase, engine::Vec2 p, int id);
    void sendKeyBack();
    // Told of every input the driver passes to the game, as it passes it.
    void setInputObserver(std::function<void(const GameInput&)> observer) {
        inputObserver_ = std::move(observer);
    }

    // The game ended itself (the host's back key).
    bool ended() const;

    // The running screen's layer, and its class name ("" when none).
    engine::Layer* screen() const;
    std::string screenName() const;
    template <class T>
    T* screenAs() const {
        return dynamic_cast<T*>(screen());
    }
    // Nodes of the running scene that show `picture`, in drawing order.
    std::vector<engine::Node*> nodesByPicture(const std::string& picture) const;
    engine::Node* nodeByPicture(const std::string& picture) const;
    // A node's bounding box in world space (design units of the view).
    static engine::Rect worldBox(const engine::Node* node);
    // The centre of a node's box in world space, for tapping it.
    static engine::Vec2 worldCentre(const engine::Node* node);

    // The last picture (and, with `labels`, label) drawn over a point of the view below `root`
    // (the running scene when null): visible, not fully transparent, its box holding the point.
    static const engine::Node* drawnAt(engine::Vec2 point, const engine::Node* root = nullptr,
                                       bool labels = true);
    // The effects started with `file`, from audio call `fromCall` on.
    std::vector<const engine::AudioCall*> effectsPlayed(const std::string& file,
                                                        std::size_t fromCall = 0) const;
    // Particle systems of `description` among the children of `parent`.
    static int particleSystems(const engine::Node* parent, const std::string& description);

    engine::RecordingHost& host() const;
    engine::RecordingAudio& audio() const;
    engine::KeyValueStore& store() const;
    const std::string& writablePath() const { return writable_; }

    // The current frame at the window's pixel size.
    engine::Image screenshot() const;
    // The state as one JSON object (the runner's dump).
    std::string dump() const;

    double time() const;

  private:
    void touch(GameInput::Kind phase, engine::Vec2 p, int id);
    void observe(const GameInput& input) const {
        if (inputObserver_) {
            inputObserver_(input);
        }
    }

    std::unique_ptr<VelmoraApp> app_;
    engine::RecordingHost* host_ = nullptr;
    engine::RecordingAudio* audio_ = nullptr;
    std::string writable_;
    bool ownsWritable_ = false;
    std::function<void()> frameHook_;
    std::function<void(const GameInput&)> inputObserver_;
    bool online_ = true;
};

// The generated placeholder pictures and the particle descriptions of this build.
std::string defaultAssetsDir();
