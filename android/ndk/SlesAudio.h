/*
 * Declares an audio engine that owns one OpenSL ES engine, one output mix, at most one music
 * player and a map of effect players keyed by the ids playEffect() returns. A Player owns its
 * native object and file descriptor, so removing it from its holder is what stops the sound.
 * Volumes are kept within 0 to 1 and applied to players as they start and whenever a volume
 * changes.
 */
#pragma once

#include <SLES/OpenSLES.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "engine/platform/Audio.h"

// Music and effects through OpenSL ES, each sound decoded by the platform from its file. Pitch
// is not applied.
class SlesAudio : public engine::AudioEngine {
  public:
    SlesAudio();
    ~SlesAudio() override;
    SlesAudio(const SlesAudio&) = delete;
    SlesAudio& operator=(const SlesAudio&) = delete;

    void playBackgroundMusic(const std::string& file, bool loop) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void stopBackgroundMusic() override;
    void setBackgroundMusicVolume(float volume) override;
    float backgroundMusicVolume() const override { return musicVolume_; }

    unsigned playEffect(const std::string& file, bool loop, float pitch, float pan,
                        float gain) override;
    void stopEffect(unsigned id) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;
    float effectsVolume() const override { return effectsVolume_; }

    void end() override;

  private:
    struct Player {
        SLObjectItf object = nullptr;
        // Like `volume`, an interface of `object`, valid only while that object exists.
        SLPlayItf play = nullptr;
        SLVolumeItf volume = nullptr;
        int fd = -1;
        float gain = 1;
        // The callback holds this flag's address, so a Player must not move in memory; holding it
        // by unique_ptr ensures that.
        std::atomic<bool> finished{false};  // set on the audio system's thread
        ~Player();
    };

    std::unique_ptr<Player> open(const std::string& file, bool loop);
    void setGain(Player& player, float gain) const;
    void reap();
    void shutDown();

    SLObjectItf engineObject_ = nullptr;
    SLEngineItf engine_ = nullptr;
    SLObjectItf mix_ = nullptr;
    std::unique_ptr<Player> music_;
    // Ordered by id, which lets playEffect() take the first entry as the one to drop.
    std::map<unsigned, std::unique_ptr<Player>> effects_;
    unsigned lastId_ = 0;
    float musicVolume_ = 1;
    float effectsVolume_ = 1;
};
