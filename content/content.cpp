#include "content/content.h"

#include "content/prefabs/prefabs.h"
#include "content/art/art.h"
#include "content/scenes/loading.h"
#include "content/scenes/scenes.h"
#include "engine/core/engine.h"
#include "game/data/CommonFunctions.h"
#include "game/level/Smoothfollow.h"
#include "game/level/carscript.h"
#include "game/level/createtrack.h"
#include "game/level/gameplayUI.h"
#include "game/screens/carselection.h"
#include "game/screens/levelselection.h"

namespace content {

namespace {
constexpr const char* kThemes[] = {"city", "jungle", "snow", "dry", "bridge"};
bool isTheme(const std::string& s) {
    for (const char* t : kThemes)
        if (s == t) return true;
    return false;
}
}  // namespace

void registerAll() {
    auto& eng = engine::Engine::get();
    eng.registerScene("sandbox", scenes::buildSandbox);
    eng.registerScene("loading", scenes::buildLoading);
    eng.registerScene("levelselection", scenes::buildLevelSelection);
    eng.registerScene("carselection", scenes::buildCarSelection);
    for (const char* t : kThemes) eng.registerScene(t, [name = std::string(t)] { scenes::buildDriving(name); });
    prefabs::registerAll();
    art::registerPreviewScene();
}

bool applyOptions(const app::RunOptions& o, std::string& error) {
    if (!o.level.empty() && CommonFunctions::themeForLevel(o.level).empty()) {
        error = "--level: no level '" + o.level + "' (level1 to level16)";
        return false;
    }
    if (!o.car.empty()) {
        bool known = false;
        for (int c = 0; c < CommonFunctions::totalPlayerCars; ++c) known |= o.car == CommonFunctions::carKey(c);
        if (!known) {
            error = "--car: no car '" + o.car + "' (playercar00 to playercar09)";
            return false;
        }
    }
    // Until the menus exist a run opens in a driving scene: level1 with the first car unless told.
    const bool driving = o.scene.empty() || isTheme(o.scene);
    if (!o.level.empty() || driving) levelselection::selectedLevel = o.level.empty() ? "level1" : o.level;
    if (!o.car.empty() || driving) carselection::selectedCar = o.car.empty() ? "playercar00" : o.car;
    if (!levelselection::selectedLevel.empty())
        carselection::selectedEnv = CommonFunctions::themeForLevel(levelselection::selectedLevel);
    // A driving scene asked for by name sets the theme: lanes and edges must match its road.
    if (isTheme(o.scene)) carselection::selectedEnv = o.scene;
    return true;
}

std::string firstScene() {
    return carselection::selectedEnv.empty() ? std::string("city") : carselection::selectedEnv;
}

void reset() {
    CommonFunctions::resetStatics();
    carscript::resetStatics();
    gameplayUI::resetStatics();
    Smoothfollow::resetStatics();
    createtrack::resetStatics();
}

}  // namespace content
