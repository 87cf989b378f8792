// In-game frames over whole plays, every frame drawn as the runner's --draw-every-frame does;
// the mean wall time of a frame (the game's step included) is reported as ms_per_frame.
//   Script/NAME  each level script of tests/scripts from launch, on the 1024 x 768 window the
//                scripts are written for (their taps are placed for its layout);
//   Road         the bot's whole road from launch on a 1920 x 1080 window, with the mean frame of
//                each screen it plays as ms_per_frame.SCREEN.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/Autoplay.h"
#include "driver/CommandLine.h"
#include "driver/GameDriver.h"
#include "driver/Script.h"
#include "engine/runtime/Director.h"

namespace {

std::vector<std::filesystem::path> levelScripts() {
    std::vector<std::filesystem::path> scripts;
    for (const auto& entry :
         std::filesystem::directory_iterator(VELMORA_SOURCE_DIR "/tests/scripts")) {
        if (entry.path().extension() == ".vscript") {
            scripts.push_back(entry.path());
        }
    }
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

void BM_Script(benchmark::State& state, const std::filesystem::path& script) {
    const std::vector<ScriptCommand> commands = parseScript(readScriptFile(script.string()));
    DriverOptions options;
    options.window = {static_cast<float>(state.range(0)), static_cast<float>(state.range(1))};
    double frames = 0, seconds = 0;
    for (auto _ : state) {
        GameDriver driver(options);
        engine::director().attachSurface();
        std::ostringstream dumps;
        ScriptRunner runner(driver, dumps);
        const auto start = std::chrono::steady_clock::now();
        runner.run(commands);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += driver.time() / engine::director().getAnimationInterval();
        engine::director().detachSurface();
    }
    state.counters["frames"] = frames;
    state.counters["ms_per_frame"] = frames > 0 ? 1000 * seconds / frames : 0;
}

void BM_Road(benchmark::State& state) {
    DriverOptions options;
    options.window = {static_cast<float>(state.range(0)), static_cast<float>(state.range(1))};
    std::map<std::string, std::pair<double, int>> perScreen;  // seconds, frames
    for (auto _ : state) {
        GameDriver driver(options);
        engine::director().attachSurface();
        auto last = std::chrono::steady_clock::now();
        driver.setFrameHook([&] {
            const auto now = std::chrono::steady_clock::now();
            auto& [seconds, frames] = perScreen[driver.screenName()];
            seconds += std::chrono::duration<double>(now - last).count();
            ++frames;
            last = now;
        });
        std::ostringstream log;
        if (!playRoad(driver, 1, log)) {
            state.SkipWithError(log.str().c_str());
        }
        driver.setFrameHook(nullptr);
        engine::director().detachSurface();
    }
    for (const auto& [screen, total] : perScreen) {
        state.counters["ms_per_frame." + screen] = 1000 * total.first / total.second;
    }
}
BENCHMARK(BM_Road)->Name("Road")->Args({1920, 1080})->Unit(benchmark::kMillisecond)->Iterations(1);

const bool registered = [] {
    for (const auto& script : levelScripts()) {
        benchmark::RegisterBenchmark(("Script/" + script.stem().string()).c_str(), BM_Script,
                                     script)
            ->Args({1024, 768})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    return true;
}();

}  // namespace
