// The track builder of a driving scene: leap-frogs a fixed set of road pieces ahead of the camera
// every physics step, and on scene-time schedules sends traffic waves, drops collectibles and
// starts airplane fly-overs, until the run ends. It does not move or retire what it places
// (TrafficCar, airplane and removeobjects do) and does not place the finish line or time power.
//
// What the scene provides (fields left empty are found by name before the first frame):
//   trackPatch   the direct children of "roads", in child order: road pieces 516 units long laid
//                end to end toward -z (two, at z = 0 and z = -516). On "bridge" the pieces are
//                moved to y = -6.58 while cars and pickups stay at y = 0, so build the deck 6.58
//                above a piece's origin there.
//   trafficCars  the direct children of "trafficcars", inactive at start, each with TrafficCar,
//                removeobjects and a trigger collider (at most 12 are on the road at once).
//   airplane     the object "airplane", inactive at start, with the airplane component and a
//                MeshRenderer on it or its first child (its texture is swapped per fly-over).
//   sounds       "scenesounds/snd_airplane" with an AudioSource.
//   resources    prefabs "prefabs/collectibles/" + each name in `collectibles`, each tagged
//                "collect_100/200/500" with a trigger collider and removeobjects; textures
//                "airplaneTex/airplane_0" to "_2".
//   the main camera, whose z everything is placed against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {
class Entity;
class Camera;
}  // namespace engine

class createtrack : public engine::Component {
public:
    static constexpr int roadPieceLength = 516;
    static constexpr int maxTrafficOnRoad = 12;

    int32_t Addroad = 1032;  // the next recycled piece goes to z = -Addroad
    std::vector<engine::Ref<engine::Entity>> trackPatch;
    int32_t trackCount = 0;
    float trackYPos = 0;
    std::vector<std::string> collectibles;
    int32_t AddCollectibleDist = 800;
    float roadBoundary = 0;
    int32_t addTrafficVehicleInterval = 0;
    int32_t trafficVehicleLoopMin = 0, trafficVehicleLoopMax = 0;
    int32_t distBetCarMin = 0, distBetCarMax = 0;
    int32_t addCollectibleInterval = 0;
    std::vector<engine::Ref<engine::Entity>> trafficCars;
    int32_t countTrafficCars = 0;
    int32_t nextCar = 0;
    engine::Ref<engine::Entity> airplane;

    // Shared with the actors: cars on the road now, and the direction of the current fly-over.
    static inline int32_t totalTrafficVehicles = 0;
    static inline std::string planePosition;
    static void resetStatics();

    // Reads the spawn timings of a level ("level1") from the game table.
    void setLevelDefaults(const std::string& level);

    // The three scheduled spawns; each does nothing while paused.
    void AddTrafficVehicle1();
    void AddCollectibles();
    void AirPlane();

    // Per-theme settings; a theme outside the five gives 0 (no boundary, no lanes, road at 0).
    static float roadBoundaryFor(const std::string& theme);
    static int laneCountFor(const std::string& theme);
    static float trackYFor(const std::string& theme);
    // Which way a car at lane position x spins when hit: "carontrack_right" or "carontrack_left".
    static const char* trafficTagFor(float x);

    void awake() override;
    void start() override;
    void update() override;
    void fixedUpdate() override;

private:
    void findSceneObjects();
    static float cameraZ();
};
