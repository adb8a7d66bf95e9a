/*
 * Keeps a level's road running ahead of a camera that travels toward -z, and feeds it with
 * traffic, pickups and airplanes. Set-up has an order: awake binds the message names and loads the
 * timings, then start finds the scene objects and schedules those names. From then on fixedUpdate
 * recycles road pieces by the camera's z, and the scheduled spawns place their objects against
 * that same z, until update sees the run over and cancels them.
 */
#include "game/level/createtrack.h"

#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/entity.h"
#include "engine/core/random.h"
#include "engine/core/resets.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "game/data/CommonFunctions.h"
#include "game/level/carscript.h"
#include "game/level/gameplayUI.h"
#include "game/level/removeobjects.h"
#include "game/data/CarChoice.h"
#include "game/data/LevelChoice.h"

namespace {
const char* const kCollectibleNames[] = {"collectibles_apple", "collectibles_cake",    "collectibles_kiwi",
                                         "collectibles_pizza", "collectibles_sodacan", "collectibles_coin"};

int tableInt(const std::string& key) { return CommonFunctions::intData(key); }

// Appends to the list without clearing it; when no such object exists the list stays as it was.
void childrenOf(const char* name, std::vector<engine::Ref<engine::Entity>>& out) {
    engine::Entity* parent = engine::find(name);
    if (!parent) return;
    for (engine::Transform* c : parent->transform().children()) out.emplace_back(&c->entity());
}
}  // namespace

void createtrack::resetStatics() {
    totalTrafficVehicles = 0;
    planePosition.clear();
}

float createtrack::roadBoundaryFor(const std::string& theme) {
    if (theme == "city") return 7.6f;
    if (theme == "jungle") return 6.5f;
    if (theme == "snow") return 5.6f;
    if (theme == "dry") return 4.5f;
    if (theme == "bridge") return 3.5f;
    return 0;
}

int createtrack::laneCountFor(const std::string& theme) {
    if (theme == "city") return 4;
    if (theme == "jungle" || theme == "snow") return 3;
    if (theme == "dry" || theme == "bridge") return 2;
    return 0;
}

float createtrack::trackYFor(const std::string& theme) { return theme == "bridge" ? -6.58f : 0.0f; }

// Compares exactly, without tolerance, so x must be the very float of a lane position; a value
// even slightly off falls through to the left tag.
const char* createtrack::trafficTagFor(float x) {
    // The right-hand lanes and the centre line spin one way; everything else, the snow and
    // jungle right lane (-5.2) included, spins the other.
    if (x == -2.5f || x == -2.2f || x == -6.74f || x == -2.78f || x == 0.0f) return "carontrack_right";
    return "carontrack_left";
}

void createtrack::setLevelDefaults(const std::string& level) {
    addTrafficVehicleInterval = tableInt(level + "_trafficecarinterval");
    trafficVehicleLoopMin = tableInt(level + "_trafficecarloopmin");
    trafficVehicleLoopMax = tableInt(level + "_trafficecarloopmax");
    addCollectibleInterval = tableInt(level + "_collectibleinterval");
    distBetCarMin = tableInt(level + "_trafficecardistmin");
    distBetCarMax = tableInt(level + "_trafficecardistmax");
}

void createtrack::awake() {
    // These names are what start passes to invokeRepeating, so a rename has to be made in both
    // places.
    onMessage("AddTrafficVehicle1", [this](const engine::MessageArg&) { AddTrafficVehicle1(); });
    onMessage("AddCollectibles", [this](const engine::MessageArg&) { AddCollectibles(); });
    onMessage("AirPlane", [this](const engine::MessageArg&) { AirPlane(); });
    setLevelDefaults(LevelChoice::selectedLevel);
}

void createtrack::findSceneObjects() {
    if (trackPatch.empty()) childrenOf("roads", trackPatch);
    if (trafficCars.empty()) childrenOf("trafficcars", trafficCars);
    if (!airplane) airplane = engine::find("airplane");
}

void createtrack::start() {
    findSceneObjects();
    const std::string& theme = CarChoice::selectedEnv;
    totalTrafficVehicles = 0;
    trackYPos = trackYFor(theme);
    collectibles.assign(std::begin(kCollectibleNames), std::end(kCollectibleNames));
    roadBoundary = roadBoundaryFor(theme);
    invokeRepeating("AddTrafficVehicle1", 10, static_cast<float>(addTrafficVehicleInterval));
    invokeRepeating("AddCollectibles", 10, static_cast<float>(addCollectibleInterval));
    invokeRepeating("AirPlane", 25, 25);
}

void createtrack::update() {
    if (carscript::isGameOver || carscript::isLevelCleared) cancelInvoke();
}

// Without a main camera everything is placed as though the camera stood at z = 0.
float createtrack::cameraZ() {
    engine::Camera* cam = engine::Camera::main();
    return cam ? cam->transform().position().z : 0.0f;
}

void createtrack::fixedUpdate() {
    // Wrapping past the last piece costs one step in which nothing moves; an empty list ends here
    // at every step, before it can be indexed.
    if (trackCount >= static_cast<int32_t>(trackPatch.size())) {
        trackCount = 0;
        return;
    }
    engine::Entity* piece = trackPatch[static_cast<size_t>(trackCount)].get();
    if (!piece) {  // a piece that is gone gives up its turn
        ++trackCount;
        return;
    }
    // Travel runs toward -z, so a piece 300 or more above the camera's z lies behind it. With
    // pieces at 0 and -516, the first moves once the camera reaches -300: it goes to -1032 and
    // Addroad becomes 1548, the next free slot. At most one piece moves in a step.
    if (piece->transform().position().z >= cameraZ() + 300) {
        piece->transform().setPosition({0, trackYPos, static_cast<float>(-Addroad)});
        ++trackCount;
        Addroad += roadPieceLength;
    }
}

