#include "engine/platform/headless/headless_platform.h"

#include <cmath>

#include "engine/core/entity.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/gui.h"
#include "engine/render/renderer.h"

namespace engine {

const FontAtlas& HeadlessRenderer::font() {
    // Text is laid out to count its glyphs as GL would draw them: the game's shipped atlas, read
    // once when text is first met. Without it no glyph is counted, as GL draws no text then.
    if (!fontTried_) {
        fontTried_ = true;
        std::string error;
        const std::string path = FontAtlas::shippedPath();
        if (path.empty() || !font_.loadBaked(path, FontAtlas::kGameEm, error))
            log::warning((path.empty() ? std::string("font atlas: the program's folder is unknown") : error) +
                         "; text is not counted");
    }
    return font_;
}

void HeadlessRenderer::render() {
    stats = {};
    if (++frame_ % 600 == 0) pass_.prune();
    // Only the batches' bounds and sizes are needed here, not their geometry.
    if (statics_.update(staticDirty_))
        for (size_t i = 0; i < statics_.batches().size(); ++i) statics_.release(i);
    staticDirty_ = false;
    for (Camera* cam : Camera::allCameras()) {
        ++stats.cameras;
        Rect pr = cam->pixelRect();
        if (std::lround(pr.width) <= 0 || std::lround(pr.height) <= 0) continue;
        pass_.gather(*cam, statics_);
        stats.meshDraws += pass_.meshDraws;
        // A still camera's picture, when shown, stands for its clear, its sky and what it holds.
        const StillFrames::Step step = still_.next(*cam, pass_, stillPass_);
        if (step != StillFrames::Step::Show && cam->clearFlags == ClearFlags::Skybox && !cam->orthographic)
            ++stats.drawCalls, ++stats.triangles;  // the sky
        if (step == StillFrames::Step::Show) ++stats.drawCalls, ++stats.triangles;  // the picture put back
        if (step == StillFrames::Step::Take && !stillPass_.empty()) {
            stillPass_.merge(false);
            stats.drawCalls += stillPass_.drawCalls();
            stats.triangles += stillPass_.triangles();
        }
        if (!pass_.empty()) {
            pass_.merge(false);  // counts only: no vertices or indices are needed here
            stats.drawCalls += pass_.drawCalls();
            stats.triangles += pass_.triangles();
        }
        if (!TextLabel::all().empty()) {
            quads_.buildLabels(*cam, pass_.viewProj, font(), stats.textLabels);
            stats.drawCalls += quads_.drawCalls();
            stats.triangles += quads_.triangles();
        }
    }
}

void HeadlessRenderer::afterGUI() {
    if (!Engine::get().drawing()) return;  // a step that is not shown is not counted either
    const auto& list = gui::drawList();
    stats.guiCommands = list.size();
    if (list.empty()) return;
    const InputState& in = Input::state();
    quads_.buildGui(list, font(), {in.mousePosition.x, static_cast<float>(Screen::height) - in.mousePosition.y});
    stats.drawCalls += quads_.drawCalls();
    stats.triangles += quads_.triangles();
}

bool HeadlessPlatform::init(const PlatformConfig& cfg, std::string& error) {
    if (cfg.dt <= 0) {
        error = "--dt must be greater than 0";
        return false;
    }
    dt_ = cfg.dt;
    Screen::windowResized(cfg.width, cfg.height);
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
