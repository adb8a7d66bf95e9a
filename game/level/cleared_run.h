// The run that reaches the finish line: its state is hashed at that moment, before anything of
// the ending changes it, so a run driven again from its replay can be checked against the one
// recorded, however many frames either went on for afterwards. Whoever records runs (the runner)
// gives the replay as it stands at the finish, for the banking step to queue for the scores server.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace cleared_run {

// The car crossed the finish line with `levelScore`: hashes the state now.
void reached(int64_t levelScore);
// The hash taken at the finish line of this process's latest run, if it has one.
std::optional<uint64_t> finishHash();

// The recorded replay of the run as it stands at the finish line (empty: none is recorded).
using Source = std::function<std::vector<uint8_t>(int64_t levelScore, uint64_t finishHash)>;
void setSource(Source source);
std::vector<uint8_t> replayAtFinish(int64_t levelScore);

void reset();

}  // namespace cleared_run
