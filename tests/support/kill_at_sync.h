// Kill tests: runs a step in a child process that is SIGKILLed just before the Nth sync to disk
// (of the store, or of a replay written beside it), for N = 1, 2, ... until the step gets
// through, and checks after each kill what the save folder holds.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// `prepare` runs in the child before counting starts (opening the store, building a scene);
// `step` is what is killed. After each run `check(killed)` looks at the save folder `dir`
// (emptied by `reset` before each run). Returns the number of sync points the step passes
// through, or -1 when a child failed on its own.
int killAtEverySync(const std::function<void()>& reset, const std::function<void()>& prepare,
                    const std::function<void()>& step, const std::function<void(bool killed, int sync)>& check);

}  // namespace testsupport
