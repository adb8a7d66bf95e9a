#include "content/art/art_util.h"
#include "engine/core/engine.h"
#include "engine/render/camera.h"

namespace content::art {

namespace {
// Every model lined up on a city road piece: player cars in front, traffic behind them,
// pickups and props at the back, the camera looking down at them from the front.
void buildPreview() {
    engine::Engine& eng = engine::Engine::get();
    applyLook(Theme::City);
    engine::RenderSettings::fog = false;
    engine::Entity* cam = eng.create("Main Camera");
    cam->tag = "MainCamera";
    auto* c = cam->addComponent<engine::Camera>();
    c->clearFlags = engine::ClearFlags::SolidColor;
    c->backgroundColor = look(Theme::City).sky;
    c->fieldOfView = 40;
    cam->transform().setPosition({0, 9, -24});
    cam->transform().setEulerAngles({20, 0, 0});  // looking toward +z, at the fronts of the cars
    buildLight(Theme::City);
    buildRoadPiece(Theme::City, "preview_road")->transform().setPosition({0, 0, 200});

    auto place = [](engine::Entity* e, Vec3 p, float yaw = 0) {
        e->transform().setPosition(p);
        e->transform().setEulerAngles({0, yaw, 0});
    };
    for (int i = 0; i < kPlayerCarCount; ++i)
        place(buildPlayerCar(i), {(static_cast<float>(i % 5) - 2) * 3.0f, 0, static_cast<float>(i / 5) * 7.0f}, 200);
    for (int m = 0; m < kTrafficModelCount; ++m)
        place(buildTrafficCar(m, m), {(static_cast<float>(m) - 1.5f) * 3.6f, 0, 18}, 160);
    for (int k = 0; k < kCollectibleCount; ++k) place(buildCollectible(k), {(static_cast<float>(k) - 2.5f) * 2.2f, 0, -8});
    place(buildTimePower(), {8, 0, -8});
    place(buildFinishLine(7.6f), {0, 0, 32});
    place(buildAirplane(), {6, 7, 44}, 150);
    place(buildExplosion(0), {-9, 0, -8});
}

// Close-up of the cars from a three-quarter front view.
void buildCarPreview() {
    engine::Engine& eng = engine::Engine::get();
    applyLook(Theme::Dry);
    engine::RenderSettings::fog = false;
    engine::Entity* cam = eng.create("Main Camera");
    cam->tag = "MainCamera";
    auto* c = cam->addComponent<engine::Camera>();
    c->clearFlags = engine::ClearFlags::SolidColor;
    c->backgroundColor = look(Theme::Dry).sky;
    c->fieldOfView = 30;
    cam->transform().setPosition({0, 7, -22});
    cam->transform().setEulerAngles({14, 0, 0});
    buildLight(Theme::Dry);
    buildRoadPiece(Theme::Dry, "preview_road")->transform().setPosition({0, 0, 200});
    for (int i = 0; i < kPlayerCarCount; ++i) {
        engine::Entity* car = buildPlayerCar(i);
        car->transform().setPosition({(static_cast<float>(i % 5) - 2) * 2.9f, 0, static_cast<float>(i / 5) * 6.0f});
        car->transform().setEulerAngles({0, -30, 0});  // fronts toward the camera
    }
    for (int m = 0; m < kTrafficModelCount; ++m) {
        engine::Entity* car = buildTrafficCar(m, m + 1);
        car->transform().setPosition({(static_cast<float>(m) - 1.5f) * 4.2f, 0, 16});
        car->transform().setEulerAngles({0, -20, 0});
    }
}
}  // namespace

void registerPreviewScene() {
    engine::Engine::get().registerScene("artpreview", buildPreview);
    engine::Engine::get().registerScene("artpreview_cars", buildCarPreview);
}

}  // namespace content::art
