// Driving-scene costs: one headless frame of the city with a full road of traffic, and a whole
// one-minute run from scene load to the last frame.
#include <benchmark/benchmark.h>

#include "app/setup.h"
#include "bench/alloc_counter.h"
#include "content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/platform/headless/headless_platform.h"
#include "engine/render/camera.h"
#include "game/data/CommonFunctions.h"
#include "game/level/carscript.h"
#include "game/level/createtrack.h"
#include "game/screens/carselection.h"
#include "game/screens/levelselection.h"

namespace {
using namespace engine;

constexpr double kDt = 1.0 / 60;

// The headless backend counts what would be drawn, as in a headless run.
HeadlessPlatform gPlatform;

void open(const char* scene, const char* level) {
    app::resetAll();
    log::setEcho(false);
    std::string err;
    PlatformConfig cfg;
    gPlatform.init(cfg, err);
    Random::seed(1);
    content::registerAll();
    levelselection::selectedLevel = level;
    carselection::selectedCar = "playercar00";
    carselection::selectedEnv = scene;
    Engine::get().loadScene(scene);
}
void openCity() { open("city", "level1"); }

// Twelve oncoming cars spread over the road ahead of the camera, in the four lanes.
void placeTraffic() {
    Entity* pool = Engine::get().find("trafficcars");
    const float cz = Camera::main()->transform().position().z;
    for (int i = 0; i < 12; ++i) {
        Entity& car = pool->transform().child(static_cast<size_t>(i))->entity();
        car.setActive(true);
        car.transform().setPosition({CommonFunctions::getVehiclePos(i % 4), 0, cz - 150 - 60.0f * static_cast<float>(i)});
        car.transform().setEulerAngles({0, 180, 0});
    }
    createtrack::totalTrafficVehicles = 12;  // the builder's waves are skipped while the road is full
}

void BM_CityFrameTwelveTraffic(benchmark::State& state) {
    openCity();
    while (Time::sceneTime < 6) Engine::get().frame(kDt);  // through the countdown
    placeTraffic();
    for (int i = 0; i < 3; ++i) Engine::get().frame(kDt);
    bench::AllocTally tally;
    for (auto _ : state) {
        if (tally.frames() % 240 == 239) {  // the cars pass the camera in about 8 s: put them ahead again
            state.PauseTiming();
            placeTraffic();
            state.ResumeTiming();
        }
        bench::AllocScope scope;
        Engine::get().frame(kDt);
        tally.add(scope.count());
    }
    // Spawns (collectibles on their timer) allocate; the frames between them should not.
    tally.report(state, true);
    state.counters["traffic"] = createtrack::totalTrafficVehicles;
    state.counters["triangles"] = static_cast<double>(gPlatform.stats().triangles);
    gPlatform.shutdown();
    app::resetAll();
}
BENCHMARK(BM_CityFrameTwelveTraffic)->Unit(benchmark::kMicrosecond);

// What each theme asks the renderer to draw 20 s into a run (the budget is 40k triangles in view).
void BM_ThemeFrame(benchmark::State& state) {
    static const char* kScenes[][2] = {{"city", "level1"}, {"jungle", "level2"}, {"snow", "level4"},
                                       {"dry", "level6"}, {"bridge", "level3"}};
    const auto& s = kScenes[state.range(0)];
    open(s[0], s[1]);
    while (Time::sceneTime < 20) Engine::get().frame(kDt);
    for (auto _ : state) Engine::get().frame(kDt);
    state.SetLabel(s[0]);
    state.counters["triangles"] = static_cast<double>(gPlatform.stats().triangles);
    state.counters["meshDraws"] = static_cast<double>(gPlatform.stats().meshDraws);
    gPlatform.shutdown();
    app::resetAll();
}
BENCHMARK(BM_ThemeFrame)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond)->Iterations(600);

void BM_WholeMinuteRun(benchmark::State& state) {
    for (auto _ : state) {
        openCity();
        for (int i = 0; i < 3600; ++i) Engine::get().frame(kDt);
        benchmark::DoNotOptimize(carscript::carInitialSpeed);
        gPlatform.shutdown();
    }
    app::resetAll();
}
BENCHMARK(BM_WholeMinuteRun)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
