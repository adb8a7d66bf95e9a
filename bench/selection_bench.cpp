// The car selection on the GL backend at 1280x720, uncapped: a frame with the ten car models in
// the scene (one shown turning, nine waiting off screen), to set against BM_GlFrameClearOnly; and
// the carousel's scene load, from the request to its first frame shown.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/gl_game_rig.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/sdl/sdl_platform.h"
#include "engine/render/gui.h"
#include "game/screens/levelselection.h"

namespace {
using namespace engine;

// The car selection reads the selected level's theme when a car is chosen; level 1 as from a run.
struct GameOnGl : bench::GlGameRig {
    GameOnGl() { levelselection::selectedLevel = "level1"; }
};

void BM_GlCarSelectionFrame(benchmark::State& state) {
    GameOnGl g;
    if (!g.up) {
        state.SkipWithError(("no offscreen GL: " + g.error).c_str());
        return;
    }
    Engine::get().loadScene("carselection");
    while (Time::sceneTime < 1.5) g.frame();  // the first car has come in and turns
    if (const char* dir = std::getenv("HEADLONG_BENCH_SHOTS")) {
        std::string error;
        if (!g.platform->screenshot(std::string(dir) + "/render_carselection.png", error))
            std::fprintf(stderr, "selection bench: %s\n", error.c_str());
    }
    g.engineMs = g.finishMs = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        g.frame();
        ++frames;
    }
    state.counters["engine_ms"] = g.engineMs / static_cast<double>(frames);
    state.counters["finish_ms"] = g.finishMs / static_cast<double>(frames);
    state.counters["triangles"] = static_cast<double>(g.platform->stats().triangles);
    state.counters["draw_calls"] = static_cast<double>(g.platform->stats().drawCalls);
}
BENCHMARK(BM_GlCarSelectionFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// From the load request in level selection to the carousel's first frame shown: building the ten
// cars, the cards and the windows, and the first upload. The first load in a process also makes
// the car meshes and the backdrop; `first_ms` is that one.
void BM_GlCarSelectionLoad(benchmark::State& state) {
    GameOnGl g;
    if (!g.up) {
        state.SkipWithError(("no offscreen GL: " + g.error).c_str());
        return;
    }
    double first = -1;
    for (auto _ : state) {
        state.PauseTiming();
        Engine::get().loadScene("levelselection");
        for (int i = 0; i < 5; ++i) g.frame();
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        Engine::get().loadScene("carselection");
        g.frame();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (first < 0) first = ms;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["first_ms"] = first;
}
BENCHMARK(BM_GlCarSelectionLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
