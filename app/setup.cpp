#include "app/setup.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <filesystem>
#include <fstream>

#include "app/autopilot.h"
#include "content/art/sprites.h"
#include "content/content.h"
#include "content/prefabs/prefabs.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/present_rate.h"
#include "engine/core/resets.h"
#include "engine/core/trace.h"
#include "engine/platform/application.h"
#include "engine/platform/headless/headless_platform.h"
#include "engine/render/gui.h"
#include "engine/render/render_scale.h"
#include "engine/render/renderer.h"
#include "engine/store/sqlite_store.h"
#include "engine/store/store.h"
#include "engine/sdk/ads.h"
#include "engine/sdk/game_services.h"
#include "game/level/replays.h"
#include "engine/sdk/online_services.h"
#include "game/data/CommonFunctions.h"
#include "game/data/GraphicsSettings.h"
#include "game/data/PlayerSettings.h"
#include "engine/input/steering.h"
#include "game/data/GameSettings.h"
#include "services/AdSdkStarter.h"
#include "services/AdsManager.h"
#include "services/SdkServices.h"
#include "services/ServiceIds.h"
#include "services/WorldBestsPanel.h"

#if defined(__EMSCRIPTEN__)
#include "engine/platform/web/web_fetch.h"
#include "engine/platform/web/web_platform.h"
#elif HEADLONG_HAVE_SDL
#include "engine/platform/sdl/sdl_platform.h"
#endif

namespace app {
namespace {
engine::GuiSystem gGui;

std::unique_ptr<engine::sdk::HttpTransport> makeScoresTransport(const std::string& url, std::string& why);
bool watchHere(const std::string& bytes, std::string& why);

// The ad network and game-services stand-ins, and the one object that holds the ad manager
// for the whole process (so a run started with --scene has it too). Keys and identifiers
// come from the deployment settings.
void installServices(const RunOptions& o) {
    using namespace engine::sdk;
    const GameSettings& settings = GameSettings::current();
    ServiceIds::leaderboard_high_scores = settings.leaderboardId;
    ServiceIds::achievement_achievement_1 = settings.achievementIds[0];
    ServiceIds::achievement_achievement_2 = settings.achievementIds[1];
    ServiceIds::achievement_achievement_3 = settings.achievementIds[2];
    ServiceIds::achievement_achievement_4 = settings.achievementIds[3];
    ServiceIds::achievement_achievement_5 = settings.achievementIds[4];
    AdNetwork::install(o.ads == "local" ? makeLocalAdNetwork(o.headless) : makeNoAdNetwork());
    std::vector<std::string> achievements(settings.achievementIds.begin(), settings.achievementIds.end());
    // The local board lives in the save folder; with none it is kept in memory only. The online
    // client keeps one too, the device's own, shown when the server cannot be reached.
    const std::string boardDir = o.saveDir == kNoSaveDir ? "" : o.saveDir;
    const std::string chosen = servicesInUse(o);
    if (chosen == "online") {
        std::string why;
        std::unique_ptr<HttpTransport> http = makeScoresTransport(scoresUrlInUse(o), why);
        if (!http) engine::log::error("game services: " + why + "; the world's boards cannot be reached");
        GameServicesClient::install(makeOnlineGameServices(
            scoresUrlInUse(o), http ? std::move(http) : makeOfflineTransport(why),
            makeLocalGameServices(boardDir, ServiceIds::leaderboard_high_scores, achievements), boardDir, o.headless));
    } else {
        GameServicesClient::install(chosen == "local" ? makeLocalGameServices(boardDir, ServiceIds::leaderboard_high_scores, achievements)
                                                      : makeNoGameServices());
    }
    WorldBestsPanel::setWatcher(chosen == "online" ? WorldBestsPanel::Watcher(watchHere) : nullptr);
    CommonFunctions::HighScoresId = ServiceIds::leaderboard_high_scores;
    sdk_services::install();
    engine::Entity* holder = engine::Engine::get().create("AdsManager");
    auto* ads = holder->addComponent<AdsManager>();
    ads->Android_APPID = settings.adAppKey;
    ads->IsBannerEnable = true;
    holder->addComponent<AdSdkStarter>();
    // The screen fade, the overlays' sound player and the stand-ins' overlays, over every scene.
    engine::Engine::get().dontDestroyOnLoad(engine::Engine::get().instantiate(content::prefabs::kScreenEffects));
}


// The scores server's client: the browser's fetch on the web, an HTTP client on the desktop.
std::unique_ptr<engine::sdk::HttpTransport> makeScoresTransport(const std::string& url, std::string& why) {
#if defined(__EMSCRIPTEN__)
    (void)why;
    return engine::createWebFetchTransport(url);
#else
    return engine::sdk::makeDesktopHttpTransport(url, why);
#endif
}

// "Watch": the world's best run of a level plays here, in its scene, as the player's own best
// does: the REPLAY label, 2x and the exit back to level selection, nothing banked.
bool watchHere(const std::string& bytes, std::string& why) {
    engine::Replay replay;
    if (!engine::Replay::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), replay, why)) {
        engine::log::warning("watch: the world's best run: " + why);
        why = why.starts_with("made by another version") ? replays::kOtherVersion : "This replay cannot be played: it is damaged";
        return false;
    }
    if (!replays::playable(replay, why)) {
        engine::log::warning("watch: the world's best run: " + why);
        why = "This replay cannot be played: it is damaged";
        return false;
    }
    replays::watch(replay, "levelselection");
    return true;
}

