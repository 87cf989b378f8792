#pragma once

#include <charconv>
#include <cmath>
#include <optional>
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
