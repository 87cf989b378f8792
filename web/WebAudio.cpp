/*
 * Forwards each sound request to the page's JavaScript audio object and plays nothing itself.
 * Starting a sound sends a resolved file path, while the later controls send a numbered operation
 * with an optional value. Effects are addressed by ids handed out here; the two volumes are also
 * kept on this side, so reading them back needs no call to the page.
 */
#include "web/WebAudio.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "engine/platform/Files.h"

namespace {

// The page's audio (web/page.js); a path of the file system, "" for a missing file.
EM_JS(void, js_music_play, (const char* path, int loop),
      { Module.velmoraAudio.playMusic(UTF8ToString(path), loop != 0); });
EM_JS(void, js_music_op, (int op, double value), { Module.velmoraAudio.musicOp(op, value); });
EM_JS(void, js_effect_play, (unsigned id, const char* path, int loop, double pitch, double gain),
      { Module.velmoraAudio.playEffect(id, UTF8ToString(path), loop != 0, pitch, gain); });
EM_JS(void, js_effect_op, (int op, unsigned id, double value),
      { Module.velmoraAudio.effectOp(op, id, value); });

// These values cross to the page as plain numbers, so their order must match what the page's
// script expects: kVolume is 4 and kEnd is 6.
enum MusicOp { kPause = 1, kResume, kStop, kVolume };
enum EffectOp { kStopOne = 1, kPauseAll, kResumeAll, kStopAll, kEffectsVolume, kEnd };

// Limits a volume or gain to 0..1: 1.7 becomes 1 and -0.2 becomes 0. NaN and both infinities
// become 0, that is, silence.
double unit(float v) {
    return std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : 0.0;
}

}  // namespace

void WebAudio::playBackgroundMusic(const std::string& file, bool loop) {
    js_music_play(engine::files().fullPathFor(file).c_str(), loop ? 1 : 0);
}

void WebAudio::pauseBackgroundMusic() {
    js_music_op(kPause, 0);
}

void WebAudio::resumeBackgroundMusic() {
    js_music_op(kResume, 0);
}

void WebAudio::stopBackgroundMusic() {
    js_music_op(kStop, 0);
}

void WebAudio::setBackgroundMusicVolume(float volume) {
    // The value is kept as given and only the page gets the limited one: after 1.5 the getter
    // returns 1.5 while the page is sent 1.
    musicVolume_ = volume;
    js_music_op(kVolume, unit(volume));
}

unsigned WebAudio::playEffect(const std::string& file, bool loop, float pitch, float pan,
                              float gain) {
    (void)pan;  // audio elements have no panning
    // Skips 0 when the counter wraps: after 4294967295 the next id is 1. The calls for all effects
    // pass 0 as their id.
    const unsigned id = ++lastId_ == 0 ? ++lastId_ : lastId_;
    // A pitch of 8 becomes 4 and 0.1 becomes 0.25; zero, negative or non-finite ones play at the
    // normal rate.
    const double rate = std::isfinite(pitch) && pitch > 0 ? std::clamp(pitch, 0.25f, 4.0f) : 1.0;
    js_effect_play(id, engine::files().fullPathFor(file).c_str(), loop ? 1 : 0, rate, unit(gain));
    return id;
}

void WebAudio::stopEffect(unsigned id) {
    js_effect_op(kStopOne, id, 0);
}

void WebAudio::pauseAllEffects() {
    js_effect_op(kPauseAll, 0, 0);
}

void WebAudio::resumeAllEffects() {
    js_effect_op(kResumeAll, 0, 0);
}

void WebAudio::stopAllEffects() {
    js_effect_op(kStopAll, 0, 0);
}

void WebAudio::setEffectsVolume(float volume) {
    effectsVolume_ = volume;
    js_effect_op(kEffectsVolume, 0, unit(volume));
}

void WebAudio::end() {
    js_effect_op(kEnd, 0, 0);
}
