// GL frame costs at 1280x720 offscreen, vsync and frame cap off: a clear-only frame against a
// scene of 300 lit boxes, 30 text labels and a GUI overlay; and start-up to the first frame.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/setup.h"
#include "bench/alloc_counter.h"
#include "bench/gl_game_rig.h"
#include "content/content.h"
#include "content/shapes.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/sdl/sdl_platform.h"
#include "engine/render/camera.h"
#include "engine/render/gui.h"
#include "engine/render/renderer.h"
#include "game/screens/carselection.h"
#include "game/screens/levelselection.h"

namespace {
using namespace engine;

class Overlay : public Component {
public:
    GuiStyle panel, text;
    void awake() override {
        panel.background = Color::rgb(0x2b2550, 0.85f);
        panel.radius = 12;
        panel.fontSize = 28;
        text.fontSize = 22;
        text.outlineColor = Color::black();
        text.alignment = GuiAlign::MiddleLeft;
    }
    void onGUI() override {
        gui::box(Rect{20, 20, 260, 60}, "TIME 01:23", &panel);
        gui::box(Rect{1000, 20, 260, 60}, "SPEED 123", &panel);
        for (int i = 0; i < 6; ++i) gui::label(Rect{20, 120.0f + 40.0f * static_cast<float>(i), 400, 36}, "POINTS 4500", &text);
        gui::button(Rect{540, 600, 200, 80}, "PAUSE", &panel);
    }
};

double processCpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// Offscreen at 1280x720 with vsync and the frame cap off: what a frame costs, not what it waits for.
PlatformConfig uncapped() {
    PlatformConfig cfg;
    cfg.offscreen = true;
    cfg.vsync = false;
    cfg.fpsCap = 0;
    cfg.mute = true;
    return cfg;
}

struct Rig {
    GuiSystem gui;
    std::unique_ptr<SdlPlatform> platform = std::make_unique<SdlPlatform>();
    bool up = false;
    // `parts`: 1 boxes, 2 labels, 4 GUI overlay.
    explicit Rig(int parts) {
        app::resetAll();
        log::setEcho(false);
        Engine::get().addSystem(&gui);
        std::string error;
        up = platform->init(uncapped(), error);
        if (!up) {
            std::fprintf(stderr, "render bench: %s\n", error.c_str());
            return;
        }
        Entity* cam = Engine::get().create("cam");
        auto* c = cam->addComponent<Camera>();
        c->clearFlags = ClearFlags::SolidColor;
        cam->transform().setPosition({0, 8, -14});
        cam->transform().setEulerAngles({25, 0, 0});
        Entity* sun = Engine::get().create("sun");
        sun->addComponent<Light>();
        sun->transform().setEulerAngles({50, -30, 0});
        auto mat = content::shapes::litMaterial();
        for (int i = 0; i < ((parts & 1) ? 300 : 0); ++i) {
            Entity* b = Engine::get().create("box");
            b->addComponent<MeshRenderer>(content::shapes::box({0.8f, 0.8f, 0.8f}, Color::rgb(0x3070e0 + 0x101 * static_cast<uint32_t>(i % 50))), mat);
            b->transform().setPosition({static_cast<float>(i % 20) - 9.5f, 0, static_cast<float>(i / 20) * 2.0f});
            b->transform().setEulerAngles({0, static_cast<float>(i * 13), 0});
        }
        for (int i = 0; i < ((parts & 2) ? 30 : 0); ++i) {
            Entity* l = Engine::get().create("label");
            auto* t = l->addComponent<TextLabel>();
            t->setText("LABEL " + std::to_string(i));
            t->characterSize = 0.5f;
            t->outline = 0.06f;
            l->transform().setPosition({static_cast<float>(i % 6) * 3 - 7.5f, 2, static_cast<float>(i / 6) * 5.0f});
        }
        if (parts & 4) Engine::get().create("hud")->addComponent<Overlay>();
    }
    ~Rig() {
        if (platform) platform->shutdown();
        app::resetAll();
    }
    // Where a frame's time goes: the game thread's own part (update, and the driver's vertex and
    // set-up work behind the draw calls), then waiting for the rasteriser's threads to finish.
    double engineMs = 0, finishMs = 0;
    void frame() {
        auto t0 = std::chrono::steady_clock::now();
        Engine::get().frame(1.0 / 60.0);
        auto t1 = std::chrono::steady_clock::now();
        platform->present();
        platform->finish();
        auto t2 = std::chrono::steady_clock::now();
        engineMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        finishMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
};

void runFrames(benchmark::State& state, int parts) {
    Rig rig(parts);
    if (!rig.up) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    for (int i = 0; i < 10; ++i) rig.frame();  // shaders compiled, buffers made
    // HEADLONG_BENCH_SHOTS=DIR keeps a picture of each measured scene, to see what is timed.
    if (const char* dir = std::getenv("HEADLONG_BENCH_SHOTS")) {
        std::string error, path = std::string(dir) + "/render_parts" + std::to_string(parts) + ".png";
        if (!rig.platform->screenshot(path, error)) std::fprintf(stderr, "render bench: %s\n", error.c_str());
    }
    uint64_t allocs = 0, frames = 0;
    rig.engineMs = rig.finishMs = 0;
    for (auto _ : state) {
        bench::AllocScope scope;
        rig.frame();
        allocs += scope.count();
        ++frames;
    }
    // Our own (operator new) allocations; the GL driver's are its business.
    state.counters["engine_ms"] = rig.engineMs / static_cast<double>(frames);
    state.counters["finish_ms"] = rig.finishMs / static_cast<double>(frames);
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    RenderStats s = rig.platform->stats();
    state.counters["draw_calls"] = static_cast<double>(s.drawCalls);
    state.counters["triangles"] = static_cast<double>(s.triangles);
}

void BM_GlFrameClearOnly(benchmark::State& state) { runFrames(state, 0); }
void BM_GlFrame300BoxesLabelsGui(benchmark::State& state) { runFrames(state, 7); }
// Each part alone, to see where a frame's time goes.
void BM_GlFramePart(benchmark::State& state) { runFrames(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_GlFramePart)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlFrameClearOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_GlFrame300BoxesLabelsGui)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// Platform start (video, context, shaders, font) to the first frame presented, in process.
void BM_GlStartToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        Rig rig(0);
        if (!rig.up) {
            state.SkipWithError("no offscreen GL");
            return;
        }
        rig.frame();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
BENCHMARK(BM_GlStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// A real driving frame on the software rasteriser: a theme at 1280x720 with the level running,
// uncapped, so the figure is what a frame costs and not the 60 fps cap. The second argument
// pauses the run (Escape, as a player would) once the car is under way.
const char* const kThemes[] = {"city", "jungle", "snow", "dry", "bridge"};

void BM_GlThemeFrame(benchmark::State& state) {
    bench::GlGameRig rig;
    if (!rig.up) {
        state.SkipWithError(("no offscreen GL or game: " + rig.error).c_str());
        return;
    }
    auto& platform = rig.platform;
    std::string error;
    const std::string theme = kThemes[state.range(0)];
    const bool paused = state.range(1) != 0;
    Random::seed(1);
    content::applySelections({theme, "level1", "playercar00"});
    Engine::get().loadScene(theme);
    auto frame = [&] { rig.frame(); };
    while (Time::sceneTime < 7) frame();  // through the countdown, the car under way
    if (paused) {
        rig.frame([] { Input::state().setKey(Key::Escape, true); });
        rig.frame([] { Input::state().setKey(Key::Escape, false); });
        for (int i = 0; i < 90; ++i) frame();  // the panel settled
    }
    if (const char* dir = std::getenv("HEADLONG_BENCH_SHOTS")) {
        const std::string path = std::string(dir) + "/render_" + theme + (paused ? "_paused" : "") + ".png";
        if (!platform->screenshot(path, error)) std::fprintf(stderr, "render bench: %s\n", error.c_str());
    }
    size_t triangles = 0, drawCalls = 0;
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        frame();
        triangles = std::max(triangles, platform->stats().triangles);
        drawCalls = std::max(drawCalls, platform->stats().drawCalls);
    }
    // All threads' CPU a frame (the rasteriser's too): what a frame costs a busy machine.
    state.counters["cpu_ms"] = (processCpuSeconds() - cpu0) * 1000.0 / static_cast<double>(state.iterations());
    state.SetLabel(theme + (paused ? " paused" : ""));
    state.counters["triangles_max"] = static_cast<double>(triangles);
    state.counters["draw_calls_max"] = static_cast<double>(drawCalls);
}
BENCHMARK(BM_GlThemeFrame)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0}})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
