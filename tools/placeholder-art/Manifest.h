/*
 * Turns manifest text into a flat list of pictures, with each numbered family expanded to one
 * entry per name. The parser takes the text line by line and checks a line's fields from left to
 * right; the small helpers report bad input as an empty optional or false, and the parser turns
 * that into a message with the line number. The first error ends the parse and discards the
 * pictures gathered so far. Later steps lean on earlier checks: the field count makes the indexing
 * valid, and the match of groups to placeholders lets names be filled without further tests. The
 * helpers work on views into the caller's text, while the results own their strings.
 */
#pragma once

// The picture manifest: one picture, or one numbered family of pictures, a line.
//
//     NAME [RANGES] WIDTH HEIGHT FAMILY FLAGS
//
// Fields are separated by spaces or tabs; '#' starts a comment. NAME ends in ".png" and may hold
// "%d" placeholders; RANGES is present exactly when it does, one group per "%d" joined by 'x',
// each group a comma-separated list of numbers and inclusive spans ("1-3x1-10", "0-5", "1,4").
// FLAGS is "opaque", "overlay" or "-". assets/pictures.manifest documents the format for its
// readers; this header is the parser that the generator and the tests share.

#include <array>
#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace art {

enum class Kind { Plain, Opaque, Overlay };

// The size is part of the type: a name added without raising 17 does not compile, and a size
// raised without a name leaves an empty entry that would show up in the "known:" list of the error
// message.
inline constexpr std::array<std::string_view, 17> kFamilies = {
    "menu",    "loading", "rings",  "calls", "card", "spa",  "haldi",   "mehndi", "ornaments",
    "bangles", "dressup", "makeup", "gajra", "car",  "doli", "wedding", "shared",
};

// Sides are read through number(), so a limit above kMaxNumber would have no effect.
inline constexpr int kMaxSide = 4096;
// number() also refuses tokens of more than six characters, so a limit above 999999 needs that
// check changed too.
inline constexpr int kMaxNumber = 99999;
// Applied to the spans of a range group and to the running total whenever a numbered line is
// expanded.
inline constexpr std::size_t kMaxPictures = 100000;

struct Picture {
    std::string name;  // file name, "%d" filled in
    int width = 0;
    int height = 0;
    std::string family;
    Kind kind = Kind::Plain;
    int line = 0;  // manifest line it comes from
};

struct ManifestError {
    int line = 0;  // 1-based; 0 when the error belongs to no single line
    std::string message;
};

// After an error the list is empty, but a manifest of blank lines and comments gives an empty list
// as well, so ok() is what tells the two apart.
struct ParsedManifest {
    std::vector<Picture> pictures;  // in manifest order, families expanded
    std::optional<ManifestError> error;

    bool ok() const { return !error.has_value(); }
};

// The match is exact and case-sensitive.
inline bool isKnownFamily(std::string_view family) {
    for (std::string_view f : kFamilies) {
        if (f == family) {
            return true;
        }
    }
    return false;
}

