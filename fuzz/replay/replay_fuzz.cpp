// Replay files on any bytes: refused with a reason or read whole, never a crash; what reads
// writes back to the same bytes and reads again to the same replay.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/input/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Replay r;
    std::string why;
    if (!engine::Replay::decode(data, size, r, why)) {
        if (why.empty()) std::abort();  // every refusal says why
        return 0;
    }
    const std::vector<uint8_t> again = r.encode();
    engine::Replay back;
    if (!engine::Replay::decode(again.data(), again.size(), back, why)) std::abort();
    if (back.frames.size() != r.frames.size() || back.stateHash != r.stateHash) std::abort();
    for (size_t f = 0; f < r.frames.size(); ++f)
        if (!(back.frames[f].events == r.frames[f].events)) std::abort();
    return 0;
}
