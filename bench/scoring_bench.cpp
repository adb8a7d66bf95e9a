// A frame of a whole level played to its end: level 12 in the city, the heaviest traffic of that
// theme, driven by the autopilot so crashes, pickups, the clock and the progress bar all run.
#include <benchmark/benchmark.h>

#include "app/autopilot.h"
#include "app/setup.h"
#include "bench/alloc_counter.h"
#include "content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/platform/headless/headless_platform.h"
#include "engine/render/gui.h"
#include "game/level/carscript.h"
#include "game/screens/carselection.h"
#include "game/screens/levelselection.h"

namespace {
using namespace engine;

constexpr double kDt = 1.0 / 60;

HeadlessPlatform gPlatform;
GuiSystem gGui;
uint64_t gRuns = 0;

void openLevel12() {
    app::resetAll();
    log::setEcho(false);
    std::string err;
    PlatformConfig cfg;
    gPlatform.init(cfg, err);
    Random::seed(1 + gRuns++);
    content::registerAll();
    levelselection::selectedLevel = "level12";
    carselection::selectedCar = "playercar06";  // fast enough to make the finish in time
    carselection::selectedEnv = "city";
    Engine::get().loadScene("city");
    Engine::get().addSystem(&gGui);  // the progress bar draws in the GUI pass
    while (Time::sceneTime < 6) Engine::get().frame(kDt);  // through the countdown
}

void BM_Level12RunFrame(benchmark::State& state) {
    gRuns = 0;
    openLevel12();
    bench::AllocTally tally;
    uint64_t cleared = 0;
    for (auto _ : state) {
        if (carscript::isLevelCleared || carscript::isGameOver) {  // the run is over: play it again
            state.PauseTiming();
            cleared += carscript::isLevelCleared;
            gPlatform.shutdown();
            openLevel12();
            state.ResumeTiming();
        }
        bench::AllocScope scope;
        app::autopilot::drive();
        Engine::get().frame(kDt);
        tally.add(scope.count());
    }
    // Spawns (pickups, explosions) allocate when they happen; the frames between them should not.
    tally.report(state, true);
    state.counters["runs"] = static_cast<double>(gRuns);
    state.counters["cleared"] = static_cast<double>(cleared);
    gPlatform.shutdown();
    app::resetAll();
}
// About two and a half runs of the level.
BENCHMARK(BM_Level12RunFrame)->Unit(benchmark::kMicrosecond)->Iterations(12000);

}  // namespace
