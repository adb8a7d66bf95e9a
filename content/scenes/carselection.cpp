// The "carselection" scene: the ten player cars of the driving scenes, big and three-quarter on,
// each turning on a turntable with its handling, speed and price under it; the padlock and the
// unlock button; the purchase window and the not-enough-points message (dusk boards with
// "mats/Duskholm" buttons); free points; the navigation buttons, the banked points and the screen
// component on the camera.
#include <cstdio>
#include <string>
#include <vector>

#include "content/art/art.h"
#include "content/scenes/driving_ui.h"
#include "content/scenes/menu_common.h"
#include "content/scenes/scenes.h"
#include "content/scenes/selection_common.h"
#include "engine/core/engine.h"
#include "engine/core/present_rate.h"
#include "engine/render/renderer.h"
#include "game/data/CommonFunctions.h"
#include "game/screens/carselection.h"
#include "toolkit/input/ObserverCollider.h"

namespace content::scenes {
namespace {

using engine::Color;
using engine::Engine;
using engine::Entity;
using engine::Quat;
using engine::Vec3;
namespace sel = selection;

constexpr float kWaitX = 25;   // the cars not shown wait here, small
constexpr float kModelScale = 1.3f;
constexpr float kWindowAwayY = 11;
constexpr float kWindowZ = 2;  // in front of everything, the cars included
constexpr float kWindowWidth = 9.8f;
constexpr float kLockZ = 3;    // in front of the nearest part of a turning car
constexpr Color kCaption = Color::rgb(0xb9b0f0);
constexpr Color kYellow = Color::rgb(0xffd54a);

constexpr const char* kCarNames[] = {"Compact Hatchback", "City Sedan", "Estate", "Coupe", "Hot Hatch",
                                     "Muscle Car", "Sports Car", "Roadster", "Grand Tourer", "Supercar"};

// Cars are top-level objects, so "playercar03/speedvalue" finds a text and their local places are world places.
Entity* carObject(int index, std::vector<ObserverCollider*>& colliders) {
    Engine& eng = Engine::get();
    const std::string key = CommonFunctions::carKey(index);
    Entity* car = eng.create(key);
    car->transform().setLocalPosition({kWaitX, 0, 9});
    car->transform().setLocalScale({0.3f, 0.3f, 1});

    // Tipped toward the camera so the roof shows, turning slowly on its disc.
    Entity* stand = eng.create("stand", car);
    stand->transform().setLocalPosition({0, 0.1f, 0});
    stand->transform().setLocalRotation(Quat::euler(-16, 0, 0));
    Entity* turntable = eng.create("turntable", stand);
    turntable->transform().setLocalRotation(Quat::euler(0, 215, 0));
    turntable->addComponent<sel::Turntable>();
    shapes::MeshBuilder disc("turntable");
    disc.cylinder({0, -0.1f, 0}, 3.0f, 0.18f, 40, Color::rgb(0x5a4fc0));
    disc.cylinder({0, 0.0f, 0}, 2.75f, 0.02f, 40, Color::rgb(0x8f85e6));
    turntable->addComponent<engine::MeshRenderer>(disc.build(), shapes::litMaterial());
    Entity* model = content::art::buildPlayerCar(index);
    model->name = "model";
    model->transform().setParent(&turntable->transform(), false);
    model->transform().setLocalScale({kModelScale, kModelScale, kModelScale});

    sel::text(car, "name", kCarNames[index], {0, 3.25f, -1}, 0.5f, kYellow);
    // Three stats under the car: a caption over each value the screen fills.
    const struct {
        const char* caption;
        const char* value;
        float x;
    } stats[] = {{"HANDLING", "handlingvalue", -3.2f}, {"SPEED", "speedvalue", 0}, {"PRICE", "unlockvalue", 3.2f}};
    for (const auto& s : stats) {
        sel::text(car, std::string(s.value) + "caption", s.caption, {s.x, -1.45f, -1}, 0.3f, kCaption);
        sel::text(car, s.value, "", {s.x, -1.95f, -1}, 0.52f);
    }
    colliders.push_back(touchable(car, {6.4f, 3.6f, 1}, {0, 0.55f, 0}));
    return car;
}

Entity* window(const std::string& name, const std::string& title, float h) {
    Entity* w = Engine::get().create(name);
    w->transform().setPosition({0, kWindowAwayY, kWindowZ});
    shapes::MeshBuilder b(name);
    sel::board(b, kWindowWidth, h, h * 0.5f - 1.2f);
    w->addComponent<engine::MeshRenderer>(b.build(), flatMaterial("ui/" + name));
    sel::text(w, "title", title, {0, h * 0.5f - 0.62f, -0.1f}, 0.62f, kYellow);
    return w;
}

// A window's line of text, kept inside its board whatever it says.
void windowText(Entity* w, const std::string& name, const std::string& value, float y, float size,
                Color color = Color::white()) {
    sel::text(w, name, value, {0, y, -0.1f}, size, color)->getComponent<engine::TextLabel>()->maxWidth = kWindowWidth - 1;
}

void buildWindows(std::vector<ObserverCollider*>& colliders) {
    // Low enough to leave the free-points button below it in view on every screen.
    const float h = 5.4f, top = h * 0.5f;
    Entity* purchase = window("purchasewindow", "UNLOCK THIS CAR?", h);
    windowText(purchase, "TotalPoints", "Total Points: 0", top - 1.75f, 0.45f);
    windowText(purchase, "unlockvalue", "Unlock Points: 0", top - 2.4f, 0.45f);
    windowText(purchase, "pointsafterunlock", "Points after unlock: 0", top - 3.05f, 0.45f, kYellow);
    sel::button(purchase, "btnok", "Unlock", {-2.5f, -top + 1.1f, -0.15f}, 4.0f, 1.1f, true, colliders);
    sel::button(purchase, "btncancel", "Cancel", {2.5f, -top + 1.1f, -0.15f}, 4.0f, 1.1f, true, colliders);

    Entity* message = window("purchasemessage", "NOT ENOUGH POINTS", h);
    windowText(message, "message", "You need more banked points for this car.", top - 1.85f, 0.4f);
    char line[96];
    std::snprintf(line, sizeof line, "Clear levels, or watch a video for %d free points.", carselection::kFreePoints);
    windowText(message, "message2", line, top - 2.55f, 0.4f);
    sel::button(message, "btnFreePoints1", "Free Points", {-2.5f, -top + 1.1f, -0.15f}, 4.0f, 1.1f, true, colliders);
    sel::button(message, "messageok", "OK", {2.5f, -top + 1.1f, -0.15f}, 4.0f, 1.1f, true, colliders);
}

}  // namespace

void buildCarSelection() {
    registerButtonMaterials();
    Entity* cam = buildMenuCamera();  // the screen component goes on it
    cam->addComponent<engine::PresentRate>();  // a still screen: shown at 30
    sel::buildBackdrop();
    sel::buildSounds();
    sel::buildTitle("SELECT CAR");
    Entity* points = sel::buildPointsDisplay();
    std::vector<ObserverCollider*> colliders;
    Entity* btns = sel::buildNavigation(colliders);
    // Free points from a video, in the bottom-right corner.
    const float hw = sel::halfWidth();
    char caption[48];
    std::snprintf(caption, sizeof caption, "+%d Free Points", carselection::kFreePoints);
    sel::button(btns, "btnFreePoints2", caption, {hw - 0.3f - 2.2f, -3.3f, 8}, 4.4f, 0.9f, false, colliders);

    std::vector<Entity*> cars;
    for (int c = 0; c < CommonFunctions::totalPlayerCars; ++c) cars.push_back(carObject(c, colliders));

    sel::buildPadlock(8, kLockZ);
    sel::button(nullptr, "unlock", "Unlock", {0, -15, kLockZ}, 3.2f, 0.85f, false, colliders);
    buildWindows(colliders);
    Entity* loadingIndicator = sel::buildLoadingIndicator();

    auto* screen = cam->addComponent<carselection>();
    for (Entity* e : cars) screen->cars.emplace_back(e);
    for (ObserverCollider* c : colliders) screen->allColliders.emplace_back(c);
    screen->goLoading = loadingIndicator;
    screen->totalpoints = points->getComponent<engine::TextLabel>();
}

}  // namespace content::scenes