// A picture file name that stays inside the output folder: letters, digits, '_', '-' and '.',
// ending in ".png", not starting with '.'. `allowPlaceholders` also admits "%d".
inline bool isValidPictureName(std::string_view name, bool allowPlaceholders = false) {
    constexpr std::string_view kSuffix = ".png";
    // "<=" refuses a bare ".png", which has no name before the suffix. This test comes first so
    // that substr and front() have characters to work on.
    if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix ||
        name.front() == '.') {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (plain) {
            continue;
        }
        // Both characters of "%d" are consumed here; a '%' followed by anything else falls through
        // to the refusal below.
        if (allowPlaceholders && c == '%' && i + 1 < name.size() && name[i + 1] == 'd') {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

namespace detail {

// Keeps empty parts: "1,,3" gives "1", "" and "3", a trailing separator gives a last empty part,
// and empty text gives one empty part. The result thus has at least one entry, and the range
// parser can refuse a stray ',' or 'x'.
inline std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    // "<=" allows one more pass when the text ends in a separator, which yields the empty last
    // part.
    while (pos <= text.size()) {
        const std::size_t end = text.find_first_of(separators, pos);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        parts.push_back(text.substr(pos, stop - pos));
        if (end == std::string_view::npos) {
            break;
        }
        pos = end + 1;
    }
    return parts;
}

// Dropping empty parts lets columns be aligned with runs of blanks. '\r' counts as a separator, so
// lines ending in "\r\n" parse like the others.
inline std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    for (std::string_view part : split(line, " \t\r")) {
        if (!part.empty()) {
            out.push_back(part);
        }
    }
    return out;
}

// A whole token of decimal digits, 0 to kMaxNumber.
inline std::optional<int> number(std::string_view token) {
    // Six digits are at most 999999, which fits an int, so from_chars cannot overflow below and
    // its result needs no check. Leading zeros count towards the length: "000007" is 7, "0000007"
    // is refused.
    if (token.empty() || token.size() > 6) {
        return std::nullopt;
    }
    for (char c : token) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    int value = 0;
    std::from_chars(token.data(), token.data() + token.size(), value);
    if (value > kMaxNumber) {
        return std::nullopt;
    }
    return value;
}

// One group of RANGES ("1-19", "4", "1,3,5-7"); nullopt when malformed.
inline std::optional<std::vector<int>> rangeGroup(std::string_view group) {
    std::vector<int> values;
    for (std::string_view item : split(group, ",")) {
        // Only the first dash splits, so in "1-3-5" the upper end is "3-5", which number()
        // refuses.
        const std::size_t dash = item.find('-');
        if (dash == std::string_view::npos) {
            const std::optional<int> v = number(item);
            if (!v) {
                return std::nullopt;
            }
            values.push_back(*v);
            continue;
        }
        const std::optional<int> lo = number(item.substr(0, dash));
        const std::optional<int> hi = number(item.substr(dash + 1));
        // The span adds hi - lo + 1 values, hence ">=": "0-99999" in an empty group adds exactly
        // 100000 and passes, while "1,0-99999" is refused. The test runs before the loop, so an
        // oversized span is never stored.
        if (!lo || !hi || *lo > *hi ||
            values.size() + static_cast<std::size_t>(*hi - *lo) >= kMaxPictures) {
            return std::nullopt;
        }
        for (int v = *lo; v <= *hi; ++v) {
            values.push_back(v);
        }
    }
    // Never empty, since every item either fails or adds a value. Repeats such as "1,1" are kept
    // and surface later as a picture listed twice.
    return values;
}

inline std::size_t placeholderCount(std::string_view name) {
    std::size_t count = 0;
    for (std::size_t pos = name.find("%d"); pos != std::string_view::npos;
         pos = name.find("%d", pos + 2)) {
        ++count;
    }
    return count;
}

// Replaces the placeholders from left to right, so "a%d_%d.png" with 2 and 10 becomes "a2_10.png".
// `numbers` must hold at least placeholderCount(pattern) entries, as the index is not checked.
inline std::string fill(std::string_view pattern, const std::vector<int>& numbers) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd') {
            out += std::to_string(numbers[next++]);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

inline std::optional<int> side(std::string_view token) {
    const std::optional<int> v = number(token);
    if (!v || *v < 1 || *v > kMaxSide) {
        return std::nullopt;
    }
    return v;
}

inline std::string quoted(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '\'';
    out += s;
    out += '\'';
    return out;
}

}  // namespace detail

