// Spins its object about its own vertical axis at 400 degrees a second. Despite the name it
// does not scale.
#pragma once

#include "engine/core/component.h"

class ZoomInZoomOut : public engine::Component {
public:
    static constexpr float kDegreesPerSecond = 400;
    void update() override;
};
