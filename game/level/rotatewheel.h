// Spins a wheel or a propeller each physics step, by the car's current speed or at a fixed rate.
// Stops while paused and after game over, but not at level cleared: the car rolls on past the line.
// The axis is chosen in the scene through `rotationSide`; it does not know what it is attached to.
#pragma once

#include <string>

#include "engine/core/component.h"

namespace engine {
class Transform;
}

class rotatewheel : public engine::Component {
public:
    std::string rotationSide;  // "forward", "right" or "plane"; anything else does nothing
    engine::Transform* carWheel = nullptr;

    void start() override;
    void fixedUpdate() override;
};
