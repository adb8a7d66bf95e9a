// Driving-scene costs: one headless frame of the city with a full road of traffic, and a whole
// one-minute run from scene load to the last frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/setup.h"
#include "bench/alloc_counter.h"
#include "bench/headless_game_rig.h"
#include "content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/render/camera.h"
#include "game/data/CommonFunctions.h"
#include "game/level/carscript.h"
#include "game/level/createtrack.h"
#include "game/screens/carselection.h"
#include "game/screens/levelselection.h"

namespace {
using namespace engine;

// A driving scene set up and stepped as a headless run of the runner does it (the GUI frame
// begun each frame, the game's services in place): the frame timed is the runner's frame.
std::unique_ptr<bench::HeadlessGameRig> gRig;

bool open(benchmark::State& state, const char* scene, const char* level) {
    gRig.reset();
    gRig = std::make_unique<bench::HeadlessGameRig>(scene, level);
    if (!gRig->up) state.SkipWithError(gRig->error.c_str());
    return gRig->up;
}
void close() { gRig.reset(); }
void frame() { gRig->frame(); }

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
    if (!open(state, "city", "level1")) return;
    while (Time::sceneTime < 6) frame();  // through the countdown
    placeTraffic();
    for (int i = 0; i < 3; ++i) frame();
    bench::AllocTally tally;
    for (auto _ : state) {
        if (tally.frames() % 240 == 239) {  // the cars pass the camera in about 8 s: put them ahead again
            state.PauseTiming();
            placeTraffic();
            state.ResumeTiming();
        }
        bench::AllocScope scope;
        frame();
        tally.add(scope.count());
    }
    // Spawns (collectibles on their timer) allocate; the frames between them should not.
    tally.report(state, true);
    state.counters["traffic"] = createtrack::totalTrafficVehicles;
    state.counters["triangles"] = static_cast<double>(gRig->platform->stats().triangles);
    close();
}
BENCHMARK(BM_CityFrameTwelveTraffic)->Unit(benchmark::kMicrosecond);

// What each theme asks the renderer to draw 20 s into a run (the budget is 40k triangles in view).
void BM_ThemeFrame(benchmark::State& state) {
    static const char* kScenes[][2] = {{"city", "level1"}, {"jungle", "level2"}, {"snow", "level4"},
                                       {"dry", "level6"}, {"bridge", "level3"}};
    const auto& s = kScenes[state.range(0)];
    if (!open(state, s[0], s[1])) return;
    while (Time::sceneTime < 20) frame();
    for (auto _ : state) frame();
    state.SetLabel(s[0]);
    state.counters["triangles"] = static_cast<double>(gRig->platform->stats().triangles);
    state.counters["meshDraws"] = static_cast<double>(gRig->platform->stats().meshDraws);
    close();
}
BENCHMARK(BM_ThemeFrame)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond)->Iterations(600);

void BM_WholeMinuteRun(benchmark::State& state) {
    for (auto _ : state) {
        if (!open(state, "city", "level1")) return;
        for (int i = 0; i < 3600; ++i) frame();
        benchmark::DoNotOptimize(carscript::carInitialSpeed);
        state.PauseTiming();
        close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WholeMinuteRun)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same city frames as the runner's own headless run of them, timed as its report times them:
// a benchmark whose frame is far from the runner's is measuring a set-up of its own, and says so.
void BM_CityFrameAgreesWithTheRunner(benchmark::State& state) {
    constexpr int kFrames = 1200;
    std::vector<double> ms;
    ms.reserve(kFrames);
    for (auto _ : state) {
        if (!open(state, "city", "level1")) return;
        ms.clear();
        for (int i = 0; i < kFrames; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            frame();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        state.PauseTiming();
        close();
        state.ResumeTiming();
    }
    std::sort(ms.begin(), ms.end());
    const double mine = ms[ms.size() / 2];
    const std::string runner = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "headlong").string();
    const std::filesystem::path save = std::filesystem::temp_directory_path() / "headlong_bench_runner_save";
    std::filesystem::remove_all(save);
    const std::string cmd = runner + " --headless --mute --scene city --level level1 --car playercar00 --seed 1 --frames " +
                            std::to_string(kFrames) + " --save-dir " + save.string() + " --report - 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    std::filesystem::remove_all(save);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    const std::string lastLine = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
    const nlohmann::json report = nlohmann::json::parse(lastLine, nullptr, false);
    if (report.is_discarded() || !report.contains("frame_ms")) {
        state.SkipWithError(("no report from " + runner).c_str());
        return;
    }
    const double theirs = report["frame_ms"]["p50"].get<double>();
    state.counters["bench_p50_us"] = mine * 1000;
    state.counters["runner_p50_us"] = theirs * 1000;
    state.counters["ratio"] = mine / std::max(theirs, 1e-9);
    // Within a factor of 1.5 either way: a shared machine moves both, a different set-up much more.
    if (mine > theirs * 1.5 || mine * 1.5 < theirs)
        state.SkipWithError(("the benchmark's city frame (" + std::to_string(mine * 1000) + " us) is not the runner's (" +
                             std::to_string(theirs * 1000) + " us)").c_str());
}
BENCHMARK(BM_CityFrameAgreesWithTheRunner)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
