// The runner: one loop for interactive and headless runs, fed by the input script, writing
// the trace and the report. Tests, benchmarks and bug reports drive the game through it.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "app/options.h"

namespace app {

// Runs the game with these options; returns the process exit status (0, 1 or 2).
int run(const RunOptions& options);
// main() calls this first: the report's `first_frame_ms` counts from here.
void markStart();
// The saved progress, key by key, as the report and the web page's test hook show it.
nlohmann::json storeJson();

}  // namespace app
