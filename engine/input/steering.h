// Everything that steers ends in one value the car reads: the device's sideways tilt, recentred
// and scaled by the player's settings; A/D and a gamepad stick, which lean a pretend phone; and
// in touch mode a finger held on either half of the screen. Every backend runs it (it is a
// System stepped once per simulation step), so keys steer headless exactly as in a window.
// It knows nothing of the game: the game tells it which touches are its own.
#pragma once

#include <array>
#include <functional>

#include "engine/core/engine.h"
#include "engine/core/math.h"

namespace engine {

// A pretend phone for a desktop: the lean eases in and out as a hand tilts, never overshooting.
class DesktopTilt {
public:
    // Lean at a full key press: sin of the angle, inside the game's steering band (0.05 .. 0.6).
    static constexpr float kMaxLean = 0.35f;
    // Seconds for the spring to settle; a phone is tilted in about a fifth of a second.
    static constexpr float kSettle = 0.2f;

    // `target` is -1 (full left) .. 1 (full right); advances by `dt` seconds. The acceleration a
    // phone leaning so would report (units of gravity, flat is (0, 0, -1), right edge down +x).
    Vec3 update(float target, float dt);
    // Whether the pretend phone is still leaning or moving.
    bool active() const { return active_; }
    float lean() const { return lean_; }
    void reset() { *this = DesktopTilt{}; }

private:
    float lean_ = 0, speed_ = 0;
    bool active_ = false;
};

enum class SteeringMode { Tilt, Touch };

class Steering : public System {
public:
    // A held touch half leans as far as a full key press does.
    static constexpr float kTouchLean = DesktopTilt::kMaxLean;
    static constexpr float kTouchRamp = 0.15f;  // seconds from straight to full lean and back

    static Steering& get();
    // Settings back to their defaults, springs at rest, no touch hook.
    static void reset();

    // The player's settings. At Tilt, 1 and 0 the device's tilt reaches the car unchanged.
    SteeringMode mode = SteeringMode::Tilt;
    float sensitivity = 1;  // 0.5 .. 2
    float neutral = 0;      // the sideways tilt that steers straight
    // Whether the game takes a touch that begins at this point (pixels, origin bottom-left) for
    // itself, so it does not steer. Unset: every touch may steer.
    std::function<bool(Vec2)> claimsTouch;

    // The sideways tilt the car steers by, this step.
    float tiltX() const;
    // The device's own sideways tilt: x over the vector's length (0 for no reading).
    static float sideways(Vec3 a);
    float keyLean() const { return keys_.lean(); }
    float touchLean() const { return touch_; }

    // One simulation step of `dt` seconds: keys and stick move the pretend phone, touches the
    // touch lean. The frame's hook runs it with the step's time.
    void step(float dt);
    void beforeUpdate() override;

private:
    DesktopTilt keys_;
    float touch_ = 0;
    // Fingers that began where the game did not claim them; -1 is a free slot.
    std::array<int, 16> steeringFingers_{};
    bool fingersInit_ = false;
};

}  // namespace engine
