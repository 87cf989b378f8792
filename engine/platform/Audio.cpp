/*
 * Logs audio calls as a list of entries and keeps the volumes last set, passing each call on to a
 * wrapped engine when there is one. Most methods add their entry through record(), fill in the
 * fields that apply, then forward; playEffect forwards first because the entry needs the id. The
 * accessors at the end share one slot in Services, which is filled on first use.
 */
#include "engine/platform/Audio.h"

#include "engine/core/Misses.h"
#include "engine/platform/Files.h"
#include "engine/platform/Services.h"

namespace engine {

RecordingAudio::RecordingAudio(TimeSource timeSource, std::unique_ptr<AudioEngine> inner)
    : inner_(std::move(inner)), timeSource_(std::move(timeSource)) {}

// The returned reference points into calls_, so it holds only until the next entry is added or the
// log is cleared. Callers fill it in before they forward to the inner engine.
AudioCall& RecordingAudio::record(const char* op) {
    AudioCall call;
    call.op = op;
    call.time = timeSource_ ? timeSource_() : 0.0;
    calls_.push_back(std::move(call));
    return calls_.back();
}

// With no resource roots set there is nothing to check against, so no miss is recorded. A miss
// does not stop the call: it is still logged and forwarded.
void RecordingAudio::checkFile(const std::string& file) const {
    const Files& f = files();
    if (!f.resourceRoots().empty() && !f.isFileExist(file)) {
        recordMissing(file);
    }
}

void RecordingAudio::playBackgroundMusic(const std::string& file, bool loop) {
    checkFile(file);
    AudioCall& call = record("playMusic");
    call.file = file;
    call.hasFile = true;
    call.loop = loop;
    call.hasLoop = true;
    if (inner_) {
        inner_->playBackgroundMusic(file, loop);
    }
}

void RecordingAudio::pauseBackgroundMusic() {
    record("pauseMusic");
    if (inner_) {
        inner_->pauseBackgroundMusic();
    }
}

void RecordingAudio::resumeBackgroundMusic() {
    record("resumeMusic");
    if (inner_) {
        inner_->resumeBackgroundMusic();
    }
}

void RecordingAudio::stopBackgroundMusic() {
    record("stopMusic");
    if (inner_) {
        inner_->stopBackgroundMusic();
    }
}

void RecordingAudio::setBackgroundMusicVolume(float volume) {
    musicVolume_ = volume;
    AudioCall& call = record("setMusicVolume");
    call.value = volume;
    call.hasValue = true;
    if (inner_) {
        inner_->setBackgroundMusicVolume(volume);
    }
}

unsigned RecordingAudio::playEffect(const std::string& file, bool loop, float pitch, float pan,
                                    float gain) {
    checkFile(file);
    if (inner_) {
        lastId_ = inner_->playEffect(file, loop, pitch, pan, gain);
    } else if (++lastId_ == 0) {
        // Without an inner engine ids count up from 1. After 4294967295 a 32-bit counter wraps to
        // 0, which playEffect must not return, so it starts again at 1.
        lastId_ = 1;
    }
    AudioCall& call = record("playEffect");
    call.file = file;
    call.hasFile = true;
    call.loop = loop;
    call.hasLoop = true;
    call.id = lastId_;
    call.hasId = true;
    call.pitch = pitch;
    call.pan = pan;
    call.gain = gain;
    return lastId_;
}

void RecordingAudio::stopEffect(unsigned id) {
    AudioCall& call = record("stopEffect");
    call.id = id;
    call.hasId = true;
    if (inner_) {
        inner_->stopEffect(id);
    }
}

void RecordingAudio::pauseAllEffects() {
    record("pauseAllEffects");
    if (inner_) {
        inner_->pauseAllEffects();
    }
}

void RecordingAudio::resumeAllEffects() {
    record("resumeAllEffects");
    if (inner_) {
        inner_->resumeAllEffects();
    }
}

void RecordingAudio::stopAllEffects() {
    record("stopAllEffects");
    if (inner_) {
        inner_->stopAllEffects();
    }
}

void RecordingAudio::setEffectsVolume(float volume) {
    effectsVolume_ = volume;
    AudioCall& call = record("setEffectsVolume");
    call.value = volume;
    call.hasValue = true;
    if (inner_) {
        inner_->setEffectsVolume(volume);
    }
}

void RecordingAudio::end() {
    record("end");
    if (inner_) {
        inner_->end();
    }
}

AudioEngine& audio() {
    auto& slot = Services::instance().audio;
    if (!slot) {
        slot = std::make_unique<RecordingAudio>();
    }
    return *slot;
}

// Replacing the engine destroys the old one, so references from earlier audio() calls dangle. Null
// just empties the slot, and the next audio() call builds a RecordingAudio there.
void setAudio(std::unique_ptr<AudioEngine> engine) {
    Services::instance().audio = std::move(engine);
}

}  // namespace engine
