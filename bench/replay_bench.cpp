// Replays: the size of a minute of play, and re-driving a 60-second level run headless as the
// scores server does (`headlong --headless --replay FILE --save-dir none`), natively in this
// process and in the WebAssembly build under node (build-web/headlong_node.js, when built), side
// by side with the floor: the same run cut to its first frame, which is the start-up and the
// level's loading alone. Targets: under 10 KB a minute; under 0.2 s native, under 1 s in node.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "app/autopilot.h"
#include "app/options.h"
#include "app/runner.h"
#include "app/setup.h"
#include "content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/input/input.h"
#include "game/data/CarChoice.h"
#include "game/data/LevelChoice.h"
#include "game/level/replays.h"

namespace {
using namespace engine;

namespace fs = std::filesystem;

struct Recorded {
    std::string full, floor;  // the minute's replay file, and its first frame alone
    size_t bytes = 0;
    size_t frames = 0;
};

// One minute of level 12 driven by the autopilot (steering every frame, crashes, pickups),
// recorded by the game itself, written where the runs below read it.
const Recorded& recorded() {
    static Recorded r;
    if (!r.full.empty()) return r;
    app::resetAll();
    log::setEcho(false);
    Random::seed(12);
    content::registerAll();
    replays::install("", "bench", "android");
    LevelChoice::selectedLevel = "level12";
    CarChoice::selectedCar = "playercar06";
    CarChoice::selectedEnv = "city";
    Engine::get().loadScene("city");
    for (int i = 0; i < 60 * 60 && !replays::lastRun().ended; ++i) {
        Input::state().beginFrame();
        app::autopilot::drive();
        Engine::get().performPendingLoad();
        Engine::get().frame(1.0 / 60);
    }
    replays::endRun();
    Replay replay = replays::lastReplay();
    const std::string dir = (fs::temp_directory_path() / "headlong-replay-bench").string();
    fs::create_directories(dir);
    r.full = dir + "/minute.hlr";
    r.floor = dir + "/first-frame.hlr";
    std::string why;
    replay.write(r.full, why);
    r.bytes = replay.encode().size();
    r.frames = replay.frames.size();
    replay.frames.resize(1);
    replay.secondHashes.clear();
    replay.write(r.floor, why);
    app::resetAll();
    return r;
}

void BM_ReplaySizePerMinute(benchmark::State& state) {
    const Recorded& r = recorded();
    for (auto _ : state) benchmark::DoNotOptimize(r.bytes);
    state.counters["seconds_played"] = static_cast<double>(r.frames) / 60;
    state.counters["kb_per_minute"] = static_cast<double>(r.bytes) / 1024.0 * 3600.0 / static_cast<double>(r.frames);
    state.counters["target_kb"] = 10;
}
BENCHMARK(BM_ReplaySizePerMinute)->Iterations(1);

void resimulate(benchmark::State& state, const std::string& file) {
    for (auto _ : state) {
        app::RunOptions o;
        o.headless = true;
        o.replayFile = file;
        o.saveDir = app::kNoSaveDir;
        o.mute = true;
        log::setEcho(false);
        const int status = app::run(o);
        app::resetAll();
        if (status != 0) state.SkipWithError("the replay did not run");
    }
    state.counters["target_s"] = 0.2;
}

// Native, in this process: setting the game up, the level's minute, and its report.
void BM_ResimulateMinuteNative(benchmark::State& state) { resimulate(state, recorded().full); }
void BM_ResimulateFloorNative(benchmark::State& state) { resimulate(state, recorded().floor); }
// Each figure five times over, with its minimum, median and maximum.
template <class B>
void spread(B* b, int iterations) {
    b->Unit(benchmark::kMillisecond)->Iterations(iterations)->Repetitions(5)->UseRealTime()->ReportAggregatesOnly(true);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}
BENCHMARK(BM_ResimulateFloorNative)->Apply([](benchmark::internal::Benchmark* b) { spread(b, 3); });
BENCHMARK(BM_ResimulateMinuteNative)->Apply([](benchmark::internal::Benchmark* b) { spread(b, 3); });

// Under node: the whole process, node's own start included.
void nodeRun(benchmark::State& state, const std::string& file) {
    const fs::path runner = fs::path(HEADLONG_SOURCE_DIR) / "build-web" / "headlong_node.js";
    if (!fs::exists(runner) || std::system("node --version >/dev/null 2>&1") != 0) {
        state.SkipWithError("no build-web/headlong_node.js (scripts/web.sh --build) or no node");
        for (auto _ : state) {
        }
        return;
    }
    const std::string cmd = "node '" + runner.string() + "' --headless --replay '" + file + "' --save-dir none --mute 2>/dev/null";
    for (auto _ : state) {
        const int st = std::system(cmd.c_str());
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) state.SkipWithError("the replay did not run under node");
    }
    state.counters["target_s"] = 1.0;
}
void BM_ResimulateMinuteNode(benchmark::State& state) { nodeRun(state, recorded().full); }
void BM_ResimulateFloorNode(benchmark::State& state) { nodeRun(state, recorded().floor); }
BENCHMARK(BM_ResimulateFloorNode)->Apply([](benchmark::internal::Benchmark* b) { spread(b, 1); });
BENCHMARK(BM_ResimulateMinuteNode)->Apply([](benchmark::internal::Benchmark* b) { spread(b, 1); });

}  // namespace
