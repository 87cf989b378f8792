/*
 * Opens SDL_mixer once, then plays one music track beside a pool of effect channels; if opening
 * fails, open_ stays false, and calls still keep volumes and hand out ids without touching the
 * mixer. Names are turned into full paths first, and effects are decoded once and kept by path
 * until close(). Each entry of channels_ remembers the id and gain last given to that mixer
 * channel, which is how stopping by id and changing the overall volume reach sounds already
 * playing.
 */
#include "desktop/MixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/platform/Files.h"

namespace {

constexpr int kChannels = 32;

// Keeps what the sound libraries write to standard error while it lives (ALSA prints a page of
// errors when a machine has no sound card); the player says what happened in one line.
class QuietStderr {
  public:
    QuietStderr() {
        // Text buffered earlier is flushed while the descriptor still leads to the real standard
        // error, else it would be lost with the noise.
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) {
            dup2(null, STDERR_FILENO);
        }
        if (null >= 0) {
            close(null);
        }
    }
    ~QuietStderr() {
        // The reverse case: what was buffered during the quiet spell must go to /dev/null before
        // the descriptor is restored.
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

void sayNoSound(const std::string& why) {
    std::fprintf(stderr, "velmora: no sound output (%s); playing without sound\n", why.c_str());
}

// Maps 0..1 onto the mixer's 0..128, so 0.5 gives 64; values outside are clamped, and NaN or
// infinity gives silence.
int mixerVolume(float volume) {
    if (!std::isfinite(volume)) {
        return 0;
    }
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

}  // namespace

MixerAudio::MixerAudio() {
    std::string failure;
    {
        // The inner block ends this object before sayNoSound() runs, so that the one-line message
        // reaches the restored standard error.
        const QuietStderr quiet;
        if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            failure = SDL_GetError();
        } else {
            Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
            if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
                failure = Mix_GetError();
                Mix_Quit();
            }
        }
    }
    if (!failure.empty()) {
        sayNoSound(failure);
        return;
    }
    open_ = true;
    // Sized by what the mixer reports, so a channel number it returns can index this vector.
    channels_.resize(static_cast<std::size_t>(Mix_AllocateChannels(kChannels)));
}

MixerAudio::~MixerAudio() {
    close();
}

void MixerAudio::close() {
    if (!open_) {
        return;
    }
    // Playback stops before the music and chunks it reads from are freed, and both are freed while
    // the mixer is still open.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music_ != nullptr) {
        Mix_FreeMusic(music_);
        music_ = nullptr;
    }
    for (auto& [path, chunk] : chunks_) {
        if (chunk != nullptr) {
            Mix_FreeChunk(chunk);
        }
    }
    chunks_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    open_ = false;
}

void MixerAudio::playBackgroundMusic(const std::string& file, bool loop) {
    if (!open_) {
        return;
    }
    Mix_HaltMusic();
    if (music_ != nullptr) {
        Mix_FreeMusic(music_);
        music_ = nullptr;
    }
    const std::string path = engine::files().fullPathFor(file);
    if (path.empty()) {
        return;  // recorded as missing; plays nothing
    }
    music_ = Mix_LoadMUS(path.c_str());
    if (music_ != nullptr) {
        Mix_VolumeMusic(mixerVolume(backgroundMusicVolume()));
        Mix_PlayMusic(music_, loop ? -1 : 0);
    }
}

void MixerAudio::pauseBackgroundMusic() {
    if (open_) {
        Mix_PauseMusic();
    }
}

void MixerAudio::resumeBackgroundMusic() {
    if (open_) {
        Mix_ResumeMusic();
    }
}

void MixerAudio::stopBackgroundMusic() {
    if (open_) {
        Mix_HaltMusic();
    }
}

void MixerAudio::setBackgroundMusicVolume(float volume) {
    musicVolume_ = volume;
    if (open_) {
        Mix_VolumeMusic(mixerVolume(volume));
    }
}

Mix_Chunk* MixerAudio::chunkFor(const std::string& file) {
    const std::string path = engine::files().fullPathFor(file);
    if (path.empty()) {
        return nullptr;
    }
    auto it = chunks_.find(path);
    if (it == chunks_.end()) {
        // A failed load is stored as null too, so a bad file is not decoded again at each play.
        it = chunks_.emplace(path, Mix_LoadWAV(path.c_str())).first;
    }
    return it->second;
}

void MixerAudio::applyChannelVolume(int channel) {
    Mix_Volume(channel,
               mixerVolume(effectsVolume() * channels_[static_cast<std::size_t>(channel)].gain));
}

unsigned MixerAudio::playEffect(const std::string& file, bool loop, float /*pitch*/, float pan,
                                float gain) {
    // Ids start at 1 and skip 0 when the counter wraps, because 0 marks a channel with no effect
    // to stop.
    if (++lastId_ == 0) {
        lastId_ = 1;
    }
    const unsigned id = lastId_;
    if (!open_) {
        return id;
    }
    Mix_Chunk* chunk = chunkFor(file);
    if (chunk == nullptr) {
        return id;
    }
    const int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0 || static_cast<std::size_t>(channel) >= channels_.size()) {
        return id;  // every channel busy: the sound is dropped
    }
    // Overwriting the entry retires the id of the sound that used this channel before, so stopping
    // that old id cannot cut off the new one.
    channels_[static_cast<std::size_t>(channel)] = {id, std::isfinite(gain) ? gain : 1.0f};
    applyChannelVolume(channel);
    const float p = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
    const auto side = [](float v) {
        return static_cast<Uint8>(std::lround(std::min(1.0f, v) * 255.0f));
    };
    // The near side stays full and the far side fades: pan 0.5 gives left 128 and right 255, and
    // pan 0 gives 255 on both.
    Mix_SetPanning(channel, side(1.0f - p), side(1.0f + p));
    return id;
}

void MixerAudio::stopEffect(unsigned id) {
    if (!open_ || id == 0) {
        return;
    }
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        if (channels_[c].id == id) {
            Mix_HaltChannel(static_cast<int>(c));
            channels_[c].id = 0;
        }
    }
}

void MixerAudio::pauseAllEffects() {
    if (open_) {
        Mix_Pause(-1);
    }
}

void MixerAudio::resumeAllEffects() {
    if (open_) {
        Mix_Resume(-1);
    }
}

void MixerAudio::stopAllEffects() {
    if (open_) {
        Mix_HaltChannel(-1);
        for (Channel& c : channels_) {
            c.id = 0;
        }
    }
}

void MixerAudio::setEffectsVolume(float volume) {
    effectsVolume_ = volume;
    if (open_) {
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            applyChannelVolume(static_cast<int>(c));
        }
    }
}

void MixerAudio::end() {
    close();
}
