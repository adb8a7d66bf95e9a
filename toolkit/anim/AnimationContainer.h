// The one per-frame loop of the sprite toolkit: every playing Animation2D is registered here and
// ticked once an engine frame. Callbacks raised inside a tick may start and stop sprites, so
// removals made during the pass wait for its end. It also holds the switch for interpolated play.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

class Animation2D;

class AnimationContainer : public engine::Component {
public:
    static inline engine::Ref<AnimationContainer> instance;
    bool AllowInterpolations = false;
    int32_t loopIndex = -1;
    std::vector<engine::Ref<Animation2D>> animationList;
    std::vector<engine::Ref<Animation2D>> toBeRemoved;

    AnimationContainer();
    // The container in use: found in the scene, else made on an object "AnimationContainer".
    static AnimationContainer* Instance();
    static void resetStatics() { instance.reset(); }

    bool InLoop() const { return loopIndex >= 0; }
    std::vector<engine::Ref<Animation2D>>& AnimationList() { return animationList; }
    void AddAnimation2D(Animation2D* ann);
    void RemoveAnimation2D(Animation2D* ann);

    void update() override;  // the pass
};
