// A frame of a whole level played to its end: level 12 in the city, the heaviest traffic of that
// theme, driven by the autopilot so crashes, pickups, the clock and the progress bar all run.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/autopilot.h"
#include "app/setup.h"
#include "bench/alloc_counter.h"
#include "bench/headless_game_rig.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/level/carscript.h"

namespace {
using namespace engine;

// Set up and stepped as a headless run of the runner does it (see HeadlessGameRig).
std::unique_ptr<bench::HeadlessGameRig> gRig;
uint64_t gRuns = 0;

bool openLevel12(benchmark::State& state) {
    gRig.reset();
    // playercar06 is fast enough to make the finish in time.
    gRig = std::make_unique<bench::HeadlessGameRig>("city", "level12", "playercar06", 1 + gRuns++);
    if (!gRig->up) {
        state.SkipWithError(gRig->error.c_str());
        return false;
    }
    while (Time::sceneTime < 6) gRig->frame();  // through the countdown
    return true;
}

void BM_Level12RunFrame(benchmark::State& state) {
    gRuns = 0;
    if (!openLevel12(state)) return;
    bench::AllocTally tally;
    uint64_t cleared = 0;
    for (auto _ : state) {
        if (carscript::isLevelCleared || carscript::isGameOver) {  // the run is over: play it again
            state.PauseTiming();
            cleared += carscript::isLevelCleared;
            if (!openLevel12(state)) return;
            state.ResumeTiming();
        }
        bench::AllocScope scope;
        app::autopilot::drive();
        gRig->frame();
        tally.add(scope.count());
    }
    // Spawns (pickups, explosions) allocate when they happen; the frames between them should not.
    tally.report(state, true);
    state.counters["runs"] = static_cast<double>(gRuns);
    state.counters["cleared"] = static_cast<double>(cleared);
    gRig.reset();
}
// About two and a half runs of the level.
BENCHMARK(BM_Level12RunFrame)->Unit(benchmark::kMicrosecond)->Iterations(12000);

}  // namespace
