/*
 * Moves the plane by the car's current speed each step, then tests by direction whether it has
 * passed out of use; an unknown direction neither moves nor retires it.
 */
#include "game/level/airplane.h"

#include "engine/core/entity.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "game/level/carscript.h"
#include "game/level/createtrack.h"
#include "game/level/removeobjects.h"

void airplane::fixedUpdate() {
    const std::string& dir = createtrack::planePosition;
    engine::Transform& t = transform();
    const float step = engine::Time::deltaTime * carscript::carInitialSpeed;
    engine::Camera* cam = engine::Camera::main();
    const float cz = cam ? cam->transform().position().z : 0;
    bool retire = false;
    // The +1 is per step, not per second: head-on and overtaking planes outrun the car.
    if (dir == "back") {
        t.translate(engine::Vec3{0, 0, step + 1});
        // The run goes toward -z, so this is a plane far ahead: with the camera at z 100 it
        // retires below -400. A "front" plane retires once it is behind the camera.
        retire = cz - t.position().z > 500;
    } else if (dir == "front") {
        t.translate(engine::Vec3{0, 0, step + 1});
        retire = cz - t.position().z < 0;
    } else if (dir == "left") {
        t.translate(engine::Vec3{0, 0, step});
        retire = t.position().x < -15;
    } else if (dir == "right") {
        t.translate(engine::Vec3{0, 0, step});
        retire = t.position().x > 15;
    }
    if (retire) removeobjects::setActiveRecursively(entity(), false);
}