// The stored settings, then the command line's over them for this run; the state record says
// how the car is being steered.
void applySettings(const RunOptions& o) {
    PlayerSettings::load();
    PlayerSettings::Values& v = PlayerSettings::current;
    if (o.steering) v.steering = *o.steering == "touch" ? engine::SteeringMode::Touch : engine::SteeringMode::Tilt;
    if (o.tiltSensitivity) v.tiltSensitivity = *o.tiltSensitivity;
    if (o.tiltNeutral) v.tiltNeutral = static_cast<int32_t>(std::lround(*o.tiltNeutral * 1000));
    if (o.musicVolume) v.musicVolume = *o.musicVolume;
    if (o.effectsVolume) v.effectsVolume = *o.effectsVolume;
    if (o.fps) v.fps = *o.fps;
    PlayerSettings::apply();
    engine::trace::addStateProvider([](nlohmann::json& j) {
        const engine::Steering& s = engine::Steering::get();
        j["steering"] = PlayerSettings::steeringName(s.mode);
        j["tilt"] = s.tiltX();
    });
}
}  // namespace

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
    // Every backend steers the same way, stepped with the simulation.
    engine::Engine::get().addSystem(&engine::Steering::get());
    if (!p->init(cfg, error)) return nullptr;
    return p;
}

std::string servicesInUse(const RunOptions& o) {
    if (!o.services.empty()) return o.services;
    const std::string& s = GameSettings::current().gameServices;
    if (s == "local" || s == "online" || s == "none") return s;
    if (!s.empty()) engine::log::warning("settings: game_services: expected local, online or none, got " + engine::log::quote(s) + "; using local");
    return "local";
}

std::string scoresUrlInUse(const RunOptions& o) {
    if (!o.scoresUrl.empty()) return o.scoresUrl;
    if (!GameSettings::current().scoresUrl.empty()) return GameSettings::current().scoresUrl;
    return "http://127.0.0.1:8787";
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
        GameSettings::load(GameSettings::pathIn(o.saveDir), settingsError);
    }
    // The command line's render scale wins over the stored one, for this run only.
    if (std::string bad; o.renderScale.empty()) GraphicsSettings::applyStored();
    else if (!engine::RenderScale::apply(o.renderScale, bad)) {
        error = "--render-scale: " + bad;
        return 2;
    }
    if (o.platform == "android") Application::platform = engine::RuntimePlatform::Android;
    if (o.platform == "desktop") Application::platform = engine::RuntimePlatform::Desktop;
    engine::AudioMixer::get().muted = o.mute;
    applySettings(o);
    content::registerAll();
    installServices(o);
    // With no save folder the replays are kept in memory for the run.
    replays::install(Application::saveDir, HEADLONG_VERSION, Application::isAndroid() ? "android" : "desktop");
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

void shutdownGame() {
    replays::reset();
    // A run being sent gets a moment to be answered, so it is not sent again next time.
    engine::sdk::GameServicesClient::instance().finish(5);
    engine::Engine::reset();
}

void resetAll() {
    replays::reset();
    engine::resets::runAll();
    sdk_services::install();  // the game's calls reach the services as in a run
}

}  // namespace app
