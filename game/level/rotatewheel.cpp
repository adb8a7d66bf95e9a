/*
 * Turns its transform by a step chosen from rotationSide, reading the speed and the pause and
 * game-over flags from state shared across the level.
 */
#include "game/level/rotatewheel.h"

#include "engine/core/entity.h"
#include "game/level/carscript.h"
#include "game/level/gameplayUI.h"

void rotatewheel::start() { carWheel = &transform(); }

void rotatewheel::fixedUpdate() {
    if (gameplayUI::isGamePaused || carscript::isGameOver) return;
    if (!carWheel) carWheel = &transform();
    const float turn = 2 * carscript::carInitialSpeed;  // degrees per step
    // At speed 10, "forward" turns +20 about z and "right" -20 about x.
    if (rotationSide == "forward")
        carWheel->rotate(engine::Vec3{0, 0, turn});
    else if (rotationSide == "right")
        carWheel->rotate(engine::Vec3{-turn, 0, 0});
    else if (rotationSide == "plane")
        carWheel->rotate(engine::Vec3{0, 0, 50});
}
