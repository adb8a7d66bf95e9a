// Trigger pass costs: 100 moving colliders on a road (a driving scene's worst case), and the
// allocations per step, which must stay at zero once running.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "app/setup.h"
#include "bench/alloc_counter.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"

namespace {
using namespace engine;

class Counter : public Component {
public:
    int hits = 0;
    void onTriggerEnter(Collider&) override { ++hits; }
};

struct Road {
    std::vector<Entity*> movers;
    std::vector<float> speed;
    Counter* counter = nullptr;
    int tick = 0;
};

// A trigger car among traffic and pickups packed close, so pairs come and go every few steps.
Road buildRoad(int n) {
    app::resetAll();
    log::setEcho(false);
    Road r;
    for (int i = 0; i < n; ++i) {
        Entity* e = Engine::get().create("m");
        e->transform().setPosition({static_cast<float>(i % 4) * 3.0f - 4.5f, 0, static_cast<float>(i) * 4.0f});
        if (i % 3 == 0) {
            e->addComponent<SphereCollider>()->radius = 0.8f;
        } else {
            auto* b = e->addComponent<BoxCollider>();
            b->size = {2, 1.5f, 4};
            b->isTrigger = (i % 2 == 0);
        }
        if (i == 0) r.counter = e->addComponent<Counter>();
        r.movers.push_back(e);
        r.speed.push_back(static_cast<float>(i % 7) - 3.0f);
    }
    return r;
}

void moveAll(Road& r) {
    ++r.tick;
    for (size_t i = 0; i < r.movers.size(); ++i) {
        Transform& t = r.movers[i]->transform();
        Vec3 p = t.position();
        p.z += r.speed[i] * 2.0f;  // up to 300 units per second at 50 steps per second
        p.x = std::sin(static_cast<float>(r.tick + static_cast<int>(i)) * 0.3f) * 5.0f;
        if (p.z > 400) p.z -= 400;
        if (p.z < 0) p.z += 400;
        t.setPosition(p);
    }
}

void BM_TriggerPassHundredMovers(benchmark::State& state) {
    Road r = buildRoad(100);
    PhysicsWorld& w = PhysicsWorld::get();
    for (int i = 0; i < 1000; ++i) {  // warm-up: buffers reach their working size
        moveAll(r);
        w.step();
    }
    uint64_t allocs = 0, steps = 0;
    for (auto _ : state) {
        moveAll(r);  // not timed: only the pass is
        auto t0 = std::chrono::steady_clock::now();
        bench::AllocScope scope;
        w.step();
        allocs += scope.count();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        ++steps;
    }
    state.counters["allocs_per_step"] = static_cast<double>(allocs) / static_cast<double>(steps);
    state.counters["car_contacts"] = r.counter->hits;
    state.counters["overlaps"] = static_cast<double>(w.overlapCount());
    app::resetAll();
}
BENCHMARK(BM_TriggerPassHundredMovers)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RaycastHundredColliders(benchmark::State& state) {
    Road r = buildRoad(100);
    RaycastHit hit;
    int found = 0;
    for (auto _ : state) {
        found += Physics::raycast({{1.5f, 30, -50}, Vec3{0, -0.4f, 1}.normalized()}, 300, hit) ? 1 : 0;
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit"] = found > 0;
    app::resetAll();
}
BENCHMARK(BM_RaycastHundredColliders)->Unit(benchmark::kMicrosecond);

}  // namespace
