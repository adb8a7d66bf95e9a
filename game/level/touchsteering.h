// Touch steering in a driving scene: tells the steering which touches are the level's own (its
// buttons, and the HUD band at the top), and on a touch-screen device with no motion sensor (or
// whose browser was refused one) switches that device to touch steering when no motion reading
// has come within 1.5 s of the level's first touch, says so once on screen and keeps the choice.
// A desktop steers with its keys and stick and is never switched.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {
class TextLabel;
}

class touchsteering : public engine::Component {
public:
    static constexpr float kFallbackAfter = 1.5f;  // seconds from the first touch
    static constexpr float kNoticeFor = 4.0f;      // seconds the notice stays up
    static constexpr float kHudBand = 0.2f;        // the top of the screen that never steers
    static constexpr const char* kNotice = "No motion sensor: touch the left or right side to steer";

    engine::Ref<engine::TextLabel> notice;  // shown when the device is switched; inactive otherwise

    void start() override;
    void update() override;
    void onDestroy() override;

    // Whether this device is a touch screen that could lack a motion sensor (a phone).
    static bool touchScreenDevice();
    // Whether the level takes a touch beginning here (pixels, origin bottom-left) for itself.
    static bool claims(engine::Vec2 point);

private:
    float sinceFirstTouch_ = -1;  // < 0 until the level's first touch
    float noticeLeft_ = 0;
    bool decided_ = false;
};
