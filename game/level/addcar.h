// The car spawner of a driving scene: at its creation it creates the selected car's model at
// the start (z = 172) and names it "playercar". It does nothing after that.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {
class Entity;
}

class addcar : public engine::Component {
public:
    static constexpr float kStartZ = 172;
    engine::Ref<engine::Entity> playerCar;
    std::string carname;

    void awake() override;
};
