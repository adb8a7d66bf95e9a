// Trigger colliders (boxes and spheres), their contacts in each fixed step, and ray casts.
// Contacts are found by a test swept over the step, so fast objects do not pass through
// each other unseen. There are no rigid bodies, forces or collision responses here: only
// "these two started to overlap" and "what does this ray hit".
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/math.h"

namespace engine {

// World-space axis-aligned box.
struct Bounds {
    Vec3 min;
    Vec3 max;
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 size() const { return max - min; }
    bool intersects(const Bounds& o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y &&
               min.z <= o.max.z && o.min.z <= max.z;
    }
    bool contains(Vec3 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
};

// A collider's shape placed in the world: a box (oriented) or a sphere.
struct WorldShape {
    enum Kind : uint8_t { Box, Sphere } kind = Box;
    Vec3 center;       // world
    Quat rotation;     // world (boxes)
    Vec3 halfExtents;  // world units along the box's own axes (boxes)
    float radius = 0;  // world (spheres)
};

// Enabled means the component is enabled and its entity active; only then does it take part.
// Placement follows the entity's transform: position, rotation and lossy scale.
class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    bool isTrigger = true;
    Vec3 center;  // local to the entity

    // World axis-aligned bounds as placed now.
    Bounds bounds() const;
    virtual WorldShape worldShape() const = 0;
    // Order of creation, which fixes the order contacts are reported in.
    uint32_t serial() const { return serial_; }
    // The next step will not sweep from where the collider was before (use after a teleport).
    void resetSweep() { hasPrev_ = false; }

    // Registration with the world; a subclass overriding these must call them.
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend class PhysicsWorld;
    uint32_t serial_;
    bool registered_ = false;
    bool hasPrev_ = false;
    Vec3 prevCenter_;  // world centre at the previous step
};

class BoxCollider : public Collider {
public:
    Vec3 size{1, 1, 1};  // local, before scale
    WorldShape worldShape() const override;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;  // local; scaled by the largest axis of the lossy scale
    WorldShape worldShape() const override;
};

struct RaycastHit {
    Vec3 point;
    Vec3 normal;  // outward surface normal, world, unit length
    float distance = 0;
    Collider* collider = nullptr;
};

namespace Physics {
// Nearest hit of enabled colliders whose entity layer is in the mask, triggers included.
// A ray that starts inside a collider does not hit it. The direction need not be unit length.
bool raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask = ~0u);
// Every hit, nearest first (equal distances in creation order); returns the count. `out` is cleared.
int raycastAll(const Ray& ray, float maxDistance, std::vector<RaycastHit>& out, uint32_t layerMask = ~0u);
// Whether two shapes overlap at any time while each moves linearly from `*From` to its centre.
bool sweptOverlap(const WorldShape& a, Vec3 aFrom, const WorldShape& b, Vec3 bFrom);
}  // namespace Physics

// Finds contacts after each fixedUpdate pass. A pair of enabled colliders, at least one of them
// a trigger, that starts to overlap during the step is reported once: onTriggerEnter(other) runs
// on every component of the first collider's entity that overrides it (enabled or not, in
// component order), then on the second's. Pairs go in order of (earlier serial, later serial).
// A pair that stops overlapping and overlaps again is reported again. Callbacks may move, disable,
// destroy or create colliders; a collider disabled by a callback gets no further contacts that step.
class PhysicsWorld : public System {
public:
    // The process-wide world, created and added to the engine on first use.
    static PhysicsWorld& get();
    static PhysicsWorld* existing();
    static void reset();

    void afterFixedStep() override { step(); }
    // One contact pass (the engine calls it; tests and benchmarks may too). Ignored when called
    // from inside a contact callback.
    void step();

    // A centre that moves farther than this in one step is taken as a teleport, not swept.
    float teleportDistance = 50.0f;

    size_t colliderCount() const { return colliders_.size(); }
    const std::vector<Collider*>& colliders() const { return colliders_; }
    // Pairs overlapping at the end of the last step.
    size_t overlapCount() const { return overlapping_.size(); }

private:
    friend class Collider;
    void add(Collider* c);
    void remove(Collider* c);

    struct Proxy {
        Collider* collider;
        const Entity* entity;
        WorldShape shape;
        Vec3 axes[3];  // the box's own axes in the world
        Vec3 extent;   // half size of the world bounds
        bool aligned;  // a box whose axes are the world's
        Vec3 from;     // centre at the start of the step
        Bounds swept;  // bounds over the whole step
        uint32_t serial;
        bool trigger;
    };
    struct SweepEntry {
        Bounds swept;
        const Entity* entity;
        uint32_t proxy;
        bool trigger;
    };
    struct Enter {
        uint64_t key;
        Ref<Collider> a, b;
    };
    static uint64_t key(uint32_t a, uint32_t b) { return (uint64_t(a) << 32) | b; }

    std::vector<Collider*> colliders_;
    std::vector<Proxy> proxies_;
    std::vector<uint32_t> order_;  // proxies by swept min on the sort axis
    std::vector<SweepEntry> sweep_;
    int sortAxis_ = 0;
    bool orderDirty_ = true;
    bool inStep_ = false;
    std::vector<uint64_t> overlapping_;     // sorted pair keys, lower serial first
    std::vector<uint64_t> next_;
    std::vector<Enter> enters_;
};

}  // namespace engine
