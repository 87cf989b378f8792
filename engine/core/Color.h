/*
 * Plain value types for colours and blend settings, compared member by member; a default colour is
 * opaque white.
 */
#pragma once

#include <cstdint>

namespace engine {

struct Color3B {
    std::uint8_t r = 255, g = 255, b = 255;
    constexpr bool operator==(const Color3B&) const = default;

    static constexpr Color3B white() { return {255, 255, 255}; }
    static constexpr Color3B black() { return {0, 0, 0}; }
};

struct Color4B {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr bool operator==(const Color4B&) const = default;
};

// Float channels in which 1.0 is the full value. Nothing clamps them, so numbers outside 0 to 1
// are kept.
struct Color4F {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    constexpr bool operator==(const Color4F&) const = default;
};

// OpenGL blend factors; a blend function is result = src * src_factor + dst * dst_factor.
enum class BlendFactor : std::uint8_t {
    Zero,
    One,
    SrcColor,
    OneMinusSrcColor,
    SrcAlpha,
    OneMinusSrcAlpha,
    DstColor,
    OneMinusDstColor,
    DstAlpha,
    OneMinusDstAlpha,
};

// The member defaults equal alphaPremultiplied(); change both together.
struct BlendFunc {
    BlendFactor src = BlendFactor::One;
    BlendFactor dst = BlendFactor::OneMinusSrcAlpha;
    constexpr bool operator==(const BlendFunc&) const = default;

    // Premultiplied alpha, the default for sprites.
    static constexpr BlendFunc alphaPremultiplied() {
        return {BlendFactor::One, BlendFactor::OneMinusSrcAlpha};
    }
    // Straight (non-premultiplied) alpha.
    static constexpr BlendFunc alphaNonPremultiplied() {
        return {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
    }
    // The destination is kept whole: a source of 0.8 with alpha 0.5 over 0.3 gives 0.8 * 0.5 + 0.3
    // = 0.7.
    static constexpr BlendFunc additive() { return {BlendFactor::SrcAlpha, BlendFactor::One}; }
    // result = src * 1 + dst * 0, so the source replaces the destination whatever its alpha.
    static constexpr BlendFunc disable() { return {BlendFactor::One, BlendFactor::Zero}; }
};

}  // namespace engine
