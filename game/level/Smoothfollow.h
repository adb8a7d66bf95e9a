// The camera follow of a driving scene, on the main camera: after every other per-frame step it
// holds the camera 20 units behind the car along z, keeping its own height and x. No smoothing.
// It starts switched off (the countdown swoop moves the camera); the car switches it on.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {
class Entity;
class Transform;
}  // namespace engine

class Smoothfollow : public engine::Component {
public:
    static constexpr float kDistance = 20;
    static inline engine::Ref<engine::Entity> mycontroller;  // the player car "playercar"
    engine::Transform* trObject = nullptr;

    static void resetStatics() { mycontroller.reset(); }

    void start() override;
    void lateUpdate() override;
};
