// Retires an object once the camera has passed it by 60 units: scenery and traffic cars are
// deactivated (traffic returns to the builder's pool and leaves the on-road count), anything
// else (collectibles, the time power) is destroyed. It does not move anything.
#pragma once

#include "engine/core/component.h"

namespace engine {
class Entity;
}

class removeobjects : public engine::Component {
public:
    static constexpr float behindCamera = 60;  // world units behind the camera before retiring

    void fixedUpdate() override;

    // Sets the active flag of an object and of every descendant, so a pooled object comes back
    // whole even if parts of it were switched off on their own.
    static void setActiveRecursively(engine::Entity& e, bool on);
};
