// libFuzzer target: the runner's script language.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "driver/Script.h"

namespace {
// Parses the input as a script and aborts if an accepted command holds a value out of range, or if
// a rejection does not point at a line.
bool sanePoint(engine::Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) <= 10000 &&
           std::abs(p.y) <= 10000;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        // Every command that parses lies within the sane ranges.
        for (const ScriptCommand& c : parseScript(text)) {
            // Both points are checked whatever the op, while moves is bounded for Drag alone.
            const bool ok =
                c.line >= 1 && sanePoint(c.at) && sanePoint(c.to) && c.seconds >= 0 &&
                c.seconds <= 3600 && c.touchId >= 0 && c.touchId <= 99 &&
                (c.op != ScriptCommand::Op::Drag || (c.moves >= 1 && c.moves <= 100000));
            if (!ok) {
                std::abort();
            }
        }
    } catch (const ScriptError& e) {
        // rfind from position 0 can match only at the start, so this tests for a prefix. An
        // exception of another type is not caught here and ends the run as a crash.
        if (e.line() < 1 || std::string_view(e.what()).rfind("line ", 0) != 0) {
            std::abort();
        }
    }
    return 0;
}
