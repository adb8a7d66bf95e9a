/*
 * Expands a 64-bit seed into four 32-bit state words; next() then advances that shared state one
 * step and the range functions map its result to an integer or float. Until seed() is called, the
 * fixed starting words give a repeatable sequence too.
 */
#include "engine/core/random.h"

namespace engine {
namespace {
uint32_t gState[4] = {1, 2, 3, 4};
uint64_t gSeed = 0;

uint32_t rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

uint64_t splitmix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}  // namespace

void Random::seed(uint64_t s) {
    gSeed = s;
    uint64_t x = s;
    uint64_t a = splitmix(x), b = splitmix(x);
    gState[0] = static_cast<uint32_t>(a);
    gState[1] = static_cast<uint32_t>(a >> 32);
    gState[2] = static_cast<uint32_t>(b);
    gState[3] = static_cast<uint32_t>(b >> 32);
    // From an all-zero state next() could only return 0 and stay there.
    if ((gState[0] | gState[1] | gState[2] | gState[3]) == 0) gState[0] = 1;
}

uint64_t Random::currentSeed() { return gSeed; }

void Random::state(uint32_t out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = gState[i];
}

uint32_t Random::next() {
    uint32_t result = rotl(gState[1] * 5, 7) * 9;
    uint32_t t = gState[1] << 9;
    gState[2] ^= gState[0];
    gState[3] ^= gState[1];
    gState[1] ^= gState[2];
    gState[0] ^= gState[3];
    gState[2] ^= t;
    gState[3] = rotl(gState[3], 11);
    return result;
}

int Random::range(int a, int b) {
    // An empty range uses up no draw, so later results do not shift.
    if (b <= a) return a;
    // Widened to 64 bits before subtracting, so extreme bounds cannot overflow. With a = 2 and b =
    // 6 the span is 4; a draw of 0x80000000 gives r = 2 and the result 4.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a);
    // Multiply-shift: bias below 2^-32 for the spans the game uses.
    uint64_t r = (static_cast<uint64_t>(next()) * span) >> 32;
    return static_cast<int>(a + static_cast<int64_t>(r));
}

float Random::range(float a, float b) {
    // 24 random bits over [0, 2^24 - 1] inclusive, so both ends can be hit.
    float u = static_cast<float>(next() >> 8) / 16777215.0f;
    return a + (b - a) * u;
}

}  // namespace engine
