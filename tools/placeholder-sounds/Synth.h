// Placeholder sounds: short synthesised mono clips, one character per family. A name picks
// small variations (pitch, noise), so that every file is its own sound.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/placeholder-sounds/SoundManifest.h"

namespace sounds {

constexpr int kSampleRate = 44100;

namespace detail {

constexpr double kPi = 3.14159265358979323846;

inline std::uint32_t hashName(const std::string& name) {
    std::uint32_t h = 2166136261u;
    for (const unsigned char c : name) {
        h = (h ^ c) * 16777619u;
    }
    return h;
}

// A small deterministic noise source in [-1, 1).
class Noise {
  public:
    explicit Noise(std::uint32_t seed) : state_(seed | 1u) {}
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

  private:
    std::uint32_t state_;
};

// One-pole low-pass filter.
class LowPass {
  public:
    double step(double in, double cutoff) {
        const double a = 1.0 - std::exp(-2.0 * kPi * cutoff / kSampleRate);
        value_ += a * (in - value_);
        return value_;
    }

  private:
    double value_ = 0;
};

// A tone that rises in 5 ms and decays with `decay` (seconds to about a third).
inline double ping(double t, double frequency, double decay) {
    if (t < 0) {
        return 0;
    }
    const double attack = std::min(1.0, t / 0.005);
    return attack * std::exp(-t / decay) * std::sin(2 * kPi * frequency * t);
}

// Rises over the first and falls over the last `edge` seconds, so that no clip clicks.
inline double edges(double t, double length, double edge) {
    return std::clamp(std::min(t, length - t) / edge, 0.0, 1.0);
}

}  // namespace detail

// The clip of one sound, as 16-bit samples at kSampleRate.
inline std::vector<std::int16_t> synthesize(const SoundEntry& entry) {
    using namespace detail;
    const std::uint32_t h = hashName(entry.name);
    const double pitch = 1.0 + static_cast<double>(h % 9) * 0.05;  // a name's own pitch
    Noise noise(h);
    LowPass low;
    LowPass low2;
    const auto count = static_cast<std::size_t>(std::lround(entry.seconds * kSampleRate));
    std::vector<double> wave(count, 0.0);
    const double length = entry.seconds;
    const std::string& f = entry.family;

    // A pentatonic melody over a bass line, beats of 0.25 s; every note ends by its next beat,
    // so the loop joins cleanly.
    static const double kScale[] = {261.63, 293.66, 329.63, 392.00, 440.00, 523.25};
    const double beat = 0.25;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        double v = 0;
        if (f == "music") {
            const auto n = static_cast<std::uint32_t>(t / beat);
            const double inBeat = t - n * beat;
            const double melody = kScale[(n * 7 + (n / 4) * 3 + h) % 6];
            const double bass = kScale[((n / 4) * 2 + h) % 4] / 2;
            const double fade = std::min(1.0, (beat - inBeat) / 0.01);
            v = fade * (0.5 * ping(inBeat, melody, 0.12) + 0.15 * ping(inBeat, melody * 2, 0.06));
            const double inBar = t - (n / 4) * 4 * beat;
            v += std::min(1.0, (4 * beat - inBar) / 0.01) * 0.35 * ping(inBar, bass, 0.5);
        } else if (f == "click") {
            v = ping(t, 2000 * pitch, 0.012);
        } else if (f == "tap") {
            const double fr = 660 * pitch;
            v = ping(t, fr, 0.04) + 0.3 * ping(t, fr * 3, 0.02);
        } else if (f == "sparkle") {
            for (int k = 0; k < 5; ++k) {
                const double start = k * length / 6.0;
                const double fr = (2200 + 350 * ((h >> (k * 3)) % 6)) * pitch;
                v += 0.5 * ping(t - start, fr, 0.06);
            }
        } else if (f == "complete") {
            static const double kArpeggio[] = {523.25, 659.25, 783.99, 1046.5};
            for (int k = 0; k < 4; ++k) {
                v += 0.6 * ping(t - k * length / 5.0, kArpeggio[k] * pitch, 0.15);
            }
        } else if (f == "rub") {
            const double strokes = 0.5 + 0.5 * std::sin(2 * kPi * (6 + h % 4) * t);
            v = 2.5 * low.step(noise.next(), 900 * pitch) * strokes;
        } else if (f == "pour") {
            const double cutoff = 500 + 400 * std::sin(kPi * t / length) * pitch;
            v = 2.0 * low.step(noise.next(), cutoff) * (0.6 + 0.4 * std::sin(2 * kPi * 3 * t));
        } else if (f == "mixer") {
            const double fr = 110 * pitch * (1 + 0.03 * std::sin(2 * kPi * 5 * t));
            const double phase = std::fmod(fr * t, 1.0);
            v = 0.4 * (2 * phase - 1) + 0.3 * low.step(noise.next(), 2000);
        } else if (f == "shower") {
            const double n = noise.next();
            v = 0.5 * (n - low.step(n, 3000));  // high-passed hiss
        } else if (f == "blower") {
            v = 2.0 * low.step(noise.next(), 300) + 0.25 * std::sin(2 * kPi * 150 * pitch * t);
        } else if (f == "fill") {
            const double fr = 150 + 250 * std::exp(-t / 0.03);
            v = std::exp(-t / 0.05) * std::sin(2 * kPi * fr * pitch * t);
        } else if (f == "panel") {
            const double cutoff = 200 + 3000 * (t / length);
            v = 3.0 * low2.step(low.step(noise.next(), cutoff), cutoff) *
                std::sin(kPi * t / length);
        }
        wave[i] = v * edges(t, length, f == "music" ? 0.002 : 0.005);
    }

    double peak = 0;
    for (const double v : wave) {
        peak = std::max(peak, std::abs(v));
    }
    const double gain = peak > 0 ? 0.6 / peak : 0;
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<std::int16_t>(std::lround(wave[i] * gain * 32767));
    }
    return samples;
}

}  // namespace sounds
