/*
 * Drops the menu music, places the figure and asks for the next scene, all in start(); update()
 * just turns the wheel while this scene remains.
 */
#include "game/screens/loading.h"

#include "engine/core/engine.h"
#include "engine/core/screen.h"
#include "game/data/CommonFunctions.h"
#include "game/data/LevelChoice.h"

float loading::girlXPosFor(int screenWidth) {
    // Widths must match exactly: 961 takes the last value, not that of 960.
    if (screenWidth == 480 || screenWidth == 960) return -4.92f;
    if (screenWidth == 1136) return -6.46f;
    return -3.98f;
}

std::string loading::sceneFor(std::string_view selectedLevel) {
    std::string theme = CommonFunctions::themeForLevel(selectedLevel);
    // An empty theme means the key names no level.
    return theme.empty() ? std::string("mainmenu") : theme;
}

void loading::start() {
    engine::Engine& eng = engine::world();
    // The menu music has played up to here; the driving scenes bring their own.
    if (engine::Entity* music = eng.find("bgsound")) eng.destroy(music);
    girl = eng.find("girl");
    wheel = eng.find("tyremain");
    girlXPos = girlXPosFor(engine::Screen::width);
    if (girl) girl->transform().setPosition({girlXPos, -0.55f, 9.6f});
    eng.loadScene(sceneFor(LevelChoice::selectedLevel));
}

void loading::update() {
    if (wheel) wheel->transform().rotate({0, kWheelStep, 0});
}
