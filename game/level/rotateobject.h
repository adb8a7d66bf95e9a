// Spins an object about its own z ("forward") or x axis by twice the car's speed each physics
// step. It never checks pause or the end of the run; what it spins is chosen in the scene.
#pragma once

#include <string>

#include "engine/core/component.h"

namespace engine {
class Transform;
}

class rotateobject : public engine::Component {
public:
    engine::Transform* rObject = nullptr;
    std::string rotatingSide;  // "forward", or anything else for the x axis

    void start() override;
    void fixedUpdate() override;
};
