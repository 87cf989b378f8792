/*
 * Plays one music track and a set of overlapping effects, each through its own OpenSL ES player
 * reading from an open file descriptor. open() resolves the file and prepares a stopped player;
 * the play methods then set its level, start it and keep it in music_ or effects_. The
 * end-of-sound callback only raises the player's finished flag, and ended effects are destroyed
 * later by reap(). When the engine could not be built, or after end(), engine_ is null and open()
 * yields nothing, so the other methods find no players to act on.
 */
#include "android/ndk/SlesAudio.h"

#include <SLES/OpenSLES_Android.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "android/Platform.h"
#include "engine/platform/Files.h"

namespace {

// Players the platform gives at most are few; the oldest effect makes room.
constexpr std::size_t kMostEffects = 24;

// Converts a linear gain to hundredths of a decibel: 0.5 gives about -602, and 1 or more gives 0,
// so a sound is never amplified. Gains near zero take the early return because the logarithm has
// no finite value at 0.
SLmillibel millibels(float gain) {
    if (gain <= 0.0001f) {
        return SL_MILLIBEL_MIN;
    }
    return static_cast<SLmillibel>(std::clamp(2000.0f * std::log10(gain), -9600.0f, 0.0f));
}

// `context` is the address of the player's finished flag, given to RegisterCallback in open().
// OpenSL ES does not allow a player to be destroyed from its own callback, so this only sets the
// flag.
void onPlayEvent(SLPlayItf, void* context, SLuint32 event) {
    if ((event & SL_PLAYEVENT_HEADATEND) != 0) {
        static_cast<std::atomic<bool>*>(context)->store(true);
    }
}

}  // namespace

// The player goes before its descriptor, because it reads from that descriptor until it is
// destroyed. The null and -1 defaults let a player that open() gave up on halfway release just
// what it had acquired.
SlesAudio::Player::~Player() {
    if (object != nullptr) {
        (*object)->Destroy(object);
    }
    if (fd >= 0) {
        close(fd);
    }
}

SlesAudio::SlesAudio() {
    // Each step needs the one before it, so the chain stops at the first failure and shutDown()
    // destroys whatever was already made.
    if (slCreateEngine(&engineObject_, 0, nullptr, 0, nullptr, nullptr) != SL_RESULT_SUCCESS ||
        (*engineObject_)->Realize(engineObject_, SL_BOOLEAN_FALSE) != SL_RESULT_SUCCESS ||
        (*engineObject_)->GetInterface(engineObject_, SL_IID_ENGINE, &engine_) !=
            SL_RESULT_SUCCESS ||
        (*engine_)->CreateOutputMix(engine_, &mix_, 0, nullptr, nullptr) != SL_RESULT_SUCCESS ||
        (*mix_)->Realize(mix_, SL_BOOLEAN_FALSE) != SL_RESULT_SUCCESS) {
        platform::log("no OpenSL ES engine: the game plays silent");
        shutDown();
    }
}

SlesAudio::~SlesAudio() {
    shutDown();
}

// Tears down in reverse order of creation: players use the mix, and both come from the engine.
// Every pointer is cleared, so the destructor can run this again after end() without destroying
// anything twice.
void SlesAudio::shutDown() {
    music_.reset();
    effects_.clear();
    if (mix_ != nullptr) {
        (*mix_)->Destroy(mix_);
        mix_ = nullptr;
    }
    if (engineObject_ != nullptr) {
        (*engineObject_)->Destroy(engineObject_);
        engineObject_ = nullptr;
    }
    // An interface of the engine object, not an object of its own, so it is cleared and not
    // destroyed; null is what makes open() refuse.
    engine_ = nullptr;
}

// Returns a player that is ready but not started, or null. The Player owns the descriptor as soon
// as it is opened, so each later early return closes it.
std::unique_ptr<SlesAudio::Player> SlesAudio::open(const std::string& file, bool loop) {
    if (engine_ == nullptr) {
        return nullptr;
    }
    const std::string path = engine::files().fullPathFor(file);
    if (path.empty()) {
        return nullptr;
    }
    auto player = std::make_unique<Player>();
    player->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (player->fd < 0) {
        return nullptr;
    }
    // Seeking to the end gives the length in bytes; the locator below names its start, 0,
    // explicitly.
    const off_t length = lseek(player->fd, 0, SEEK_END);
    SLDataLocator_AndroidFD from = {SL_DATALOCATOR_ANDROIDFD, player->fd, 0, length};
    // No MIME type and an unspecified container leave it to the platform to recognise the format.
    SLDataFormat_MIME format = {SL_DATAFORMAT_MIME, nullptr, SL_CONTAINERTYPE_UNSPECIFIED};
    SLDataSource source = {&from, &format};
    SLDataLocator_OutputMix to = {SL_DATALOCATOR_OUTPUTMIX, mix_};
    SLDataSink sink = {&to, nullptr};
    const SLInterfaceID ids[] = {SL_IID_PLAY, SL_IID_SEEK, SL_IID_VOLUME};
    const SLboolean required[] = {SL_BOOLEAN_TRUE, SL_BOOLEAN_TRUE, SL_BOOLEAN_TRUE};
    SLSeekItf seek = nullptr;
    if ((*engine_)->CreateAudioPlayer(engine_, &player->object, &source, &sink, 3, ids, required) !=
        SL_RESULT_SUCCESS) {
        // Keeps ~Player from destroying an object that was not created.
        player->object = nullptr;
        platform::log("cannot play " + file);
        return nullptr;
    }
    // Interfaces can be fetched only from a realized object. On failure here the object exists,
    // and ~Player destroys it.
    if ((*player->object)->Realize(player->object, SL_BOOLEAN_FALSE) != SL_RESULT_SUCCESS ||
        (*player->object)->GetInterface(player->object, SL_IID_PLAY, &player->play) !=
            SL_RESULT_SUCCESS ||
        (*player->object)->GetInterface(player->object, SL_IID_SEEK, &seek) != SL_RESULT_SUCCESS ||
        (*player->object)->GetInterface(player->object, SL_IID_VOLUME, &player->volume) !=
            SL_RESULT_SUCCESS) {
        platform::log("cannot play " + file);
        return nullptr;
    }
    (*seek)->SetLoop(seek, loop ? SL_BOOLEAN_TRUE : SL_BOOLEAN_FALSE, 0, SL_TIME_UNKNOWN);
    (*player->play)->RegisterCallback(player->play, onPlayEvent, &player->finished);
    (*player->play)->SetCallbackEventsMask(player->play, SL_PLAYEVENT_HEADATEND);
    return player;
}

