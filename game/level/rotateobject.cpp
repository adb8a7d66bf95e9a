/*
 * Takes its transform in start, or on the first physics step if none is held yet, then turns it by
 * the speed read afresh.
 */
#include "game/level/rotateobject.h"

#include "engine/core/entity.h"
#include "game/level/carscript.h"

void rotateobject::start() { rObject = &transform(); }

void rotateobject::fixedUpdate() {
    if (!rObject) rObject = &transform();
    const float turn = 2 * carscript::carInitialSpeed;  // degrees per step
    if (rotatingSide == "forward")
        rObject->rotate(engine::Vec3{0, 0, turn});
    else
        rObject->rotate(engine::Vec3{turn, 0, 0});
}
