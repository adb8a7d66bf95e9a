// The demo driver (--autopilot): each frame it looks at what a player would see on the road ahead
// (traffic, collectibles, the time power, the road edges) and tilts the device to steer, writing
// only the acceleration vector of the input. It never touches the game's state directly.
#pragma once

namespace app::autopilot {

// Writes this frame's tilt into engine::Input::state(); does nothing outside a driving run.
void drive();

// The lane x the driver heads for, chosen from the road ahead (exposed for tests).
float chooseTarget();

}  // namespace app::autopilot
