// The headless backend: no window, no sound device. Each frame advances a fixed dt and every
// clock the game reads is that simulated time, so a run replays exactly. Rendering is counted:
// the same culling and batching as the GL renderer, so the triangles and draw calls are the ones
// it would issue for the same frame.
#pragma once

#include "engine/core/engine.h"
#include "engine/platform/platform.h"
#include "engine/render/font_atlas.h"
#include "engine/render/mesh_pass.h"
#include "engine/render/still_frames.h"
#include "engine/render/quad_list.h"

namespace engine {

class HeadlessRenderer : public System {
public:
    void render() override;
    void afterGUI() override;
    void sceneUnloading() override { staticDirty_ = true; }
    RenderStats stats;

private:
    const FontAtlas& font();
    StaticBatches statics_;
    MeshPass pass_, stillPass_;
    StillFrames still_;
    QuadList quads_;
    FontAtlas font_;
    bool fontTried_ = false;
    bool staticDirty_ = true;
    uint64_t frame_ = 0;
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
