// Lightning on a light: every `time` seconds (scene time) a one-second strike plays the thunder
// sound and lets the intensity chase a new random target each frame, then settles at 1.11.
// A strike due while paused is skipped, not delayed. It does not flash the sky or the fog.
#pragma once

#include "engine/core/component.h"

namespace engine {
class Light;
}

class lightflicker : public engine::Component {
public:
    float time = 20;        // seconds between strikes
    float min = 0.5f;       // intensity range of the flicker
    float max = 5;
    float smoothTime = 10;  // how fast the intensity follows its target, per second
    bool doFlicker = false;

    static constexpr float restIntensity = 1.11f;

    void startFlicker();
    void stopFlicker();

    void awake() override;
    void start() override;
    void update() override;

private:
    engine::Light* light_ = nullptr;
};
