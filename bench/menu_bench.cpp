// The front end on the GL backend at 1280x720 offscreen, uncapped: a still main-menu frame (after
// its intro) to set against BM_GlFrameClearOnly, and the main menu's load, from a frame of the
// splash to the menu's first frame shown.
#include <benchmark/benchmark.h>

#include <chrono>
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

namespace {
using namespace engine;

using MenuRig = bench::GlGameRig;

void BM_GlMainMenuFrame(benchmark::State& state) {
    MenuRig rig;
    if (!rig.up) {
        state.SkipWithError(("no offscreen GL: " + rig.error).c_str());
        return;
    }
    Engine::get().loadScene("mainmenu");
    while (Time::sceneTime < 4.5) rig.frame();  // the intro and the tyre's spin are over
    if (const char* dir = std::getenv("HEADLONG_BENCH_SHOTS")) {
        std::string error;
        if (!rig.platform->screenshot(std::string(dir) + "/render_mainmenu.png", error)) std::fprintf(stderr, "menu bench: %s\n", error.c_str());
    }
    for (auto _ : state) rig.frame();
    state.counters["triangles"] = static_cast<double>(rig.platform->stats().triangles);
    state.counters["draw_calls"] = static_cast<double>(rig.platform->stats().drawCalls);
}
BENCHMARK(BM_GlMainMenuFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// The load the splash asks for when its fade ends: the old scene out, the menu built, started and
// drawn. Its textures are made once per process, so later loads reuse them as a real run does.
void BM_GlMainMenuLoad(benchmark::State& state) {
    MenuRig rig;
    if (!rig.up) {
        state.SkipWithError(("no offscreen GL: " + rig.error).c_str());
        return;
    }
    double first = -1;
    for (auto _ : state) {
        Engine::get().loadScene("splash");
        for (int i = 0; i < 3; ++i) rig.frame();
        auto t0 = std::chrono::steady_clock::now();
        Engine::get().loadScene("mainmenu");
        rig.frame();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (first < 0) first = s;
        state.SetIterationTime(s);
    }
    state.counters["first_load_ms"] = first * 1000;  // the run's own: the menu's icons are made then
}
BENCHMARK(BM_GlMainMenuLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace
