// Reading JSON in tests: the dumps of the driver and the runner, parsed with nlohmann-json.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testjson {

// Objects keep their members in the order written, as the dump's contract has them. Read
// members with at(), which throws (a failed test) where operator[] on a missing one is
// undefined.
using Json = nlohmann::ordered_json;

// The value of `text`, or nothing when it is not exactly one JSON value.
inline std::optional<Json> parse(const std::string& text) {
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

// An object's member names, in order.
inline std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) {
        out.push_back(key);
    }
    return out;
}

}  // namespace testjson
