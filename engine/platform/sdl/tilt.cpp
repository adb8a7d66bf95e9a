#include "engine/platform/sdl/tilt.h"

#include <cmath>

namespace engine {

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
