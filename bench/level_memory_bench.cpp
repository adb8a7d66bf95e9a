// Twenty level clears in one GL run: each level loaded, driven through its countdown, finished
// at its line, its result shown, then the next one loaded, as a run through the game does. What a
// level leaves behind in the GL driver shows as memory that grows clear by clear; the figures are
// the heap in use and the resident set on the level selection after the 2nd and the 20th clear,
// and the C allocations a driving frame makes (the driver's and ours).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/autopilot.h"
#include "bench/alloc_counter.h"
#include "bench/gl_game_rig.h"
#include "content/content.h"
#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "game/level/carscript.h"

namespace {
using namespace engine;

double heapMb() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// VmRSS or VmHWM from /proc/self/status, in MB.
double statusMb(const char* field) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string want = std::string(field) + ":";
    while (std::getline(f, line))
        if (line.rfind(want, 0) == 0) return std::stod(line.substr(want.size())) / 1024.0;
    return 0;
}

void BM_GlTwentyLevelClears(benchmark::State& state) {
    static const char* kLevels[][2] = {{"city", "level1"}, {"jungle", "level2"}, {"bridge", "level3"},
                                       {"snow", "level4"}, {"dry", "level6"}};
    for (auto _ : state) {
        bench::GlGameRig rig;
        if (!rig.up) {
            state.SkipWithError(("no offscreen GL or game: " + rig.error).c_str());
            return;
        }
        Random::seed(1);
        double heap2 = 0, rss2 = 0, peak2 = 0;
        uint64_t driveMallocs = 0, driveFrames = 0;
        for (int clear = 1; clear <= 20; ++clear) {
            const auto& l = kLevels[(clear - 1) % 5];
            content::applySelections({l[0], l[1], "playercar00"});
            Engine::get().loadScene(l[0]);
            while (Time::sceneTime < 6) rig.frame([] { app::autopilot::drive(); });  // the countdown and the swoop
            for (int i = 0; i < 60; ++i) {
                const uint64_t m0 = bench::mallocCount();
                rig.frame([] { app::autopilot::drive(); });
                driveMallocs += bench::mallocCount() - m0;
                ++driveFrames;
            }
            // Over the line, as the finish line's trigger reports it.
            auto* car = Engine::get().findObjectOfType<carscript>();
            Entity* line = engine::find("finishline");
            auto* trigger = line ? line->getComponent<Collider>() : nullptr;
            if (!car || !trigger) {
                state.SkipWithError((std::string(l[0]) + ": no car or finish line to clear the level").c_str());
                return;
            }
            car->onTriggerEnter(*trigger);
            if (!carscript::isLevelCleared) {
                state.SkipWithError((std::string(l[0]) + ": the level did not clear at its finish line").c_str());
                return;
            }
            for (int i = 0; i < 120; ++i) rig.frame();  // the result panel
            // Back to the level selection, where every clear's figures are read.
            Engine::get().loadScene("levelselection");
            for (int i = 0; i < 60; ++i) rig.frame();
            if (clear == 2) heap2 = heapMb(), rss2 = statusMb("VmRSS"), peak2 = statusMb("VmHWM");
        }
        state.counters["heap_mb_after_2"] = heap2;
        state.counters["heap_mb_after_20"] = heapMb();
        state.counters["rss_mb_after_2"] = rss2;
        state.counters["rss_mb_after_20"] = statusMb("VmRSS");
        state.counters["peak_rss_mb_after_2"] = peak2;
        state.counters["peak_rss_mb_after_20"] = statusMb("VmHWM");
        state.counters["c_allocs_per_driving_frame"] =
            static_cast<double>(driveMallocs) / static_cast<double>(driveFrames ? driveFrames : 1);
    }
}
BENCHMARK(BM_GlTwentyLevelClears)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
