#include "engine/input/steering.h"

#include <algorithm>
#include <cmath>

#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/core/resets.h"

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

Steering& Steering::get() {
    static Steering s;
    return s;
}

void Steering::reset() {
    Steering& s = get();
    s.mode = SteeringMode::Tilt;
    s.sensitivity = 1;
    s.neutral = 0;
    s.claimsTouch = nullptr;
    s.keys_.reset();
    s.touch_ = 0;
    s.steeringFingers_.fill(-1);
    s.fingersInit_ = true;
}

float Steering::sideways(Vec3 a) {
    const float len = a.length();
    return len <= 0.00001f ? 0.0f : a.x / len;
}

float Steering::tiltX() const {
    // Keys and stick are a desktop's hand on the pretend phone: they win while it leans.
    if (keys_.active()) return keys_.lean();
    if (mode == SteeringMode::Touch) return touch_;
    // The quantised tilt, the value a replay keeps.
    return (Input::tilt() - neutral) * sensitivity;
}

void Steering::beforeUpdate() { step(Time::deltaTime); }

void Steering::step(float dt) {
    const InputState& in = Input::state();
    float target = in.stickX;
    if (in.keysHeld[static_cast<size_t>(Key::D)]) target += 1;
    if (in.keysHeld[static_cast<size_t>(Key::A)]) target -= 1;
    keys_.update(target, dt);

    if (!fingersInit_) {
        steeringFingers_.fill(-1);
        fingersInit_ = true;
    }
    auto slotOf = [&](int finger) {
        for (size_t i = 0; i < steeringFingers_.size(); ++i)
            if (steeringFingers_[i] == finger) return static_cast<int>(i);
        return -1;
    };
    bool left = false, right = false;
    const int touches = Input::touchCount();  // none while an overlay holds the pointer
    for (int i = 0; i < touches; ++i) {
        const Touch& t = Input::getTouch(i);
        int slot = slotOf(t.fingerId);
        if (t.phase == TouchPhase::Began && slot < 0 && !(claimsTouch && claimsTouch(t.position))) {
            slot = slotOf(-1);
            if (slot >= 0) steeringFingers_[static_cast<size_t>(slot)] = t.fingerId;
        }
        if (slot < 0) continue;
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
            steeringFingers_[static_cast<size_t>(slot)] = -1;
            continue;
        }
        (t.position.x < static_cast<float>(Screen::width) * 0.5f ? left : right) = true;
    }
    // Fingers the platform no longer reports (an overlay took the pointer) steer no more.
    for (int& f : steeringFingers_) {
        if (f < 0) continue;
        bool seen = false;
        for (int i = 0; i < touches && !seen; ++i) seen = Input::getTouch(i).fingerId == f;
        if (!seen) f = -1;
    }
    // Both halves held cancel out: straight.
    const float goal = mode != SteeringMode::Touch || left == right ? 0.0f : (right ? kTouchLean : -kTouchLean);
    const float most = kTouchLean / kTouchRamp * dt;
    touch_ += std::clamp(goal - touch_, -most, most);
}

}  // namespace engine

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Systems, [] { engine::Steering::reset(); }};
}  // namespace
