// The runner: one loop for interactive and headless runs, fed by the input script, writing
// the trace and the report. Tests, benchmarks and bug reports drive the game through it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/options.h"
#include "engine/core/entity.h"
#include "engine/core/math.h"

namespace app {

// Where a scripted tap on an object lands, in pixels with the origin bottom-left. The touch
// toolkit installs a better one for touchable objects; the default projects the object's
// position through the main camera.
using TapLocator = std::function<std::optional<engine::Vec2>(engine::Entity&)>;
void setTapLocator(TapLocator fn);
std::optional<engine::Vec2> locateTap(engine::Entity& e);

// Runs the game with these options; returns the process exit status (0, 1 or 2).
int run(const RunOptions& options);
// main() calls this first: the report's `first_frame_ms` counts from here.
void markStart();

}  // namespace app
