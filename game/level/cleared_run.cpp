/*
 * Supplies the replay bytes for a run that has just been cleared: an installed source answers
 * first, otherwise the recorded run is encoded.
 */
#include "game/level/cleared_run.h"

#include "engine/core/resets.h"
#include "game/level/replays.h"

namespace cleared_run {
namespace {
Source gSource;
}  // namespace

void setSource(Source source) { gSource = std::move(source); }

std::vector<uint8_t> replayAtFinish(int64_t levelScore) {
    const bool recorded = replays::hasRun();
    if (gSource) return gSource(levelScore, recorded ? replays::lastRun().stateHash : 0);
    if (!recorded) return {};
    const replays::RunResult& run = replays::lastRun();
    // A recording still open, ended another way or scored differently gives no bytes, never a
    // mismatched replay.
    if (!run.ended || run.outcome != engine::Replay::Outcome::Cleared || run.levelScore != levelScore) return {};
    return replays::lastReplay().encode();
}

void reset() { gSource = nullptr; }

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { reset(); }};
}

}  // namespace cleared_run
