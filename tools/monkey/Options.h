// The command line the monkeys share: --events N, --seed N, --quiet, --help, and the few
// options of each monkey's own.
#pragma once

#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/Numbers.h"

namespace monkey {

struct Options {
    long events = 0;
    std::uint64_t seed = 1;
    bool quiet = false;
    std::map<std::string, std::string, std::less<>> values;  // a monkey's own options, as given
};

// A monkey's own option: a flag, or one that takes a value ("--screen S").
struct ExtraOption {
    std::string_view name;
    bool takesValue;
};

// Reads the arguments after the program's name. Null when the program is to exit at once with
// `exitStatus`: 0 after --help (the usage on standard output), 1 after a bad argument (what is
// wrong, "PROGRAM: ...", and the usage on standard error). A flag given is in `values` with an
// empty value.
inline std::optional<Options> readOptions(std::string_view program, std::string_view usage,
                                          const std::vector<std::string>& args, long events,
                                          const std::vector<ExtraOption>& extras, int& exitStatus) {
    Options options;
    options.events = events;
    auto fail = [&](const std::string& what, bool showUsage) -> std::optional<Options> {
        std::cerr << program << ": " << what << '\n' << (showUsage ? usage : "");
        exitStatus = 1;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const std::string* value = i + 1 < args.size() ? &args[i + 1] : nullptr;
        if (a == "--help") {
            std::cout << usage;
            exitStatus = 0;
            return std::nullopt;
        }
        if (a == "--quiet") {
            options.quiet = true;
            continue;
        }
        if (a == "--events" || a == "--seed") {
            if (value == nullptr) {
                return fail(a + " needs a value", true);
            }
            ++i;
            if (a == "--events") {
                const auto n = toInteger<long>(*value);
                if (!n || *n < 1) {
                    return fail("--events needs a whole number of at least 1", false);
                }
                options.events = *n;
            } else {
                const auto n = toInteger<std::uint64_t>(*value);
                if (!n) {
                    return fail("--seed needs a whole number from 0 to 18446744073709551615",
                                false);
                }
                options.seed = *n;
            }
            continue;
        }
        const ExtraOption* extra = nullptr;
        for (const ExtraOption& e : extras) {
            if (e.name == a) {
                extra = &e;
            }
        }
        if (extra == nullptr) {
            return fail("bad argument " + inQuotes(a), true);
        }
        if (extra->takesValue && value == nullptr) {
            return fail(a + " needs a value", true);
        }
        options.values[a] = extra->takesValue ? args[++i] : "";
    }
    return options;
}

}  // namespace monkey
