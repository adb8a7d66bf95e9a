#include "app/setup.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/autopilot.h"
#include "content/art/sprites.h"
#include "content/content.h"
#include "content/prefabs/prefabs.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/platform/application.h"
#include "engine/platform/headless/headless_platform.h"
#include "engine/render/camera.h"
#include "engine/render/gui.h"
#include "engine/render/renderer.h"
#include "engine/store/sqlite_store.h"
#include "engine/store/store.h"
#include "toolkit/anim/AnimationContainer.h"
#include "toolkit/anim/FadeEffects.h"
#include "toolkit/anim/MicroSoundSystem.h"
#include "toolkit/input/DragObserver.h"
#include "engine/tween/tween.h"
#include "engine/sdk/ads.h"
#include "engine/sdk/game_services.h"
#include "game/data/CommonFunctions.h"
#include "services/AdSdkStarter.h"
#include "services/AdsManager.h"
#include "services/ServiceIds.h"

#if defined(__EMSCRIPTEN__)
#include "engine/platform/web/web_platform.h"
#elif HEADLONG_HAVE_SDL
#include "engine/platform/sdl/sdl_platform.h"
#endif

namespace app {
namespace {
engine::GuiSystem gGui;

// The ad network and game-services stand-ins, and the one object that holds the ad manager
// for the whole process (so a run started with --scene has it too). Keys and identifiers
// come from the deployment settings.
void installServices(const RunOptions& o) {
    using namespace engine::sdk;
    const engine::Settings& settings = engine::Settings::current();
    ServiceIds::leaderboard_high_scores = settings.leaderboardId;
    ServiceIds::achievement_achievement_1 = settings.achievementIds[0];
    ServiceIds::achievement_achievement_2 = settings.achievementIds[1];
    ServiceIds::achievement_achievement_3 = settings.achievementIds[2];
    ServiceIds::achievement_achievement_4 = settings.achievementIds[3];
    ServiceIds::achievement_achievement_5 = settings.achievementIds[4];
    AdNetwork::install(o.ads == "local" ? makeLocalAdNetwork(o.headless) : makeNoAdNetwork());
    std::vector<std::string> achievements(settings.achievementIds.begin(), settings.achievementIds.end());
    GameServicesClient::install(o.services == "local"
                                    ? makeLocalGameServices(o.saveDir == kNoSaveDir ? "" : o.saveDir, ServiceIds::leaderboard_high_scores, achievements)
                                    : makeNoGameServices());
    CommonFunctions::HighScoresId = ServiceIds::leaderboard_high_scores;
    engine::Entity* holder = engine::Engine::get().create("AdsManager");
    auto* ads = holder->addComponent<AdsManager>();
    ads->Android_APPID = settings.adAppKey;
    ads->IsBannerEnable = true;
    holder->addComponent<AdSdkStarter>();
    // The screen fade, the overlays' sound player and the stand-ins' overlays, over every scene.
    engine::Engine::get().dontDestroyOnLoad(engine::Engine::get().instantiate(content::prefabs::kScreenEffects));
}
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
#if defined(__EMSCRIPTEN__)
        p = engine::createWebPlatform();
#elif HEADLONG_HAVE_SDL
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
    if (o.saveDir == kNoSaveDir) {
        Application::saveDir.clear();  // nothing of the run is written: not the board either
    } else if (!o.saveDir.empty()) {
        std::string storeError;
        if (auto store = engine::SqliteStore::open(o.saveDir, storeError)) {
            engine::PlayerPrefs::setStore(std::move(store));
        } else {
            engine::log::error("store: " + storeError + "; progress will not be saved in this run");
            engine::PlayerPrefs::markNotKept(storeError);
        }
        std::string settingsError;  // logged by load; a bad file leaves the built-in settings
        engine::Settings::load(engine::Settings::pathIn(o.saveDir), settingsError);
    }
    if (o.platform == "android") Application::platform = engine::RuntimePlatform::Android;
    if (o.platform == "desktop") Application::platform = engine::RuntimePlatform::Desktop;
    engine::AudioMixer::get().muted = o.mute;
    content::registerAll();
    installServices(o);
    if (std::string bad = o.level.empty() ? "" : content::levelKeyError(o.level); !bad.empty()) {
        error = "--level: " + bad;
        return 2;
    }
    if (std::string bad = o.car.empty() ? "" : content::carKeyError(o.car); !bad.empty()) {
        error = "--car: " + bad;
        return 2;
    }
    content::applySelections({o.scene, o.level, o.car});
    if (!o.animsDir.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(o.animsDir, ec)) {
            error = "--anims: no folder " + engine::log::quote(o.animsDir, 200);
            return 2;
        }
        content::art::setSpriteDir(o.animsDir);
    }
    return 0;
}

int exportAnimations(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (content::art::Sprite s : content::art::kAllSprites) {
        const std::string path = (std::filesystem::path(dir) / (std::string(content::art::spriteName(s)) + ".anim.json")).string();
        std::ofstream out(path, std::ios::binary);
        out << content::art::spriteDescription(s) << '\n';
        out.close();
        if (!out) {
            std::fprintf(stderr, "headlong: --export-anims: cannot write %s\n", engine::log::quote(path, 200).c_str());
            return 2;
        }
        std::printf("%s\n", engine::log::escape(path, 400).c_str());
    }
    return 0;
}

std::string firstScene() { return content::firstScene(); }

void shutdownGame() { engine::Engine::reset(); }

void resetAll() {
    autopilot::reset();
    engine::Engine::reset();
    engine::tween::reset();
    engine::AudioMixer::reset();
    engine::PhysicsWorld::reset();
    engine::Camera::resetRegistry();
    engine::MeshRenderer::resetRegistry();
    engine::TextLabel::resetRegistry();
    engine::Light::resetRegistry();
    engine::RenderSettings::reset();
    engine::gui::reset();
    engine::Input::reset();
    engine::PlayerPrefs::reset();
    engine::Application::reset();
    engine::Settings::reset();
    engine::trace::reset();
    engine::log::reset();
    engine::sdk::AdNetwork::reset();
    engine::sdk::GameServicesClient::reset();
    AdsManager::resetStatics();
    CommonFunctions::AdTurn = 0;
    CommonFunctions::action = nullptr;
    CommonFunctions::HighScoresId.clear();
    DragObserver::resetStatics();
    AnimationContainer::resetStatics();
    FadeEffects::resetStatics();
    MicroSoundSystem::resetStatics();
    content::reset();
}

}  // namespace app
