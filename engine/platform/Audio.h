#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Background music (one track at a time) and sound effects. A missing file plays nothing.
class AudioEngine {
  public:
    virtual ~AudioEngine() = default;

    virtual void playBackgroundMusic(const std::string& file, bool loop) = 0;
    virtual void pauseBackgroundMusic() = 0;
    virtual void resumeBackgroundMusic() = 0;
    virtual void stopBackgroundMusic() = 0;
    virtual void setBackgroundMusicVolume(float volume) = 0;
    virtual float backgroundMusicVolume() const = 0;

    // Returns an id for stopEffect; never 0.
    virtual unsigned playEffect(const std::string& file, bool loop = false, float pitch = 1.0f,
                                float pan = 0.0f, float gain = 1.0f) = 0;
    virtual void stopEffect(unsigned id) = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeAllEffects() = 0;
    virtual void stopAllEffects() = 0;
    virtual void setEffectsVolume(float volume) = 0;
    virtual float effectsVolume() const = 0;

    // Shuts the engine down.
    virtual void end() = 0;
};

// One call made to a RecordingAudio. The has* flags say which fields apply to the op.
struct AudioCall {
    std::string op;
    std::string file;
    bool loop = false;
    unsigned id = 0;
    float value = 0.0f;
    double time = 0.0;
    bool hasFile = false;
    bool hasLoop = false;
    bool hasId = false;
    bool hasValue = false;
    // playEffect's further arguments.
    float pitch = 1.0f;
    float pan = 0.0f;
    float gain = 1.0f;
};

// Plays nothing; logs every call in order, with the time the time source gives. Ops:
// "playMusic" (file, loop), "pauseMusic", "resumeMusic", "stopMusic", "setMusicVolume"
// (value), "playEffect" (file, loop, id), "stopEffect" (id), "pauseAllEffects",
// "resumeAllEffects", "stopAllEffects", "setEffectsVolume" (value), "end".
// A sound file that the resource roots do not hold is recorded as missing. Over another
// engine (one that plays), every call is passed on to it and an effect's id is the one it
// gives.
class RecordingAudio : public AudioEngine {
  public:
    using TimeSource = std::function<double()>;

    explicit RecordingAudio(TimeSource timeSource = {},
                            std::unique_ptr<AudioEngine> inner = nullptr);
    explicit RecordingAudio(std::unique_ptr<AudioEngine> inner)
        : RecordingAudio(TimeSource{}, std::move(inner)) {}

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

    void setTimeSource(TimeSource timeSource) { timeSource_ = std::move(timeSource); }
    const std::vector<AudioCall>& calls() const { return calls_; }
    // Forgets the calls; ids and volumes go on.
    void clear() { calls_.clear(); }

  private:
    AudioCall& record(const char* op);
    void checkFile(const std::string& file) const;

    std::unique_ptr<AudioEngine> inner_;
    TimeSource timeSource_;
    std::vector<AudioCall> calls_;
    unsigned lastId_ = 0;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
};

// The process-wide audio engine; a RecordingAudio until a front end sets another.
// setAudio(nullptr) goes back to a fresh RecordingAudio.
AudioEngine& audio();
void setAudio(std::unique_ptr<AudioEngine> engine);

}  // namespace engine