// Parses manifest text. On the first malformed line, or a name that occurs twice after
// expansion, `error` names the line and what is wrong, and `pictures` is empty.
inline ParsedManifest parseManifest(std::string_view text) {
    ParsedManifest result;
    std::unordered_map<std::string, int> firstLine;
    // Clears the list before setting the error, so a caller never sees half a manifest. It returns
    // a copy of `result`, which lets each check end the parse in one statement.
    const auto fail = [&](int line, std::string message) {
        result.pictures.clear();
        result.error = ManifestError{line, std::move(message)};
        return result;
    };

    int lineNumber = 0;
    for (std::string_view raw : detail::split(text, "\n")) {
        // Counted before blank and comment lines are skipped, so the numbers match those in an
        // editor.
        ++lineNumber;
        const std::size_t hash = raw.find('#');
        const std::vector<std::string_view> f =
            detail::fields(hash == std::string_view::npos ? raw : raw.substr(0, hash));
        if (f.empty()) {
            continue;
        }

        const std::string_view pattern = f[0];
        if (!isValidPictureName(pattern, true)) {
            return fail(lineNumber,
                        "bad picture name " + detail::quoted(pattern) +
                            ": it must end in .png and hold only letters, digits, '_', '-', '.'"
                            " and %d");
        }
        const std::size_t placeholders = detail::placeholderCount(pattern);
        // Once this count holds, every f[next] below is in range.
        const std::size_t expected = placeholders > 0 ? 6 : 5;
        if (f.size() != expected) {
            return fail(lineNumber,
                        "expected " +
                            std::string(placeholders > 0 ? "NAME RANGES WIDTH HEIGHT FAMILY FLAGS"
                                                         : "NAME WIDTH HEIGHT FAMILY FLAGS") +
                            ", found " + std::to_string(f.size()) + " fields");
        }
        std::size_t next = 1;

        std::vector<std::vector<int>> groups;
        if (placeholders > 0) {
            const std::string_view ranges = f[next++];
            // "1-3x1-10" gives the groups "1-3" and "1-10"; a stray 'x' gives an empty group,
            // which rangeGroup refuses.
            for (std::string_view g : detail::split(ranges, "x")) {
                std::optional<std::vector<int>> values = detail::rangeGroup(g);
                if (!values) {
                    return fail(lineNumber, "bad range " + detail::quoted(g) + " in " +
                                                detail::quoted(ranges) +
                                                ": use numbers and spans like 1-19 or 1,3,5-7");
                }
                groups.push_back(std::move(*values));
            }
            if (groups.size() != placeholders) {
                return fail(lineNumber, "ranges " + detail::quoted(ranges) + " give " +
                                            std::to_string(groups.size()) + " groups, but " +
                                            detail::quoted(pattern) + " has " +
                                            std::to_string(placeholders) + " %d");
            }
        }

        const std::optional<int> width = detail::side(f[next]);
        const std::optional<int> height = detail::side(f[next + 1]);
        if (!width || !height) {
            return fail(lineNumber, "bad size " + detail::quoted(f[next]) + " x " +
                                        detail::quoted(f[next + 1]) +
                                        ": width and height are whole numbers from 1 to " +
                                        std::to_string(kMaxSide));
        }
        next += 2;

        const std::string_view family = f[next++];
        if (!isKnownFamily(family)) {
            std::string known;
            for (std::string_view k : kFamilies) {
                known += known.empty() ? "" : ", ";
                known += k;
            }
            return fail(lineNumber,
                        "unknown family " + detail::quoted(family) + " (known: " + known + ")");
        }

        const std::string_view flag = f[next++];
        Kind kind = Kind::Plain;
        if (flag == "opaque") {
            kind = Kind::Opaque;
        } else if (flag == "overlay") {
            kind = Kind::Overlay;
        } else if (flag != "-") {
            return fail(lineNumber,
                        "unknown flag " + detail::quoted(flag) + " (use opaque, overlay or -)");
        }

        // Every combination of the groups, the first group varying slowest.
        std::size_t combinations = 1;
        // With "1-3x1-10" the product goes 1, 3, 30. Testing after each factor keeps the value
        // that enters the next multiplication within kMaxPictures.
        for (const std::vector<int>& g : groups) {
            combinations *= g.size();
            if (combinations + result.pictures.size() > kMaxPictures) {
                return fail(lineNumber, "too many pictures: the manifest may expand to at most " +
                                            std::to_string(kMaxPictures));
            }
        }
        // One position per group, stepped like an odometer. A name without placeholders has no
        // groups, and the loop then runs once and keeps the name as it is.
        std::vector<std::size_t> index(groups.size(), 0);
        for (std::size_t n = 0; n < combinations; ++n) {
            std::vector<int> numbers;
            for (std::size_t g = 0; g < groups.size(); ++g) {
                numbers.push_back(groups[g][index[g]]);
            }
            // The last group advances first; one that runs out returns to 0 and carries to the
            // group on its left. Sizes 2 and 3 give (0,0), (0,1), (0,2), (1,0), (1,1), (1,2).
            for (std::size_t g = groups.size(); g-- > 0;) {
                if (++index[g] < groups[g].size()) {
                    break;
                }
                index[g] = 0;
            }

            // The numbers add only digits to a pattern already checked, so the name is not
            // validated again.
            std::string name = detail::fill(pattern, numbers);
            // The map spans the whole manifest, so it catches a plain name that collides with a
            // family member, as "a2.png" does with "a%d.png 1-3". The key is a copy, which leaves
            // `name` usable in the message and free to be moved below.
            const auto [it, inserted] = firstLine.emplace(name, lineNumber);
            if (!inserted) {
                return fail(lineNumber, "picture " + detail::quoted(name) +
                                            " is listed twice (first on line " +
                                            std::to_string(it->second) + ")");
            }
            result.pictures.push_back(
                Picture{std::move(name), *width, *height, std::string(family), kind, lineNumber});
        }
    }
    return result;
}

}  // namespace art
