// The demo player (--autopilot): each frame it looks at what a player would see on the road ahead
// (traffic, collectibles, the time power, the road edges) and tilts the device to steer, writing
// only the acceleration vector of the input (in touch steering it holds a finger on the half of
// the screen to lean toward instead). Over the whole game it also taps through the menus and
// panels as a player would: a finger on a button once it is in place and the front-most thing
// there, never more than one tap at a time besides the steering finger. It never touches the game's state directly.
#pragma once

namespace app::autopilot {

// One frame of play: menus and panels with `wholeGame`, else only driving (a run started in a
// driving scene plays that one level).
void play(bool wholeGame);
// Forgets the finger and the timers, for a new run.
void reset();

// Writes this frame's tilt (or steering touch) into engine::Input::state(); outside a driving
// run it only lifts a steering finger still held.
void drive();

// The lane x the driver heads for, chosen from the road ahead (exposed for tests).
float chooseTarget();

}  // namespace app::autopilot
