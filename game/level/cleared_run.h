// The run that reaches the finish line, as the banking step queues it for the scores server: the
// game's own recording of the level run (replays), ended at the finish line with its state hashed
// there, so a run driven again from its replay can be checked against the one recorded however many
// frames either went on for afterwards. A test may give the bytes itself.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace cleared_run {

// The replay of the run that has just been cleared with `levelScore` (empty: none is recorded).
std::vector<uint8_t> replayAtFinish(int64_t levelScore);

// In place of the game's recording: the bytes for a run cleared with a score and its hash.
using Source = std::function<std::vector<uint8_t>(int64_t levelScore, uint64_t finishHash)>;
void setSource(Source source);

void reset();

}  // namespace cleared_run
