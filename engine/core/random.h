// The one seeded random generator every draw in the game goes through, so a seed replays a run.
// Our own small generator (xoshiro128**) rather than <random>, whose distributions differ by library.
#pragma once

#include <cstdint>

namespace engine {

class Random {
public:
    static void seed(uint64_t s);
    static uint64_t currentSeed();
    // Uniform integer in [a, b); returns a when b <= a.
    static int range(int a, int b);
    // Uniform float in [a, b], both ends included.
    static float range(float a, float b);
    static float value() { return range(0.0f, 1.0f); }
    static uint32_t next();
    // The generator's whole state, for the state hash of a replay (two runs that drew differently differ).
    static void state(uint32_t out[4]);
};

}  // namespace engine
