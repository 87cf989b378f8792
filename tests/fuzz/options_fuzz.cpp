// libFuzzer target: the command line of the player and the runner, one argument a line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/CommandLine.h"

namespace {

// Every option the front ends share, as a front end's table lists them.
const Option kEvery[] = {
    {"--size", "WxH", "", option::size},
    {"--offline", "", "", option::offline},
    {"--seed", "N", "", option::seed},
    {"--assets", "DIR", "", option::assets},
    {"--writable", "DIR", "", option::writable},
    {"--script", "FILE", "", option::script},
    {"--renderer", "R", "", option::renderer},
    {"--draw-every-frame", "", "", option::drawEveryFrame},
    {"--autoplay", "", "", option::autoplay},
    {"--record", "FILE", "", option::record},
    {"--rounds", "N", "", option::rounds},
    {"--frame-times", "FILE", "", option::frameTimes},
    {"--help", "", "", option::help},
    {"--zoom", "F", "", option::zoom},  // the player's only: last, so that it can be left out
};

// The one call into the option parser; the first byte leaves out --zoom (the runner's set).
RunOptions parse(const std::vector<std::string>& args, bool allowZoom) {
    return parseRunOptions(OptionSet(kEvery).first(std::size(kEvery) - (allowZoom ? 0 : 1)), args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool allowZoom = (data[0] & 1) != 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> args;
    for (std::size_t end = text.find('\n'); !text.empty(); end = text.find('\n')) {
        args.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    try {
        const RunOptions o = parse(args, allowZoom);
        // What parses is within its documented ranges.
        const bool ok =
            o.driver.window.width >= 1 && o.driver.window.height >= 1 &&
            std::isfinite(o.driver.window.width) && std::isfinite(o.driver.window.height) &&
            (o.zoom == 0 || (allowZoom && o.zoom >= 0.1 && o.zoom <= 8)) && o.rounds >= 1;
        if (!ok) {
            std::abort();
        }
    } catch (const UsageError& e) {
        // A message names what is wrong in a line, however long the bad argument.
        if (std::string_view(e.what()).size() > 600) {
            std::abort();
        }
    }
    return 0;
}
