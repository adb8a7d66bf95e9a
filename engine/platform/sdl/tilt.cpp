#include "engine/platform/sdl/tilt.h"

#include <algorithm>
#include <cmath>

namespace engine {

Vec3 DesktopTilt::update(float target, float dt) {
    target = std::clamp(target, -1.0f, 1.0f) * kMaxLean;
    // A critically damped spring: starts and stops smoothly, never overshoots.
    const float omega = 4.0f / kSettle;
    // Sub-steps keep a long frame stable.
    int steps = std::max(1, static_cast<int>(std::ceil(dt / 0.004f)));
    float h = dt / static_cast<float>(steps);
    for (int i = 0; i < steps; ++i) {
        float accel = omega * omega * (target - lean_) - 2 * omega * speed_;
        speed_ += accel * h;
        lean_ += speed_ * h;
    }
    if (std::fabs(target - lean_) < 1e-4f && std::fabs(speed_) < 1e-3f) {
        lean_ = target;
        speed_ = 0;
    }
    active_ = target != 0 || lean_ != 0;
    return {lean_, 0, -std::sqrt(std::max(0.0f, 1 - lean_ * lean_))};
}

Vec3 landscapeAcceleration(const float r[3], bool flipped) {
    // The sensor reports the reaction to gravity; the game wants gravity itself, in g.
    constexpr float g = 9.80665f;
    // Landscape with the device's right side up: screen right is the device's -y, screen up its +x.
    float sx = -r[1], sy = r[0];
    if (flipped) {
        sx = -sx;
        sy = -sy;
    }
    return {-sx / g, -sy / g, -r[2] / g};
}

}  // namespace engine
