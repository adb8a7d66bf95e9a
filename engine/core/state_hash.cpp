/*
 * Folds the scene name, clocks, generator state, entities and state record, in that order, into
 * one running 64-bit hash. Each byte is mixed with the hash so far, so the order of the calls and
 * of the entities is part of the result: reordering them makes hashes from earlier runs
 * incomparable.
 */
#include "engine/core/state_hash.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/core/bits.h"
#include "engine/core/engine.h"
#include "engine/core/entity.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"

namespace engine {
namespace {
// FNV-1a, 64 bits: small, and the same everywhere.
class Hasher {
public:
    uint64_t h = 0xcbf29ce484222325ull;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 0x100000001b3ull;
        }
    }
    void u64(uint64_t v) {
        uint8_t b[8];
        // Low byte first by shifting, so the machine's byte order does not matter.
        for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
        bytes(b, 8);
    }
    // Hashes the bit pattern, so 0.0 and -0.0 count as different.
    void f32(float v) { u64(bitCast<uint32_t>(v)); }
    void text(std::string_view s) {
        // The length goes in first to keep neighbouring strings apart: "ab", "c" and "a", "bc"
        // would otherwise feed the same bytes.
        u64(s.size());
        bytes(s.data(), s.size());
    }
    void vec(Vec3 v) {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
};
}  // namespace

uint64_t stateHash(std::string_view sceneName) {
    Hasher h;
    h.text(sceneName);
    h.u64(static_cast<uint64_t>(Time::frameCount));
    h.u64(bitCast<uint64_t>(Time::time));
    h.u64(bitCast<uint64_t>(Time::sceneTime));
    uint32_t rng[4];
    Random::state(rng);
    for (uint32_t w : rng) h.u64(w);
    for (const auto& e : Engine::get().entities()) {
        // What outlives scenes (the menu's music, the screen effects) is no part of a level run, and
        // what only shows one (a replay's controls) none of the simulation.
        if (e->destroyPending() || e->persistent() || !e->inSimulation) continue;
        h.text(e->name);
        h.u64(e->activeSelf() ? 1 : 0);
        const Transform& t = e->transform();
        h.vec(t.localPosition());
        const Quat q = t.localRotation();
        h.f32(q.x);
        h.f32(q.y);
        h.f32(q.z);
        h.f32(q.w);
        h.vec(t.localScale());
    }
    h.text(trace::stateRecord(sceneName).dump());
    return h.h;
}

std::string hashText(uint64_t h) {
    // Sixteen digits and the terminating null; 255 becomes 00000000000000ff.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

}  // namespace engine