void SlesAudio::setGain(Player& player, float gain) const {
    (*player.volume)->SetVolumeLevel(player.volume, millibels(gain));
}

void SlesAudio::reap() {
    for (auto it = effects_.begin(); it != effects_.end();) {
        // erase() returns the iterator after the removed entry, so the loop advances exactly once
        // either way.
        it = it->second->finished.load() ? effects_.erase(it) : std::next(it);
    }
}

void SlesAudio::playBackgroundMusic(const std::string& file, bool loop) {
    // The new track is opened before the assignment destroys the old one. If it cannot be opened,
    // music_ becomes null and the old track stops all the same.
    music_ = open(file, loop);
    if (music_) {
        setGain(*music_, backgroundMusicVolume());
        (*music_->play)->SetPlayState(music_->play, SL_PLAYSTATE_PLAYING);
    }
}

void SlesAudio::pauseBackgroundMusic() {
    if (music_) {
        (*music_->play)->SetPlayState(music_->play, SL_PLAYSTATE_PAUSED);
    }
}

void SlesAudio::resumeBackgroundMusic() {
    // A track that already reached its end is not told to play again.
    if (music_ && !music_->finished.load()) {
        (*music_->play)->SetPlayState(music_->play, SL_PLAYSTATE_PLAYING);
    }
}

void SlesAudio::stopBackgroundMusic() {
    music_.reset();
}

void SlesAudio::setBackgroundMusicVolume(float volume) {
    musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
    if (music_) {
        setGain(*music_, backgroundMusicVolume());
    }
}

// Returns an id even when nothing could be played; stopEffect() on such an id finds no entry and
// does nothing. `pan` is held to -1..1 and scaled to thousandths, so 0.25 becomes 250.
unsigned SlesAudio::playEffect(const std::string& file, bool loop, float /*pitch*/, float pan,
                               float gain) {
    if (++lastId_ == 0) {
        lastId_ = 1;  // never 0
    }
    const unsigned id = lastId_;
    // Ended effects go first, so they do not count towards the limit below.
    reap();
    std::unique_ptr<Player> player = open(file, loop);
    if (!player) {
        return id;
    }
    // With 24 held, one is erased and the new effect makes 24 again. This comes after open(), so a
    // file that cannot be opened costs no running effect.
    while (effects_.size() >= kMostEffects) {
        effects_.erase(effects_.begin());  // ids rise: the oldest
    }
    // Stored without the effects volume so that setEffectsVolume() can work out the level afresh:
    // a gain of 0.5 at volume 0.5 plays at 0.25, and at 0.5 once the volume is 1.
    player->gain = gain;
    setGain(*player, gain * effectsVolume());
    (*player->volume)->EnableStereoPosition(player->volume, SL_BOOLEAN_TRUE);
    (*player->volume)
        ->SetStereoPosition(player->volume,
                            static_cast<SLpermille>(std::clamp(pan, -1.0f, 1.0f) * 1000.0f));
    (*player->play)->SetPlayState(player->play, SL_PLAYSTATE_PLAYING);
    effects_[id] = std::move(player);
    return id;
}

void SlesAudio::stopEffect(unsigned id) {
    effects_.erase(id);
}

void SlesAudio::pauseAllEffects() {
    for (auto& [id, player] : effects_) {
        (*player->play)->SetPlayState(player->play, SL_PLAYSTATE_PAUSED);
    }
}

void SlesAudio::resumeAllEffects() {
    // Drops ended effects first, so that the loop does not start them again.
    reap();
    for (auto& [id, player] : effects_) {
        (*player->play)->SetPlayState(player->play, SL_PLAYSTATE_PLAYING);
    }
}

void SlesAudio::stopAllEffects() {
    effects_.clear();
}

void SlesAudio::setEffectsVolume(float volume) {
    effectsVolume_ = std::clamp(volume, 0.0f, 1.0f);
    for (auto& [id, player] : effects_) {
        setGain(*player, player->gain * effectsVolume());
    }
}

void SlesAudio::end() {
    shutDown();
}
