/*
 * Steps the car along its own axis by time times speed, so a car that a crash has turned drives on
 * in its new heading.
 */
#include "game/level/TrafficCar.h"

#include "engine/core/entity.h"
#include "engine/core/time.h"
#include "game/level/carscript.h"
#include "game/level/gameplayUI.h"

void TrafficCar::start() {
    fSpeedVehicle = 30;
    vehicleTrans = &transform();
}

void TrafficCar::fixedUpdate() {
    if (carscript::isGameOver || carscript::isLevelCleared || gameplayUI::isGamePaused) return;
    if (!vehicleTrans) vehicleTrans = &transform();
    translation = engine::Time::deltaTime * fSpeedVehicle;
    vehicleTrans->translate(engine::Vec3{0, 0, -translation});
}
