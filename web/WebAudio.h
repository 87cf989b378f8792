#pragma once

#include <string>

#include "engine/platform/Audio.h"

// The game's sounds through the browser's audio elements, decoded from the resource files
// (MP3). Browsers play nothing before the page's first touch, click or key; music asked for
// before that starts with it. Every call is also recorded as the recording audio does.
class WebAudio : public engine::RecordingAudio {
  public:
    void playBackgroundMusic(const std::string& file, bool loop) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void stopBackgroundMusic() override;
    void setBackgroundMusicVolume(float volume) override;

    unsigned playEffect(const std::string& file, bool loop = false, float pitch = 1.0f,
                        float pan = 0.0f, float gain = 1.0f) override;
    void stopEffect(unsigned id) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;

    void end() override;
};
