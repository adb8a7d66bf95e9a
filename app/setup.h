// Wiring a run together: the backend, the engine's systems, the content and the game's
// process-wide state. Kept apart from the loop so tests and benchmarks can set up the same way.
#pragma once

#include <memory>
#include <string>

#include "app/options.h"
#include "engine/platform/platform.h"

namespace app {

// The headless backend, or the SDL one for windowed and --offscreen runs.
std::unique_ptr<engine::Platform> createPlatform(const RunOptions& o, std::string& error);
// Application flags, store, systems, content and selections. 0, or an exit status with `error`.
int setupGame(const RunOptions& o, std::string& error);
// The game-services client the run uses: the command line's, else the settings file's, else
// "local"; and the online client's server.
std::string servicesInUse(const RunOptions& o);
std::string scoresUrlInUse(const RunOptions& o);
// The scene a run opens with when --scene is not given.
std::string firstScene();
void shutdownGame();
// --export-anims: writes every built-in sprite's description into `dir`; the exit status.
int exportAnimations(const std::string& dir);

// Resets every process-wide registry and static (engine, content, game), for tests; the
// game's ad and service calls stay wired to the services, as setupGame wires them.
void resetAll();

}  // namespace app
