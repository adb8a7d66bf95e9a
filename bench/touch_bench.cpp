// The touch observer's per-frame step with eight fingers down over 64 touchable colliders.
#include <benchmark/benchmark.h>

#include "app/setup.h"
#include "bench/alloc_counter.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "toolkit/input/DragObserver.h"
#include "toolkit/input/ObserverCollider.h"

namespace {

// Measures one observer update with eight held fingers, either still or moving. The setup builds a
// camera, an observer and a grid of colliders whose events all feed one counter, then delivers the
// touch-downs before timing starts. Each iteration opens a new input frame, optionally queues
// moves, and then updates the observer directly rather than running an engine frame.
struct Counter {
    int n = 0;
    void on(ObserverTouch&) { ++n; }
};

// 8 x 8 buttons of 100 px on a 1280 x 720 screen, each subscribed; eight fingers on the
// diagonal. `moving` makes every finger report a move each frame (the busiest case).
void touchStep(benchmark::State& state, bool moving) {
    app::resetAll();
    engine::log::setEcho(false);
    auto& eng = engine::Engine::get();
    engine::Entity* camE = eng.create("camera");
    camE->transform().setPosition({640, 360, -10});
    auto* cam = camE->addComponent<engine::Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 360;
    auto* observer = eng.create("observer")->addComponent<DragObserver>();
    observer->Cam = cam;
    Counter counter;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            engine::Entity* e = eng.create("b" + std::to_string(r * 8 + c));
            // Centres lie 140 by 85 apart and colliders are 100 by 80, leaving gaps of 40 and 5,
            // so no two overlap on screen; depths cycle through 0 to 4.
            e->transform().setPosition({100.0f + c * 140, 60.0f + r * 85, static_cast<float>((r * 8 + c) % 5)});
            auto* oc = e->addComponent<ObserverCollider>();
            oc->ColliderSize = {100, 80, 1};
            oc->TouchDown += {&counter, &Counter::on};
            oc->Moving += {&counter, &Counter::on};
            oc->BeginMove += {&counter, &Counter::on};
        }
    eng.frame(1.0 / 60);
    engine::InputState& in = engine::Input::state();
    in.beginFrame();
    // Finger f lands on the centre of the button at row f, column f: finger 3 is at (520, 315), on
    // "b27".
    for (int f = 0; f < 8; ++f) in.touchDown(f, {100.0f + f * 140, 60.0f + f * 85});
    observer->update();

    uint64_t allocs = 0;
    float wiggle = 0;
    for (auto _ : state) {
        in.beginFrame();
        if (moving) {
            // Alternating between 1 and 0 gives a real one-pixel move every iteration, without
            // fingers ever drifting off their buttons.
            wiggle = wiggle > 0 ? 0 : 1;
            for (int f = 0; f < 8; ++f) in.touchMove(f, {100.0f + f * 140 + wiggle, 60.0f + f * 85});
        }
        // Opened after the input calls, so only the observer's own allocations are counted; the
        // timing covers both.
        bench::AllocScope scope;
        observer->update();
        allocs += scope.count();
    }
    state.counters["allocs_per_step"] = benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
    benchmark::DoNotOptimize(counter.n);
    // The subscriptions point at the local `counter`, so the reset must happen before it goes out
    // of scope.
    app::resetAll();
}

void BM_TouchStepStationary(benchmark::State& s) { touchStep(s, false); }
void BM_TouchStepMoving(benchmark::State& s) { touchStep(s, true); }
BENCHMARK(BM_TouchStepStationary);
BENCHMARK(BM_TouchStepMoving);

}  // namespace
