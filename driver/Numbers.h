#pragma once

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

// Numbers of the script language and the command line: the whole word, an optional leading
// '+', finite.

inline std::optional<double> toNumber(std::string_view w) {
    if (!w.empty() && w.front() == '+') {
        w.remove_prefix(1);
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (w.empty() || ec != std::errc() || end != w.data() + w.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

template <class Int>
std::optional<Int> toInteger(std::string_view w) {
    if (!w.empty() && w.front() == '+') {
        w.remove_prefix(1);
    }
    Int v = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (w.empty() || ec != std::errc() || end != w.data() + w.size()) {
        return std::nullopt;
    }
    return v;
}

// A word as an error message shows it: in quotes, and one longer than `most` characters cut
// to its start and its length, so that a huge bad word never makes a huge message.
inline constexpr std::size_t kMostShown = 40;
inline constexpr std::size_t kMostPathShown = 256;  // a path is shown whole unless absurd

inline std::string inQuotes(std::string_view w, std::size_t most = kMostShown) {
    if (w.size() <= most) {
        return "'" + std::string(w) + "'";
    }
    return "'" + std::string(w.substr(0, most - 8)) + "...' (" + std::to_string(w.size()) +
           " characters)";
}
