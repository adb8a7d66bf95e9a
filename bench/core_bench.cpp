// Engine frame costs: the update walk over many moving entities, and allocations per frame.
#include <benchmark/benchmark.h>

#include "app/setup.h"
#include "bench/alloc_counter.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {
using namespace engine;

// Two benchmarks time whole engine frames at a fixed 1/60 s step, one over plain moving entities
// and one over repeating calls and waiting coroutines. Each fills the shared engine with its
// scene, runs some untimed frames so that start-up work stays out of the figures, then counts the
// allocations of each timed frame into a tally. Both reset the engine before and after, since its
// state would otherwise carry over into the next benchmark.
class Mover : public Component {
public:
    Vec3 velocity{0, 0, -20};
    void update() override { transform().translate(velocity * Time::deltaTime, Space::World); }
};

void buildMovers(int n) {
    app::resetAll();
    log::setEcho(false);
    for (int i = 0; i < n; ++i) {
        Entity* e = Engine::get().create("mover");
        // Ten columns, one unit of z per entity: i = 57 lands at x = 7, z = 57.
        e->transform().setPosition({static_cast<float>(i % 10), 0, static_cast<float>(i)});
        e->addComponent<Mover>();
    }
    for (int i = 0; i < 3; ++i) Engine::get().frame(1.0 / 60.0);  // starts and warm-up
}

void BM_FrameThousandMovers(benchmark::State& state) {
    buildMovers(1000);
    bench::AllocTally tally;
    for (auto _ : state) {
        // Made anew each pass, so the count read below covers this one frame.
        bench::AllocScope scope;
        Engine::get().frame(1.0 / 60.0);
        tally.add(scope.count());
    }
    tally.report(state);
    app::resetAll();
}
BENCHMARK(BM_FrameThousandMovers)->Unit(benchmark::kMicrosecond);

// A frame with routines, delayed calls and messages in flight: the steady state of a driving scene.
class Busy : public Component {
public:
    void awake() override {
        onMessage("Tick", [this](const MessageArg&) { ++ticks; });
    }
    // The name must match the one registered in awake.
    void start() override { invokeRepeating("Tick", 0.0f, 0.1f); }
    // Never finishes, so every timed frame still has all 100 routines waiting.
    Routine loop() {
        for (;;) co_await wait(0.25f);
    }
    int ticks = 0;
};

void BM_FrameWithSchedulerAndRoutines(benchmark::State& state) {
    app::resetAll();
    log::setEcho(false);
    for (int i = 0; i < 100; ++i) {
        auto* b = Engine::get().create("busy")->addComponent<Busy>();
        b->startRoutine(b->loop());
    }
    // Half a second of game time: enough for about five 0.1 s repeats and two 0.25 s waits before
    // timing starts.
    for (int i = 0; i < 30; ++i) Engine::get().frame(1.0 / 60.0);
    bench::AllocTally tally;
    for (auto _ : state) {
        bench::AllocScope scope;
        Engine::get().frame(1.0 / 60.0);
        tally.add(scope.count());
    }
    tally.report(state);
    app::resetAll();
}
BENCHMARK(BM_FrameWithSchedulerAndRoutines)->Unit(benchmark::kMicrosecond);

}  // namespace
