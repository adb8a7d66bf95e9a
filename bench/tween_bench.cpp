// Tween costs: one step of 500 running tweens of every kind, alone and inside a whole frame,
// with heap allocations per step (the target is none).
#include <benchmark/benchmark.h>

#include <memory>

#include "app/setup.h"
#include "bench/alloc_counter.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/tween/tween.h"

namespace {
using namespace engine;

// 500 looping tweens that never end, spread over the kinds, on 500 objects (some with children).
void startTweens() {
    app::resetAll();
    log::setEcho(false);
    auto mat = std::make_shared<Material>();
    for (int i = 0; i < 500; ++i) {
        Entity* e = Engine::get().create("t" + std::to_string(i));
        Entity* child = Engine::get().create("c", e);
        const float f = static_cast<float>(i);
        switch (i % 6) {
            case 0: tween::moveTo(e, {.x = f, .y = 3.0f, .time = 2.0f, .easetype = "easeInOutQuad", .looptype = "pingPong"}); break;
            case 1: tween::scaleTo(e, {.x = 2.0f, .y = 2.0f, .z = 2.0f, .time = 1.5f, .easetype = "easeOutBack", .looptype = "loop"}); break;
            case 2: tween::rotateTo(e, {.y = 90.0f, .time = 1.0f, .easetype = "easeOutElastic", .looptype = "pingPong"}); break;
            case 3: tween::rotateBy(e, {.amount = Vec3{0, 360, 0}, .time = 3.0f, .looptype = "loop"}); break;
            case 4: tween::punchScale(e, {.amount = Vec3{0.95f, 0.95f, 0.95f}, .time = 1.0f, .easetype = "linear", .looptype = "loop"}); break;
            case 5:
                e->addComponent<MeshRenderer>(nullptr, mat);
                child->addComponent<TextLabel>();
                tween::fadeTo(e, {.alpha = 0.0f, .time = 2.0f, .easetype = "linear", .looptype = "pingPong"});
                break;
        }
    }
    for (int i = 0; i < 5; ++i) Engine::get().frame(1.0 / 60.0);  // starts, first material copies
}

void BM_TweenStep500(benchmark::State& state) {
    startTweens();
    TweenSystem& sys = TweenSystem::instance();
    Time::deltaTime = 1.0f / 60.0f;
    uint64_t allocs = 0, steps = 0;
    for (auto _ : state) {
        bench::AllocScope scope;
        sys.afterUpdate();
        allocs += scope.count();
        ++steps;
    }
    state.counters["running"] = tween::runningCount();
    state.counters["allocs_per_step"] = static_cast<double>(allocs) / static_cast<double>(steps);
    app::resetAll();
}
BENCHMARK(BM_TweenStep500)->Unit(benchmark::kMicrosecond);

// The same inside a whole frame, with 50 requests per frame identical to running tweens (dropped),
// as screens do when they repeat a slide-in every frame.
void BM_FrameWith500TweensAndRepeatedRequests(benchmark::State& state) {
    startTweens();
    std::vector<Entity*> repeated;
    for (int i = 0; i < 50; ++i) {
        Entity* e = Engine::get().create("panel");
        tween::moveTo(e, {.y = -91.5f, .time = 1e9f, .easetype = "easeOutElastic"});
        repeated.push_back(e);
    }
    uint64_t allocs = 0, frames = 0;
    for (auto _ : state) {
        bench::AllocScope scope;
        for (Entity* e : repeated) tween::moveTo(e, {.y = -91.5f, .time = 1e9f, .easetype = "easeOutElastic"});
        Engine::get().frame(1.0 / 60.0);
        allocs += scope.count();
        ++frames;
    }
    state.counters["running"] = tween::runningCount();
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    app::resetAll();
}
BENCHMARK(BM_FrameWith500TweensAndRepeatedRequests)->Unit(benchmark::kMicrosecond);

}  // namespace
