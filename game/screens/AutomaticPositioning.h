// Keeps an object as far from the nearer left or right screen edge as it was in the layout drawn
// for a 4:3 landscape (or 9:16 portrait) screen, so corner buttons stay in their corners on wider
// or narrower screens. Only x moves, once per object unless told otherwise; it works with an
// orthographic camera and does nothing sensible with a perspective one.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {
class Camera;
}

class AutomaticPositioning : public engine::Component {
public:
    static constexpr float kNotComputed = -99999;
    // World width of a design-aspect screen through an orthographic camera of size 5.
    static constexpr float kLandscapeDesignWidth = 13.32068f;  // 2 x 5 x 4/3
    static constexpr float kPortraitDesignWidth = 5.622817f;   // 2 x 5 x 9/16

    bool IsProportionatePositioningEnabled = true;
    engine::Vec2 BaseDeviceAspect{0, 0};
    engine::Ref<engine::Camera> UICamera;
    float OrigPos = kNotComputed;
    bool IsObjectPositionSet = false;
    bool isRunAutomatic = true;

    void start() override;
    void onEnable() override;
    void SetPos();
};
