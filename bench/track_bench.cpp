// Frame cost of the track builder and the traffic and scenery actors with a full road: twelve
// traffic cars driving with spinning wheels, the remover on each, the road recycling and a
// fly-over in flight. No rendering; the figure is the game-side cost of a driving frame.
#include <benchmark/benchmark.h>

#include "app/setup.h"
#include "bench/alloc_counter.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "game/level/TrafficCar.h"
#include "game/level/airplane.h"
#include "game/level/carscript.h"
#include "game/level/createtrack.h"
#include "game/level/gameplayUI.h"
#include "game/level/removeobjects.h"
#include "game/level/rotatewheel.h"
#include "game/screens/carselection.h"
#include "game/screens/levelselection.h"

namespace {
using namespace engine;

createtrack* buildTrack() {
    app::resetAll();
    log::setEcho(false);
    levelselection::selectedLevel = "level1";
    carselection::selectedEnv = "city";
    carscript::isGameOver = carscript::isLevelCleared = gameplayUI::isGamePaused = false;
    carscript::carMaxSpeed = carscript::carInitialSpeed = 100;
    Engine& eng = Engine::get();
    Entity* cam = eng.create("Main Camera");
    cam->tag = "MainCamera";
    cam->addComponent<Camera>();
    cam->transform().setPosition({0, 3, 100});
    Entity* roads = eng.create("roads");
    for (int i = 0; i < 2; ++i) eng.create("road", roads)->transform().setPosition({0, 0, -516.0f * i});
    Entity* pool = eng.create("trafficcars");
    for (int i = 0; i < 13; ++i) {
        Entity* car = eng.create("traffic", pool);
        car->addComponent<TrafficCar>();
        car->addComponent<removeobjects>();
        for (int w = 0; w < 4; ++w) eng.create("wheel", car)->addComponent<rotatewheel>()->rotationSide = "right";
        car->setActive(false);
    }
    Entity* plane = eng.create("airplane");
    plane->addComponent<airplane>();
    eng.create("prop", plane)->addComponent<rotatewheel>()->rotationSide = "plane";
    auto* track = eng.create("track")->addComponent<createtrack>();
    eng.frame(1.0 / 60.0);
    return track;
}

// Twelve cars on the road, 500 to 600 ahead, and a plane crossing far ahead.
void fillRoad(createtrack* track) {
    createtrack::totalTrafficVehicles = 0;
    track->trafficVehicleLoopMin = 12;
    track->trafficVehicleLoopMax = 13;
    track->distBetCarMin = 1;
    track->distBetCarMax = 5;
    track->AddTrafficVehicle1();
    createtrack::planePosition = "left";
    Entity* plane = track->airplane.get();
    plane->setActive(true);
    plane->transform().setPosition({1e6f, 8.66f, -500});
}

void BM_TrackFrameTwelveCars(benchmark::State& state) {
    createtrack* track = buildTrack();
    fillRoad(track);
    for (int i = 0; i < 3; ++i) Engine::get().frame(1.0 / 60.0);
    uint64_t allocs = 0, frames = 0;
    for (auto _ : state) {
        bench::AllocScope scope;
        Engine::get().frame(1.0 / 60.0);
        allocs += scope.count();
        // Put the cars back before they reach the camera, so the road stays full (not timed).
        if (++frames % 600 == 0) {
            state.PauseTiming();
            fillRoad(track);
            state.ResumeTiming();
        }
    }
    state.counters["traffic"] = createtrack::totalTrafficVehicles;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    app::resetAll();
}
BENCHMARK(BM_TrackFrameTwelveCars)->Unit(benchmark::kMicrosecond);

}  // namespace
