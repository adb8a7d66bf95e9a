/*
 * Compares the object's z with the main camera's in each fixed step; once it is far enough behind,
 * the tag decides between switching off and destroying.
 */
#include "game/level/removeobjects.h"

#include "engine/core/engine.h"
#include "engine/core/entity.h"
#include "engine/render/camera.h"
#include "game/level/createtrack.h"

void removeobjects::setActiveRecursively(engine::Entity& e, bool on) {
    e.setActive(on);
    for (engine::Transform* c : e.transform().children()) setActiveRecursively(c->entity(), on);
}

void removeobjects::fixedUpdate() {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return;
    // Behind means a larger z: with the camera at -200, an object stays until its z reaches -140.
    if (transform().position().z < cam->transform().position().z + behindCamera) return;
    engine::Entity& e = entity();
    if (e.tag == "envobjects") {
        setActiveRecursively(e, false);
    } else if (e.tag == "carontrack_right" || e.tag == "carontrack_left") {
        createtrack::totalTrafficVehicles -= 1;
        setActiveRecursively(e, false);
    } else {
        engine::Engine::get().destroy(&e);
    }
}
