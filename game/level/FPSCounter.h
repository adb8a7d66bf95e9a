// Frame-rate counter: the mean of the instantaneous frame rates over each interval, written to
// the text label on its own object as "FPS=12.34". It reads only the real clock; it does not
// smooth across intervals or draw anything itself.
#pragma once

#include <cstdint>

#include "engine/core/component.h"

namespace engine {
class TextLabel;
}

class FPSCounter : public engine::Component {
public:
    float updateInterval = 1;  // seconds per sample
    float accum = 0;
    float frames = 0;
    float timeleft = 0;
    float fps = 15;
    float lastSample = 0;
    int32_t gotIntervals = 0;

    float GetFPS() const { return fps; }
    bool HasFPS() const { return gotIntervals > 2; }

    void start() override;
    void update() override;

private:
    engine::TextLabel* label_ = nullptr;
};
