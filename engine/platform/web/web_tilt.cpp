#include "engine/platform/web/web_tilt.h"

#include <cmath>

namespace engine::web {

std::optional<Vec3> screenAcceleration(const float r[3], int angle) {
    if (r[0] == 0 && r[1] == 0 && r[2] == 0) return std::nullopt;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(r[i])) return std::nullopt;  // a device without the sensor sends nulls
    // The screen's right and up in the device's axes, for the device turned by `angle`
    // anticlockwise (the screen turns its picture the same way to stay upright).
    int a = ((angle % 360) + 360) % 360;
    float c = 1, s = 0;
    switch (a) {
        case 90: c = 0; s = 1; break;
        case 180: c = -1; s = 0; break;
        case 270: c = 0; s = -1; break;
        default: break;
    }
    const float right = r[0] * c - r[1] * s;
    const float up = r[0] * s + r[1] * c;
    // The sensor reports the reaction to gravity; the game wants gravity itself, in g.
    constexpr float g = 9.80665f;
    return Vec3{-right / g, -up / g, -r[2] / g};
}

}  // namespace engine::web
