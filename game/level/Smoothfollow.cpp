/*
 * Copies the car's z plus the fixed distance to the camera in lateUpdate(), using the car that
 * start() looked up by name; without a car the camera stays put.
 */
#include "game/level/Smoothfollow.h"

#include "engine/core/engine.h"
#include "engine/core/resets.h"

void Smoothfollow::start() {
    mycontroller = engine::find("playercar");
    trObject = &transform();
}

void Smoothfollow::lateUpdate() {
    if (!mycontroller || !trObject) return;
    const engine::Vec3 own = trObject->position();
    trObject->setPosition({own.x, own.y, mycontroller->transform().position().z + kDistance});
}

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { Smoothfollow::resetStatics(); }};
}
