#pragma once

#include <cstdint>

namespace engine {

// The one seedable generator for every random draw (xoshiro128** seeded through splitmix64).
class Random {
  public:
    explicit Random(std::uint64_t seed = 1) { reseed(seed); }

    void reseed(std::uint64_t seed);

    // Uniform 32-bit number.
    std::uint32_t next();
    // Uniform float in [0, 1).
    float uniform();
    // Uniform float from lo to hi (hi itself only through rounding).
    float uniform(float lo, float hi) { return lo + (hi - lo) * uniform(); }
    // Uniform float in [-1, 1).
    float symmetric() { return uniform() * 2.0f - 1.0f; }
    // Uniform integer in [lo, hi] (inclusive).
    int range(int lo, int hi);

  private:
    std::uint32_t s_[4];
};

// The process-wide generator the game draws from.
Random& random();

}  // namespace engine
