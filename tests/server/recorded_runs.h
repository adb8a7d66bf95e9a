// Cleared runs for the server's tests, driven by the autopilot and recorded by the game itself.
#pragma once

#include <string>

namespace testsupport {

// The replay file of the autopilot's run of `level` (played in `scene`) with `seed`, made once
// per test process.
std::string recordedRun(const std::string& level, const std::string& scene, int seed);

}  // namespace testsupport
