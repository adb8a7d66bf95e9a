#include "engine/platform/headless/headless_platform.h"

#include "engine/core/entity.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/gui.h"
#include "engine/render/renderer.h"

namespace engine {

void HeadlessRenderer::render() {
    stats = {};
    for (Camera* cam : Camera::allCameras()) {
        ++stats.cameras;
        for (MeshRenderer* r : MeshRenderer::all()) {
            if (!r->mesh || !cam->sees(r->entity().layer)) continue;
            ++stats.meshDraws;
            stats.triangles += r->mesh->triangleCount();
        }
        for (TextLabel* t : TextLabel::all())
            if (cam->sees(t->entity().layer)) ++stats.textLabels;
    }
}

void HeadlessRenderer::afterGUI() { stats.guiCommands = gui::commandCount(); }

bool HeadlessPlatform::init(const PlatformConfig& cfg, std::string& error) {
    if (cfg.dt <= 0) {
        error = "--dt must be greater than 0";
        return false;
    }
    dt_ = cfg.dt;
    Screen::width = cfg.width;
    Screen::height = cfg.height;
    Engine::get().addSystem(&renderer_);
    return true;
}

void HeadlessPlatform::shutdown() { Engine::get().removeSystem(&renderer_); }

void HeadlessPlatform::pollEvents() {
    // The runner feeds input from its script after this; nothing arrives on its own.
    Time::realtimeSinceStartup = simulated_;
}

void HeadlessPlatform::present() { simulated_ += dt_; }

bool HeadlessPlatform::screenshot(const std::string&, std::string& error) {
    error = "headless runs draw no pixels";
    return false;
}

}  // namespace engine
