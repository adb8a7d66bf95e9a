#include "game/level/FPSCounter.h"

#include <cstdio>

#include "engine/core/entity.h"
#include "engine/core/time.h"
#include "engine/render/render_scale.h"
#include "engine/render/renderer.h"

void FPSCounter::start() {
    timeleft = updateInterval;
    lastSample = static_cast<float>(engine::Time::realtimeSinceStartup);
    label_ = entity().getComponent<engine::TextLabel>();
}

void FPSCounter::update() {
    const float now = static_cast<float>(engine::Time::realtimeSinceStartup);
    const float dt = now - lastSample;
    lastSample = now;
    timeleft -= dt;
    // A frame the real clock did not see pass has no rate; counting it would put an infinity in the mean.
    if (dt > 0) {
        frames += 1;
        accum += 1 / dt;
    }
    if (timeleft > 0) return;
    if (frames > 0) fps = accum / frames;
    if (label_) {
        // The world's render scale beside the rate when it is not the screen's own, "A" when Auto chose it.
        char buf[48];
        const float scale = engine::RenderScale::current();
        if (scale < 1.0f || engine::RenderScale::isAuto())
            std::snprintf(buf, sizeof buf, "FPS=%.2f x%.1f%s", static_cast<double>(fps), static_cast<double>(scale),
                          engine::RenderScale::isAuto() ? " auto" : "");
        else
            std::snprintf(buf, sizeof buf, "FPS=%.2f", static_cast<double>(fps));
        label_->setText(buf);
    }
    timeleft = updateInterval;
    accum = 0;
    frames = 0;
    gotIntervals += 1;
}
