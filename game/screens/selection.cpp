/*
 * Draws two sets of buttons on each GUI pass and acts on a press within that pass. A scene button
 * stores its label in selectedEnv and loads the scene of that name; a car button only stores its
 * key in selectedCar. Both loops run over constant tables, so adding a button means adding a table
 * entry. The two values are static and outlive the scene, until the registered reset clears them.
 */
#include "game/screens/selection.h"

#include "engine/core/engine.h"
#include "engine/core/resets.h"
#include "engine/render/gui.h"

namespace {
struct SceneButton {
    // Serves as the button's text and as the name given to loadScene, so it has to match a scene.
    const char* label;
    engine::Rect rect;
};
const SceneButton kScenes[] = {
    {"snow", {10, 10, 100, 50}}, {"bridge", {10, 70, 100, 50}}, {"dry", {10, 120, 100, 50}},
    {"city", {10, 180, 100, 50}}, {"jungle", {10, 220, 100, 50}},
};
struct CarButton {
    const char* label;
    engine::Rect rect;
    const char* car;
};
const CarButton kCars[] = {
    {"car0", {110, 10, 100, 50}, "playercar00"},  {"car1", {110, 70, 100, 50}, "playercar01"},
    {"car2", {110, 120, 100, 50}, "playercar02"}, {"car3", {110, 180, 100, 50}, "playercar03"},
    {"car4", {110, 220, 100, 50}, "playercar04"}, {"car5", {110, 270, 100, 50}, "playercar05"},
    {"car6", {330, 270, 100, 50}, "playercar06"}, {"car7", {230, 10, 100, 50}, "playercar07"},
    {"car8", {230, 70, 100, 50}, "playercar08"},  {"car9", {230, 120, 100, 50}, "playercar09"},
};
}  // namespace

void selection::onGUI() {
    for (const SceneButton& b : kScenes)
        if (engine::gui::button(b.rect, b.label)) {
            selectedEnv = b.label;
            engine::world().loadScene(b.label);
        }
    for (const CarButton& b : kCars)
        if (engine::gui::button(b.rect, b.label)) selectedCar = b.car;
}

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { selection::resetStatics(); }};
}
