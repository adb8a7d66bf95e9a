// The splash of the first scene: fades its picture in over three seconds, then loads the main
// menu, once; a tap (a finger or the mouse) goes to the menu at once. It keeps the screen in
// landscape from the start.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {
class Transform;
class Entity;
}  // namespace engine

class CompanySplash : public engine::Component {
public:
    static constexpr float kFadeTime = 3;  // seconds

    engine::Ref<engine::Entity> trSplashiPad;  // the picture that fades in (its transform's object)

    void awake() override;
    void start() override;
    void update() override;
    void done();

private:
    bool leaving_ = false;
};
