/*
 * Steps a wrapping 32-bit state, so equal seeds repeat equal sequences.
 */
#pragma once

// A small deterministic generator for randomised tests.

#include <cstdint>

namespace testsupport {

struct Lcg {
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Includes both ends: range(2, 5) adds next() % 4 to 2; hi must not be below lo.
    int range(int lo, int hi) {
        return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1));
    }
    float unit() { return static_cast<float>(next() % 1001) / 1000.0f; }
    float between(float lo, float hi) { return lo + (hi - lo) * unit(); }
};

}  // namespace testsupport
