// In-game frames: each screen the router builds, opened as the level screen opens it and left
// to settle for 3 s, then stepped frame by frame with a surface attached, as a window would. The
// frame's drawing dominates; the game's own step is included.
#include <benchmark/benchmark.h>

#include <string>

#include "driver/GameDriver.h"
#include "engine/runtime/Director.h"

namespace {

void BM_Screen(benchmark::State& state) {
    DriverOptions options;
    options.window = {static_cast<float>(state.range(1)), static_cast<float>(state.range(2))};
    GameDriver driver(options);
    driver.frames(1);
    if (driver.openLevel(static_cast<int>(state.range(0))) == nullptr) {
        state.SkipWithError("the level did not open");
        return;
    }
    driver.wait(3.0);
    state.SetLabel(driver.screenName());
    engine::director().attachSurface();
    const double dt = engine::director().getAnimationInterval();
    for (auto _ : state) {
        engine::director().stepFrame(dt);
        benchmark::DoNotOptimize(engine::director().getSurface());
    }
    engine::director().detachSurface();
}

void screens(benchmark::internal::Benchmark* b) {
    // The title, the level screen, and each activity once (7 and 9 are second visits).
    for (int level : {0, 20, 1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) {
        b->Args({level, 1024, 768});
        b->Args({level, 1920, 1080});
    }
}
BENCHMARK(BM_Screen)->Name("Screen")->Apply(screens)->Unit(benchmark::kMillisecond);

}  // namespace
