// Drives a traffic car along its own -z at a constant 30 units a second, each physics step.
// It stops where it is at game over, level cleared and while paused. It neither places nor
// retires the car (the track builder and the remover do).
#pragma once

#include "engine/core/component.h"

namespace engine {
class Transform;
}

class TrafficCar : public engine::Component {
public:
    engine::Transform* vehicleTrans = nullptr;
    float fSpeedVehicle = 30;  // units per second
    float translation = 0;     // distance of the last step

    void start() override;
    void fixedUpdate() override;
};
