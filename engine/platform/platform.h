// The contract every backend fulfils: headless (tests, CI, benchmarks) and SDL (window, GL,
// sound). The app's loop drives a Platform; the engine never calls one directly except
// through the Systems a backend registers (rendering, sound).
#pragma once

#include <string>

#include "engine/render/render_stats.h"

namespace engine {

struct PlatformConfig {
    int width = 1280;
    int height = 720;
    double dt = 1.0 / 60.0;   // headless frame time
    bool mute = false;
    bool offscreen = false;   // render through GL with no visible window
    bool dev = false;         // development run: the mouse is not reported as a touch
    bool vsync = true;
    int fpsCap = 60;
};

class Platform {
public:
    virtual ~Platform() = default;
    // Opens what the backend needs; false with `error` set when it cannot.
    virtual bool init(const PlatformConfig& cfg, std::string& error) = 0;
    virtual void shutdown() = 0;
    // Reads pending events into engine::Input and Screen; sets Input's quit flag on close.
    virtual void pollEvents() = 0;
    // Seconds since start-up: simulated in headless runs, the wall clock otherwise.
    virtual double now() = 0;
    // The frame time to simulate for the coming frame.
    virtual double frameDelta() = 0;
    // After Engine::frame: show the frame, then wait for the frame cap.
    virtual void present() = 0;
    // Writes the last frame as PNG; false with `error` set when it cannot.
    virtual bool screenshot(const std::string& path, std::string& error) = 0;
    virtual bool rendersPixels() const = 0;
    virtual const char* name() const = 0;
    virtual RenderStats stats() const = 0;
};

}  // namespace engine
