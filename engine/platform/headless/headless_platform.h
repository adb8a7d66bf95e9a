// The headless backend: no window, no sound device. Each frame advances a fixed dt and every
// clock the game reads is that simulated time, so a run replays exactly. Rendering is counted.
#pragma once

#include "engine/core/engine.h"
#include "engine/platform/platform.h"

namespace engine {

class HeadlessRenderer : public System {
public:
    void render() override;
    void afterGUI() override;
    RenderStats stats;
};

class HeadlessPlatform : public Platform {
public:
    bool init(const PlatformConfig& cfg, std::string& error) override;
    void shutdown() override;
    void pollEvents() override;
    double now() override { return simulated_; }
    double frameDelta() override { return dt_; }
    void present() override;
    bool screenshot(const std::string& path, std::string& error) override;
    bool rendersPixels() const override { return false; }
    const char* name() const override { return "headless"; }
    RenderStats stats() const override { return renderer_.stats; }

private:
    double dt_ = 1.0 / 60.0;
    double simulated_ = 0;
    HeadlessRenderer renderer_;
};

}  // namespace engine
