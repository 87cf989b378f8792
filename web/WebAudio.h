#pragma once

#include <string>

#include "engine/platform/Audio.h"

// The game's sounds through the browser's audio elements, decoded from the resource files
// (MP3). Browsers play nothing before the page's first touch, click or key; music asked for
// before that starts with it.
class WebAudio : public engine::AudioEngine {
  public:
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
    unsigned lastId_ = 0;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
};
