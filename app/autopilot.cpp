#include "app/autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "game/level/carscript.h"
#include "game/level/gameplayUI.h"

namespace app::autopilot {
namespace {

constexpr float kTrafficSpeed = 30;   // oncoming cars drive at this speed
constexpr float kLookAhead = 320;     // how far down the road the driver looks
constexpr float kClearance = 2.55f;   // centre-to-centre distance that passes the widest car
constexpr float kPickupReach = 1.4f;  // how close to a pickup's x counts as taking it
constexpr float kMaxTilt = 0.55f;     // stays under the cut-off at 60 %
constexpr float kMinTilt = 0.052f;    // just over the 5 % dead zone, below which the car drives straight

struct View {
    engine::Vec3 car;
    float speed = 0;
    float edge = 0;
    float turn = 0;  // degrees of yaw per unit of tilt
};

bool isPickup(const engine::Entity& e) {
    return e.tag == "collect_100" || e.tag == "collect_200" || e.tag == "collect_500" || e.tag == "timepower";
}

// How far sideways the car can move before it reaches something `ahead` units down the road,
// closing at `closing` units a second.
float reach(const View& v, float ahead, float closing) {
    const float maxYaw = kMaxTilt * v.turn * engine::kDeg2Rad;
    const float t = ahead / std::max(closing, 1.0f);
    return std::sin(maxYaw) * v.speed * t;
}

// What the driver sees down the road this frame; a fixed array, so looking costs no allocation.
struct Thing {
    float x, ahead;
    bool traffic;
    float value;  // points worth of a pickup
};
struct Sight {
    std::array<Thing, 64> things;
    size_t count = 0;
};

void look(const View& v, Sight& out) {
    out.count = 0;
    for (const auto& up : engine::world().entities()) {
        if (out.count == out.things.size()) break;
        const engine::Entity& e = *up;
        if (e.destroyPending() || !e.activeInHierarchy()) continue;
        const bool traffic = e.tag == "carontrack_left" || e.tag == "carontrack_right";
        if (!traffic && !isPickup(e)) continue;
        const engine::Vec3 p = e.transform().position();
        const float ahead = v.car.z - p.z;
        if (ahead < -2 || ahead > kLookAhead) continue;
        const float value = traffic ? 0 : e.tag == "timepower" ? 30 : e.tag == "collect_500" ? 12 : e.tag == "collect_200" ? 8 : 5;
        out.things[out.count++] = {p.x, ahead, traffic, value};
    }
}

float score(const View& v, const Sight& sight, float x) {
    float s = -0.15f * std::fabs(x - v.car.x);  // stay put unless there is a reason
    const float lateral = std::fabs(x - v.car.x);
    for (size_t i = 0; i < sight.count; ++i) {
        const Thing& t = sight.things[i];
        const float closing = v.speed + (t.traffic ? kTrafficSpeed : 0);
        const bool reachable = lateral <= reach(v, std::max(t.ahead, 0.0f), closing) + 0.5f;
        const float near = 1.0f - t.ahead / kLookAhead;
        const float gap = std::fabs(x - t.x);
        if (t.traffic) {
            if (gap < kClearance) s -= 100 * (0.5f + near);
            else if (gap < kClearance + 1) s -= 3 * (kClearance + 1 - gap) * near;  // keep a margin
        } else if (gap < kPickupReach && reachable) {
            s += t.value * (0.5f + near);
        }
        if (!reachable) s -= 2 * lateral;  // lanes it cannot get to in time are worth less
    }
    return s;
}

bool view(View& v) {
    engine::Entity* car = engine::find("playercar");
    if (!car || !car->activeInHierarchy()) return false;
    carscript* c = car->getComponent<carscript>();
    if (!c || c->isCountDown || carscript::isGameOver || carscript::isLevelCleared || gameplayUI::isGamePaused)
        return false;
    v.car = car->transform().position();
    v.speed = carscript::carInitialSpeed;
    v.edge = c->roadBoundary;
    v.turn = c->carTurnAngle;
    return v.turn > 0;
}

}  // namespace

float chooseTarget() {
    View v;
    if (!view(v)) return 0;
    Sight sight;
    look(v, sight);
    const float edge = std::max(0.0f, v.edge - 0.8f);
    float best = v.car.x, bestScore = score(v, sight, v.car.x);
    for (float x = -edge; x <= edge + 1e-3f; x += 0.2f) {
        const float s = score(v, sight, x);
        if (s > bestScore + 1e-3f) {
            best = x;
            bestScore = s;
        }
    }
    return best;
}

void drive() {
    View v;
    if (!view(v)) return;
    const float target = chooseTarget();
    // Sideways speed toward the target, eased near it so the car settles instead of weaving.
    const float want = std::clamp((target - v.car.x) * 6, -v.speed, v.speed);
    // A yaw of θ moves the car sideways at -sin θ × speed.
    const float yawDeg = std::asin(std::clamp(-want / std::max(v.speed, 1.0f), -1.0f, 1.0f)) * engine::kRad2Deg;
    float tilt = yawDeg / v.turn;
    if (std::fabs(tilt) < kMinTilt) tilt = std::fabs(target - v.car.x) > 0.3f ? std::copysign(kMinTilt, tilt) : 0;
    tilt = std::clamp(tilt, -kMaxTilt, kMaxTilt);
    engine::Input::state().setAcceleration({tilt, -std::sqrt(1 - tilt * tilt), 0});
}

}  // namespace app::autopilot
