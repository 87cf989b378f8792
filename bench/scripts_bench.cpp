// In-game frames over whole plays, every frame drawn as the runner's --draw-every-frame does;
// the wall time of each frame (the game's step included) is taken, and each play reports the mean
// frame (ms_per_frame) and, for each screen it plays, the mean, median, 99th percentile and
// longest frame (mean_ms.SCREEN, p50_ms.SCREEN, p99_ms.SCREEN, max_ms.SCREEN) and its frames.
// Each play is repeated (5 times); the medians over the repetitions are the figures to read.
//   Script/NAME  each level script of tests/scripts from launch, on the 1024 x 768 window the
//                scripts are written for (their taps are placed for its layout);
//   Road         the bot's whole road from launch on a 1920 x 1080 window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

constexpr int kRepetitions = 5;

// The wall time of each frame, by the screen it was drawn on.
class FrameTimes {
  public:
    void watch(GameDriver& driver) {
        last_ = std::chrono::steady_clock::now();
        driver.setFrameHook([this, &driver] {
            const auto now = std::chrono::steady_clock::now();
            const double ms = std::chrono::duration<double, std::milli>(now - last_).count();
            byScreen_[driver.screenName()].push_back(ms);
            all_.push_back(ms);
            last_ = now;
        });
    }

    void report(benchmark::State& state) const {
        double total = 0;
        for (double ms : all_) {
            total += ms;
        }
        state.counters["frames"] = static_cast<double>(all_.size());
        state.counters["ms_per_frame"] =
            all_.empty() ? 0 : total / static_cast<double>(all_.size());
        report(state, "", all_);
        for (const auto& [screen, times] : byScreen_) {
            report(state, "." + screen, times);
        }
    }

  private:
    // The value below which a fraction q of the frames lie (nearest rank).
    static double quantile(std::vector<double> sorted, double q) {
        const auto rank =
            static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
        return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
    }
    static void report(benchmark::State& state, const std::string& suffix,
                       std::vector<double> times) {
        if (times.empty()) {
            return;
        }
        std::sort(times.begin(), times.end());
        double total = 0;
        for (double ms : times) {
            total += ms;
        }
        if (!suffix.empty()) {
            state.counters["frames" + suffix] = static_cast<double>(times.size());
            state.counters["mean_ms" + suffix] = total / static_cast<double>(times.size());
        }
        state.counters["p50_ms" + suffix] = quantile(times, 0.5);
        state.counters["p99_ms" + suffix] = quantile(times, 0.99);
        state.counters["max_ms" + suffix] = times.back();
    }

    std::chrono::steady_clock::time_point last_;
    std::map<std::string, std::vector<double>> byScreen_;
    std::vector<double> all_;
};

void BM_Script(benchmark::State& state, const std::filesystem::path& script) {
    const std::vector<ScriptCommand> commands = parseScript(readScriptFile(script.string()));
    DriverOptions options;
    options.window = {static_cast<float>(state.range(0)), static_cast<float>(state.range(1))};
    FrameTimes times;
    for (auto _ : state) {
        GameDriver driver(options);
        engine::director().attachSurface();
        std::ostringstream dumps;
        ScriptRunner runner(driver, dumps);
        times.watch(driver);
        runner.run(commands);
        driver.setFrameHook(nullptr);
        engine::director().detachSurface();
    }
    times.report(state);
}

void BM_Road(benchmark::State& state) {
    DriverOptions options;
    options.window = {static_cast<float>(state.range(0)), static_cast<float>(state.range(1))};
    FrameTimes times;
    for (auto _ : state) {
        GameDriver driver(options);
        engine::director().attachSurface();
        times.watch(driver);
        std::ostringstream log;
        if (!playRoad(driver, 1, log)) {
            state.SkipWithError(log.str().c_str());
        }
        driver.setFrameHook(nullptr);
        engine::director().detachSurface();
    }
    times.report(state);
}
BENCHMARK(BM_Road)
    ->Name("Road")
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions);

const bool registered = [] {
    for (const auto& script : levelScripts()) {
        benchmark::RegisterBenchmark(("Script/" + script.stem().string()).c_str(), BM_Script,
                                     script)
            ->Args({1024, 768})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(kRepetitions);
    }
    return true;
}();

}  // namespace
