// The sound manifest: every sound the game plays, with the kind of placeholder made for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sounds {

// The kinds of placeholder sound; each has its own character, so that families are told apart
// by ear.
inline const std::vector<std::string>& families() {
    static const std::vector<std::string> kFamilies = {"music",    "click",  "tap",  "sparkle",
                                                       "complete", "rub",    "pour", "mixer",
                                                       "shower",   "blower", "fill", "panel"};
    return kFamilies;
}

struct SoundEntry {
    std::string name;    // file name, may hold spaces
    std::string family;  // one of families()
    double seconds = 0;  // length
    int line = 0;        // manifest line
};

struct ManifestError {
    int line = 0;
    std::string message;
};

struct ParsedSounds {
    std::vector<SoundEntry> sounds;
    std::optional<ManifestError> error;
    bool ok() const { return !error.has_value(); }
};

constexpr double kMaxSeconds = 30;

namespace detail {

inline std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// The next field of `rest` (up to a space or tab), removed from it.
inline std::string_view field(std::string_view& rest) {
    rest = trim(rest);
    const auto end = rest.find_first_of(" \t");
    const std::string_view f = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    return f;
}

inline std::optional<double> seconds(std::string_view text) {
    if (text.empty() || text.size() > 16) {
        return std::nullopt;
    }
    double value = 0;
    double scale = 0;  // 0 before the point, then 0.1, 0.01, ...
    for (const char c : text) {
        if (c == '.' && scale == 0) {
            scale = 0.1;
        } else if (c >= '0' && c <= '9') {
            if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                value += (c - '0') * scale;
                scale /= 10;
            }
        } else {
            return std::nullopt;
        }
    }
    return value;
}

}  // namespace detail

// Parses manifest text: one sound a line, "FAMILY SECONDS NAME", where NAME is the rest of the
// line and '#' at the start of a line makes it a comment. On the first bad line, or a name
// given twice, `error` says which line and what is wrong, and `sounds` is empty.
inline ParsedSounds parseSoundManifest(std::string_view text) {
    ParsedSounds out;
    int number = 0;
    auto fail = [&](std::string message) {
        out.sounds.clear();
        out.error = ManifestError{number, std::move(message)};
        return out;
    };
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        std::string_view line = detail::trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        SoundEntry entry;
        entry.line = number;
        entry.family = std::string(detail::field(line));
        bool known = false;
        for (const std::string& f : families()) {
            known = known || f == entry.family;
        }
        if (!known) {
            return fail("unknown family '" + entry.family + "'");
        }
        const std::string_view length = detail::field(line);
        const auto s = detail::seconds(length);
        if (!s || *s <= 0 || *s > kMaxSeconds) {
            return fail("bad length '" + std::string(length) +
                        "' (seconds, more than 0, at most 30)");
        }
        entry.seconds = *s;
        entry.name = std::string(detail::trim(line));
        const std::string_view suffix = ".mp3";
        if (entry.name.size() <= suffix.size() ||
            entry.name.compare(entry.name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            return fail("the name must end in \".mp3\": '" + entry.name + "'");
        }
        if (entry.name.find_first_of("/\\") != std::string::npos || entry.name.front() == '.') {
            return fail("the name must be a plain file name: '" + entry.name + "'");
        }
        for (const SoundEntry& earlier : out.sounds) {
            if (earlier.name == entry.name) {
                return fail("'" + entry.name + "' is already on line " +
                            std::to_string(earlier.line));
            }
        }
        out.sounds.push_back(std::move(entry));
    }
    return out;
}

}  // namespace sounds
