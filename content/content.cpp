/*
 * Connects names to builders: scenes and prefabs are registered with the engine as factories, and
 * a run's chosen level, car and theme are written into static members that the screens and prefabs
 * read. Registration passes the scene builders on without running them, so the selections can
 * still change before a scene is built.
 */
#include "content/content.h"

#include "content/prefabs/prefabs.h"
#include "content/art/art.h"
#include "content/scenes/loading.h"
#include "content/scenes/menu_common.h"
#include "content/scenes/scenes.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/data/CommonFunctions.h"
#include "game/level/Smoothfollow.h"
#include "game/level/carscript.h"
#include "game/level/createtrack.h"
#include "game/level/gameplayUI.h"
#include "game/screens/carselection.h"
#include "game/screens/fadequit.h"
#include "game/screens/levelselection.h"
#include "game/screens/mainmenu.h"
#include "game/screens/selection.h"

namespace content {

namespace {
// Each string is both a scene name and a theme value for selectedEnv, so it has to match a name
// that art::parseTheme knows; themeFromName turns an unknown one into city.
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
    eng.registerScene("splash", scenes::buildSplash);
    eng.registerScene("mainmenu", scenes::buildMainMenu);
    eng.registerScene("selection", scenes::buildSelection);
    eng.registerScene("loading", scenes::buildLoading);
    eng.registerScene("levelselection", scenes::buildLevelSelection);
    eng.registerScene("carselection", scenes::buildCarSelection);
    for (const char* t : kThemes) eng.registerScene(t, [name = std::string(t)] { scenes::buildDriving(name); });
    prefabs::registerAll();
    art::registerPreviewScene();
}

std::string levelKeyError(const std::string& level) {
    if (CommonFunctions::themeForLevel(level).empty()) return "no level " + engine::log::quote(level) + " (level1 to level16)";
    return {};
}

// Accepted keys follow totalPlayerCars, but the range in the message is fixed text and has to be
// changed along with that count.
std::string carKeyError(const std::string& car) {
    for (int c = 0; c < CommonFunctions::totalPlayerCars; ++c)
        if (car == CommonFunctions::carKey(c)) return {};
    return "no car " + engine::log::quote(car) + " (playercar00 to playercar09)";
}

void applySelections(const Selections& s) {
    // A driving scene opened by name plays level1 with the first car unless told otherwise; so does
    // one the developer's chooser opens.
    const bool driving = isTheme(s.scene) || s.scene == "selection";
    // With scene "snow" and no level, this picks "level1"; with "splash" and no level, the current
    // value stays.
    if (!s.level.empty() || driving) levelselection::selectedLevel = s.level.empty() ? "level1" : s.level;
    if (!s.car.empty() || driving) carselection::selectedCar = s.car.empty() ? "playercar00" : s.car;
    // Runs after the level is settled, since the theme is derived from it. The scene check below
    // must come last: for "snow" with level1 it replaces level1's theme with "snow".
    if (!levelselection::selectedLevel.empty())
        carselection::selectedEnv = CommonFunctions::themeForLevel(levelselection::selectedLevel);
    // A driving scene asked for by name sets the theme: lanes and edges must match its road.
    if (isTheme(s.scene)) carselection::selectedEnv = s.scene;
}

std::string firstScene() { return "splash"; }

}  // namespace content
