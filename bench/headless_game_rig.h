// The game set up as a headless run of the runner sets it up (the GUI pass, the platform, the
// game's services and selections, without a save folder), and a frame as the runner's loop makes
// one: input begun and polled, a pending load done, the frame, the present. What a benchmark
// times here is what the runner's report times, so the two can be held against each other.
#pragma once

#include <memory>
#include <string>

#include "app/options.h"
#include "app/setup.h"
#include "content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"

namespace bench {

struct HeadlessGameRig {
    std::unique_ptr<engine::Platform> platform;
    std::string error;
    bool up = false;

    HeadlessGameRig(const std::string& scene, const std::string& level, const std::string& car = "playercar00",
                    unsigned long long seed = 1) {
        app::resetAll();
        engine::log::setEcho(false);
        app::RunOptions o;
        o.headless = true;
        o.mute = true;
        o.scene = scene;
        o.level = level;
        o.car = car;
        engine::Random::seed(seed);
        platform = app::createPlatform(o, error);
        if (!platform) return;
        up = app::setupGame(o, error) == 0;
        if (up) engine::Engine::get().loadScene(scene);
    }
    ~HeadlessGameRig() {
        if (platform) platform->shutdown();
        app::resetAll();
    }
    HeadlessGameRig(const HeadlessGameRig&) = delete;
    HeadlessGameRig& operator=(const HeadlessGameRig&) = delete;

    void frame() {
        engine::Engine& eng = engine::Engine::get();
        const double dt = platform->frameDelta();
        engine::Input::state().beginFrame();
        platform->pollEvents();
        eng.performPendingLoad();
        eng.frame(dt);
        platform->present();
    }
};

}  // namespace bench
