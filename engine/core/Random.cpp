/*
 * Implements the generator: reseed spreads a 64-bit seed over four state words, next steps them,
 * and uniform and range scale its output.
 */
#include "engine/core/Random.h"

namespace engine {

namespace {

std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k must be from 1 to 31; with 0 the right shift would be by 32, which is undefined.
constexpr std::uint32_t rotl(std::uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

}  // namespace

void Random::reseed(std::uint64_t seed) {
    std::uint64_t x = seed;
    const std::uint64_t a = splitmix64(x);
    const std::uint64_t b = splitmix64(x);
    s_[0] = static_cast<std::uint32_t>(a);
    s_[1] = static_cast<std::uint32_t>(a >> 32);
    s_[2] = static_cast<std::uint32_t>(b);
    s_[3] = static_cast<std::uint32_t>(b >> 32);
    // next only shifts, rotates and XORs the state, so an all-zero state would stay zero forever.
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) {
        s_[0] = 1;
    }
}

std::uint32_t Random::next() {
    // The result and t both use s_[1] as it was before the step, so they come before the XORs.
    const std::uint32_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 11);
    return result;
}

float Random::uniform() {
    // Keeps the top 24 bits, which a float holds exactly; the largest result is 16777215/16777216,
    // just below 1.
    return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f);
}

int Random::range(int lo, int hi) {
    if (hi <= lo) {
        return lo;
    }
    const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
    // Scales by the high half of a 64-bit product. For range(1, 6) the span is 6, and a draw of
    // 0x80000000 gives 3, so the result is 4.
    return lo + static_cast<int>((static_cast<std::uint64_t>(next()) * span) >> 32);
}

Random& random() {
    // The fixed seed repeats the same draws in every run until reseed is called.
    static Random generator(1);
    return generator;
}

}  // namespace engine
