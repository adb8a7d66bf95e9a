// Putting the process back as a fresh one has it, for tests and benchmarks that run many games
// in one process. Each piece of process-wide state registers its own reset beside it, in the
// file that holds it, so runAll() cannot leave a new one out:
//
//     namespace {
//     const engine::resets::Registration registered{engine::resets::Stage::Systems, [] { Thing::reset(); }};
//     }
//
// The stages run in order: what drives a run, then the scene and its objects, then the engine's
// systems, then the game's state. Within a stage the resets must not depend on one another.
#pragma once

namespace engine::resets {

enum class Stage { Drivers, Scene, Systems, Game };

struct Registration {
    Registration(Stage stage, void (*reset)());
};

// Every registered reset, stage by stage.
void runAll();

}  // namespace engine::resets