void createtrack::AddCollectibles() {
    if (gameplayUI::isGamePaused) return;
    const int pick = engine::Random::range(0, static_cast<int>(collectibles.size()));
    const float x = engine::Random::range(-roadBoundary, roadBoundary);
    if (collectibles.empty()) return;
    engine::Engine::get().instantiate("prefabs/collectibles/" + collectibles[static_cast<size_t>(pick)],
                                      {x, 0, cameraZ() - static_cast<float>(AddCollectibleDist)}, engine::Quat{});
}

void createtrack::AddTrafficVehicle1() {
    // The upper bound is left out, so limits of 2 and 5 give 2 to 4 cars. With 10 on the road, 2
    // more fit, while 3 would exceed 12 and nothing is sent.
    const int count = engine::Random::range(trafficVehicleLoopMin, trafficVehicleLoopMax);
    // A wave that does not fit is skipped whole, never trimmed.
    if (totalTrafficVehicles + count > maxTrafficOnRoad || gameplayUI::isGamePaused) return;
    // Traffic waits until the player has half the top speed: with a top of 100, no wave comes
    // below 50.
    if (carscript::carInitialSpeed < carscript::carMaxSpeed * 0.5f) return;
    if (trafficCars.empty()) return;
    const int lanes = laneCountFor(CarChoice::selectedEnv);
    const int d = engine::Random::range(500, 600);
    const int base = static_cast<int>(std::floor(cameraZ() - static_cast<float>(d)));
    int lane = 0;
    for (int i = 0; i < count; ++i) {
        // The lane counter runs across waves; every (lanes + 1)-th car repeats the last lane.
        const int k = nextCar;
        // With four lanes and nextCar at 0, a wave of six takes lanes 0, 1, 2, 3, 3, 0: the fifth
        // car finds k equal to lanes, keeps the lane before it and sets the counter back.
        if (k < lanes) {
            lane = k;
            nextCar = k + 1;
        } else {
            nextCar = 0;
        }
        const float x = CommonFunctions::getVehiclePos(lane);
        // Drawn afresh for each car and measured from base, not from the previous car: with base
        // -600 and draws of 30 and then 25, the second and third cars stand at -630 and -650.
        const int step = engine::Random::range(distBetCarMin, distBetCarMax);
        engine::Entity* car = trafficCars[static_cast<size_t>(countTrafficCars)].get();
        if (car) {
            removeobjects::setActiveRecursively(*car, true);
            car->transform().setPosition({x, 0, static_cast<float>(base - step * i)});
            car->transform().setRotation(engine::Quat::euler(0, 180, 0));
            car->tag = trafficTagFor(x);
            totalTrafficVehicles += 1;
        }
        countTrafficCars = (countTrafficCars + 1) % static_cast<int32_t>(trafficCars.size());
    }
}

void createtrack::AirPlane() {
    const int r = engine::Random::range(0, 4);
    if (gameplayUI::isGamePaused) return;
    if (engine::Entity* snd = engine::find("scenesounds/snd_airplane"))
        if (auto* src = snd->getComponent<engine::AudioSource>()) CommonFunctions::PlaySound(src);
    engine::Entity* plane = airplane.get();
    if (!plane) return;
    removeobjects::setActiveRecursively(*plane, true);
    engine::Transform& t = plane->transform();
    const float cz = cameraZ();
    // planePosition tells the other actors which pass is running. Negative x is the right-hand
    // side here, as with the lanes, so the left pass starts at +26.
    switch (r) {
        case 0:
            planePosition = "front";
            t.setPosition({static_cast<float>(engine::Random::range(-9, 10)), 10, cz - 800});
            t.setRotation(engine::Quat{});
            break;
        case 1:
            planePosition = "back";
            t.setPosition({static_cast<float>(engine::Random::range(-9, 10)), 10, cz + 100});
            t.setRotation(engine::Quat::euler(0, 180, 0));
            break;
        case 2:
            planePosition = "left";
            t.setPosition({26, 8.66f, cz - 50});
            t.setRotation(engine::Quat::euler(0, -90, -27));
            t.setLocalScale({1.1f, 1.1f, 1.1f});
            break;
        default:
            planePosition = "right";
            t.setLocalPosition({-26, 8.66f, cz - 50});
            t.setRotation(engine::Quat::euler(0, 90, -27));
            t.setLocalScale({1.1f, 1.1f, 1.1f});
            break;
    }
    const int skin = engine::Random::range(0, 3);
    auto tex = engine::Engine::get().resource<engine::Texture>("airplaneTex/airplane_" + std::to_string(skin));
    auto* mr = plane->getComponent<engine::MeshRenderer>();
    if (!mr) mr = plane->getComponentInChildren<engine::MeshRenderer>();
    if (tex && mr) mr->material().texture = tex;
}

namespace {
// Clears the shared count and fly-over direction with the Game stage's resets, since statics
// outlive the scene.
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { createtrack::resetStatics(); }};
}
