#include "game/level/cleared_run.h"

#include "engine/core/engine.h"
#include "engine/core/resets.h"
#include "engine/core/state_hash.h"

namespace cleared_run {
namespace {
std::optional<uint64_t> gHash;
Source gSource;
}  // namespace

void reached(int64_t) { gHash = engine::stateHash(engine::Engine::get().sceneName()); }

std::optional<uint64_t> finishHash() { return gHash; }

void setSource(Source source) { gSource = std::move(source); }

std::vector<uint8_t> replayAtFinish(int64_t levelScore) {
    if (!gSource || !gHash) return {};
    return gSource(levelScore, *gHash);
}

void reset() { gHash.reset(); }

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { reset(); }};
}

}  // namespace cleared_run
