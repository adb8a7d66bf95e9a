// The game set up as a run sets it up (without a save folder), on an offscreen GL window at
// 1280x720 with vsync and the frame cap off: what a frame costs, not what it waits for. A frame
// is the runner's (input begun and polled, a pending load done, the frame, the present), then a
// wait for the rasteriser. Shared by the GL benchmarks of the game's scenes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/setup.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/platform/sdl/sdl_platform.h"
#include "engine/render/gui.h"

namespace bench {

struct GlGameRig {
    engine::GuiSystem gui;
    std::unique_ptr<engine::SdlPlatform> platform = std::make_unique<engine::SdlPlatform>();
    std::string error;
    bool up = false;
    // The game thread's part of the frames so far, and the wait for the rasteriser behind it.
    double engineMs = 0, finishMs = 0;

    GlGameRig() {
        app::resetAll();
        engine::log::setEcho(false);
        engine::Engine::get().addSystem(&gui);
        engine::PlatformConfig cfg;
        cfg.offscreen = true;
        cfg.vsync = false;
        cfg.fpsCap = 0;
        cfg.mute = true;
        if (!platform->init(cfg, error)) return;
        app::RunOptions o;
        o.mute = true;
        o.ads = "none";
        o.services = "local";
        up = app::setupGame(o, error) == 0;
    }
    ~GlGameRig() {
        platform->shutdown();
        app::resetAll();
    }
    // `input`, if given, acts as the player between the events polled and the frame.
    void frame(const std::function<void()>& input = {}) {
        auto t0 = std::chrono::steady_clock::now();
        engine::Input::state().beginFrame();
        platform->pollEvents();
        if (input) input();
        engine::Engine::get().performPendingLoad();
        engine::Engine::get().frame(1.0 / 60.0);
        auto t1 = std::chrono::steady_clock::now();
        platform->present();
        platform->finish();
        auto t2 = std::chrono::steady_clock::now();
        engineMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        finishMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
};

}  // namespace bench
