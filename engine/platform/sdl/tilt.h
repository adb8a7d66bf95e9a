// A real motion sensor's reading as the game's acceleration for a screen turned to landscape
// (units of gravity, lying flat is (0, 0, -1), right edge down is +x). The desktop's pretend
// phone, leaned by A/D and a stick, is in engine/input/steering.h.
#pragma once

#include "engine/core/math.h"

namespace engine {

// The sensor's reading (m/s^2, the device's natural portrait axes, as the sensor API gives it)
// as the game's acceleration for a screen turned to landscape; `flipped` for the other landscape.
Vec3 landscapeAcceleration(const float reading[3], bool flipped);

}  // namespace engine
