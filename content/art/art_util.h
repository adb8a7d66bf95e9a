// Helpers shared by the art builders: entities carrying one mesh, shared materials, a
// deterministic hash-noise for varied scenery. Internal to content/art.
#pragma once

#include <cstdint>
#include <string>

#include "content/art/art.h"
#include "content/shapes.h"
#include "engine/render/renderer.h"

namespace content::art::detail {

using shapes::MeshBuilder;
using engine::Quat;

// A child entity (or a root when parent is null) drawing `mesh` with `mat`.
engine::Entity* meshEntity(std::string name, engine::Entity* parent, const engine::MeshPtr& mesh,
                           const engine::MaterialPtr& mat, Vec3 localPos = {}, Quat localRot = {});
engine::Entity* meshEntity(std::string name, engine::Entity* parent, const MeshBuilder& b,
                           const engine::MaterialPtr& mat, Vec3 localPos = {}, Quat localRot = {});
engine::Entity* emptyEntity(std::string name, engine::Entity* parent, Vec3 localPos = {}, Quat localRot = {});

// Glowing parts (lamps, headlights, the time power): unlit vertex colours.
engine::MaterialPtr glowMaterial();
// Translucent unlit vertex colours for rain, snow and smoke.
engine::MaterialPtr particleMaterial();

// A small stateless random stream so every build of a piece looks the same.
class Hash {
public:
    explicit Hash(uint32_t seed) : s_(seed * 2654435761u + 0x9e3779b9u) {}
    uint32_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }  // [0, 1)
    float range(float a, float b) { return a + (b - a) * unit(); }
    int pick(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }

private:
    uint32_t s_;
};

inline Color mix(Color a, Color b, float t) { return engine::lerp(a, b, t); }
constexpr Color hex(uint32_t h) { return Color::rgb(h); }

// Drops the mesh caches of each module (called by art::reset()).
void resetCars();
void resetProps();
void resetRoad();
void resetSounds();
void resetMenu();
void resetSprites();

}  // namespace content::art::detail
