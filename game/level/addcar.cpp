/*
 * Spawns the model in awake() and renames it, because Smoothfollow looks the car up as
 * "playercar"; a missing model is logged and leaves playerCar unset.
 */
#include "game/level/addcar.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/data/CarChoice.h"

void addcar::awake() {
    carname = CarChoice::selectedCar;
    engine::Entity* car = engine::world().instantiate("prefabs/playercars/" + carname, {0, 0, kStartZ}, {});
    if (!car) {
        engine::log::error("addcar: no car model at prefabs/playercars/" + carname);
        return;
    }
    car->name = "playercar";
    playerCar = car;
}
