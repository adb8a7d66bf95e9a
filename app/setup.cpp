#include "app/setup.h"

#include "content/content.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/platform/application.h"
#include "engine/platform/headless/headless_platform.h"
#include "engine/render/camera.h"
#include "engine/render/gui.h"
#include "engine/render/renderer.h"
#include "engine/store/store.h"

#if HEADLONG_HAVE_SDL
#include "engine/platform/sdl/sdl_platform.h"
#endif

namespace app {
namespace {
engine::GuiSystem gGui;
}

std::unique_ptr<engine::Platform> createPlatform(const RunOptions& o, std::string& error) {
    engine::PlatformConfig cfg;
    cfg.width = o.width;
    cfg.height = o.height;
    cfg.dt = o.dt;
    cfg.mute = o.mute;
    cfg.offscreen = o.offscreen;
    cfg.dev = o.dev;
    std::unique_ptr<engine::Platform> p;
    if (o.headless) {
        p = std::make_unique<engine::HeadlessPlatform>();
    } else {
#if HEADLONG_HAVE_SDL
        p = engine::createSdlPlatform();
#else
        error = "this build has no window backend; run with --headless";
        return nullptr;
#endif
    }
    // The GUI pass must be set up before a backend's renderer reads its draw list.
    engine::Engine::get().addSystem(&gGui);
    if (!p->init(cfg, error)) return nullptr;
    return p;
}

int setupGame(const RunOptions& o, std::string& error) {
    using engine::Application;
    Application::isEditor = o.dev;
    Application::isHeadless = o.headless;
    Application::saveDir = o.saveDir;
    if (o.platform == "android") Application::platform = engine::RuntimePlatform::Android;
    if (o.platform == "desktop") Application::platform = engine::RuntimePlatform::Desktop;
    engine::AudioMixer::get().muted = o.mute;
    content::registerAll();
    if (!content::applyOptions(o, error)) return 2;
    return 0;
}

std::string firstScene() { return content::firstScene(); }

void shutdownGame() { engine::Engine::reset(); }

void resetAll() {
    engine::Engine::reset();
    engine::AudioMixer::reset();
    engine::Camera::resetRegistry();
    engine::MeshRenderer::resetRegistry();
    engine::TextLabel::resetRegistry();
    engine::Light::resetRegistry();
    engine::RenderSettings::reset();
    engine::gui::reset();
    engine::Input::reset();
    engine::PlayerPrefs::reset();
    engine::Application::reset();
    engine::trace::reset();
    engine::log::reset();
    content::reset();
}

}  // namespace app
