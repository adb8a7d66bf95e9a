// Tilt for a desktop: A/D or a gamepad stick lean a pretend phone left and right, easing in and
// out as a hand does, reported as the acceleration a real device would give (units of gravity,
// lying flat is (0, 0, -1), right edge down is +x). Also the landscape remap of real sensors.
#pragma once

#include "engine/core/math.h"

namespace engine {

class DesktopTilt {
public:
    // Lean at a full key press: sin of the angle, inside the game's steering band (0.05 .. 0.6).
    static constexpr float kMaxLean = 0.35f;
    // Seconds for the spring to settle; a phone is tilted in about a fifth of a second.
    static constexpr float kSettle = 0.2f;

    // `target` is -1 (full left) .. 1 (full right); advances by `dt` seconds.
    Vec3 update(float target, float dt);
    // Whether the pretend phone is still leaning or moving (the backend writes it only then).
    bool active() const { return active_; }
    float lean() const { return lean_; }
    void reset() { *this = DesktopTilt{}; }

private:
    float lean_ = 0, speed_ = 0;
    bool active_ = false;
};

// The sensor's reading (m/s^2, the device's natural portrait axes, as the sensor API gives it)
// as the game's acceleration for a screen turned to landscape; `flipped` for the other landscape.
Vec3 landscapeAcceleration(const float reading[3], bool flipped);

}  // namespace engine
