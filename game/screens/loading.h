// The loading screen: it shows a figure and a turning tyre for the frame the next scene takes to
// load, and picks that scene from the selected level (its themed driving scene, else the main
// menu). It loads nothing else and keeps no state between scene loads.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {
class Entity;
}

class loading : public engine::Component {
public:
    float girlXPos = 0;
    engine::Ref<engine::Entity> girl;
    engine::Ref<engine::Entity> wheel;

    static constexpr float kWheelStep = 4;  // degrees per frame, so it follows the frame rate
    // x of the figure for an exact screen width in pixels.
    static float girlXPosFor(int screenWidth);
    // The scene a selected level leads to: its theme, or "mainmenu" for anything else.
    static std::string sceneFor(std::string_view selectedLevel);

    void start() override;
    void update() override;
};
