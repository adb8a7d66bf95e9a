// GL frame costs at 1280x720 offscreen, vsync and frame cap off: a clear-only frame against a
// scene of 300 lit boxes, 30 text labels and a GUI overlay; and start-up to the first frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/setup.h"
#include "bench/alloc_counter.h"
#include "content/shapes.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/sdl/sdl_platform.h"
#include "engine/render/camera.h"
#include "engine/render/gui.h"
#include "engine/render/renderer.h"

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

struct Rig {
    GuiSystem gui;
    std::unique_ptr<SdlPlatform> platform = std::make_unique<SdlPlatform>();
    bool up = false;
    // `parts`: 1 boxes, 2 labels, 4 GUI overlay.
    explicit Rig(int parts) {
        app::resetAll();
        log::setEcho(false);
        Engine::get().addSystem(&gui);
        PlatformConfig cfg;
        cfg.offscreen = true;
        cfg.vsync = false;
        cfg.fpsCap = 0;
        std::string error;
        up = platform->init(cfg, error);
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
    void frame() {
        Engine::get().frame(1.0 / 60.0);
        platform->present();
        platform->finish();
    }
};

void runFrames(benchmark::State& state, int parts) {
    Rig rig(parts);
    if (!rig.up) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    for (int i = 0; i < 10; ++i) rig.frame();  // shaders compiled, buffers made
    uint64_t allocs = 0, frames = 0;
    for (auto _ : state) {
        bench::AllocScope scope;
        rig.frame();
        allocs += scope.count();
        ++frames;
    }
    // Our own (operator new) allocations; the GL driver's are its business.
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

}  // namespace
