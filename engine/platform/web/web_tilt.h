// Tilt in a browser: the page's device motion (m/s^2 in the device's own axes, including
// gravity, as the sensor reports it) turned into the engine's acceleration in units of gravity
// for the way the screen is turned. Pure arithmetic, so it is tested on the desktop too.
#pragma once

#include <optional>

#include "engine/core/math.h"

namespace engine::web {

// `angle` is the screen's rotation from the device's natural orientation in degrees, as the
// page reports it (0, 90, 180, 270; -90 for 270). Lying flat gives (0, 0, -1); the screen's
// right edge down gives +x. An all-zero reading (browsers send one before the sensor runs) or
// one with missing values is no reading at all.
std::optional<Vec3> screenAcceleration(const float reading[3], int angle);

}  // namespace engine::web
