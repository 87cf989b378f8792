// The engine's own bookkeeping per frame: timers, actions and scene switching, no drawing.
#include <benchmark/benchmark.h>

#include "engine/actions/Actions.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/Scheduler.h"

using namespace engine;

namespace {

// Resets the director first, so no earlier scene is carried over. The first `timers` nodes get a
// timer each.
void buildScene(int nodes, int timers) {
    director().reset();
    auto scene = Scene::create();
    Scene* root = scene.get();
    director().runWithScene(std::move(scene));
    Node* layer = root->addChild(Layer::create());
    for (int i = 0; i < nodes; ++i) {
        Node* n = layer->addChild(Node::create(), i % 7);
        n->setPosition(static_cast<float>(i % 1024), static_cast<float>(i % 768));
        // The two moves cancel out and the scale ends at 1.0, so endless repeats do not drift; `i
        // % 5` varies the first move from 0.5 to 0.9 s.
        n->runAction(RepeatForever::create(Sequence::create(
            Spawn::create(MoveBy::create(0.5 + (i % 5) * 0.1, {10, 5}), ScaleTo::create(0.5, 1.2f)),
            MoveBy::create(0.5, {-10, -5}), ScaleTo::create(0.3, 1.0f))));
        if (i < timers) {
            // The callback holds a bare node pointer, so it must not run once the node is
            // destroyed.
            scheduler().schedule(
                n, "tick", [n](float) { n->setOpacity(255 - n->getOpacity()); }, 0.1);
        }
    }
}

void BM_FrameStep(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    // The timer count stays at 100 for every size, so only nodes and their actions grow.
    buildScene(nodes, 100);
    for (auto _ : state) {
        director().stepFrame(1.0 / 60.0);
    }
    // The inverted rate is seconds per node and frame: 1000 nodes stepped in 50 us give 50 ns.
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * nodes,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    director().reset();
}

// Destroying a scene of N nodes, each running an action, a tenth of them with a timer: the cost
// per node must not grow with N.
void BM_Teardown(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        buildScene(nodes, nodes / 10);
        // Untimed, so the teardown meets a scene that has already been stepped.
        director().stepFrame(1.0 / 60.0);
        state.ResumeTiming();
        // The only timed call; the reset inside buildScene falls in the paused part.
        director().reset();
    }
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * nodes,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_FrameStep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Teardown)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
