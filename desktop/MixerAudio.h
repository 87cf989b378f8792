#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/platform/Audio.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

// Plays the game's sounds through SDL2_mixer.
// Music loops on its own track; effects play on mixer channels, an id naming the channel it
// started on until that channel starts another sound. Effects' pitch is not supported and is
// ignored. Without an audio device it plays nothing.
class MixerAudio : public engine::AudioEngine {
  public:
    // Opens the audio device; with none (or no audio subsystem) the player stays silent.
    MixerAudio();
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    void playBackgroundMusic(const std::string& file, bool loop) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void stopBackgroundMusic() override;
    void setBackgroundMusicVolume(float volume) override;
    float backgroundMusicVolume() const override { return musicVolume_; }

    unsigned playEffect(const std::string& file, bool loop = false, float pitch = 1.0f,
                        float pan = 0.0f, float gain = 1.0f) override;
    void stopEffect(unsigned id) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;
    float effectsVolume() const override { return effectsVolume_; }

    void end() override;

  private:
    struct Channel {
        unsigned id = 0;
        float gain = 1.0f;
    };

    Mix_Chunk* chunkFor(const std::string& file);
    void applyChannelVolume(int channel);
    void close();

    bool open_ = false;
    unsigned lastId_ = 0;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
    Mix_Music* music_ = nullptr;
    std::map<std::string, Mix_Chunk*> chunks_;  // by full path; null when it cannot be decoded
    std::vector<Channel> channels_;
};
