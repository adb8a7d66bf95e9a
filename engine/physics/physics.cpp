#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>

#include "engine/core/entity.h"
#include "engine/core/resets.h"

namespace engine {

namespace {

PhysicsWorld* gWorld = nullptr;
uint32_t gNextSerial = 1;

Vec3 absV(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
Vec3 minV(Vec3 a, Vec3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Vec3 maxV(Vec3 a, Vec3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

void boxAxes(const WorldShape& s, Vec3 out[3]) {
    out[0] = s.rotation * Vec3{1, 0, 0};
    out[1] = s.rotation * Vec3{0, 1, 0};
    out[2] = s.rotation * Vec3{0, 0, 1};
}

// Half size of the world bounds around the centre.
Vec3 boundsExtent(const WorldShape& s, const Vec3 ax[3]) {
    if (s.kind == WorldShape::Sphere) return {s.radius, s.radius, s.radius};
    return absV(ax[0]) * s.halfExtents.x + absV(ax[1]) * s.halfExtents.y + absV(ax[2]) * s.halfExtents.z;
}

// Whether two shapes overlap at some time in the step, and whether they still do at its end.
struct Overlap {
    bool during = false;
    bool atEnd = false;
};

// Narrows (lo, hi) to the times where p0 + pv t lies strictly inside (-r, r).
bool narrow(float p0, float pv, float r, float& lo, float& hi) {
    if (std::fabs(pv) < 1e-9f) return std::fabs(p0) < r;
    float t1 = (-r - p0) / pv, t2 = (r - p0) / pv;
    if (t1 > t2) std::swap(t1, t2);
    lo = std::max(lo, t1);
    hi = std::min(hi, t2);
    return lo < hi && lo < 1 && hi > 0;
}

// Separating axes with motion: the shapes overlap at time t exactly when no axis separates them
// then, and each axis allows one interval of t, so the step overlaps when the intervals meet.
Overlap boxBox(const WorldShape& a, Vec3 aFrom, const Vec3 ua[3], const WorldShape& b, Vec3 bFrom,
               const Vec3 ub[3]) {
    Vec3 c0 = bFrom - aFrom;
    Vec3 v = (b.center - a.center) - c0;
    float lo = -INFINITY, hi = INFINITY;
    auto test = [&](Vec3 l) {
        float ra = std::fabs(dot(ua[0], l)) * a.halfExtents.x + std::fabs(dot(ua[1], l)) * a.halfExtents.y +
                   std::fabs(dot(ua[2], l)) * a.halfExtents.z;
        float rb = std::fabs(dot(ub[0], l)) * b.halfExtents.x + std::fabs(dot(ub[1], l)) * b.halfExtents.y +
                   std::fabs(dot(ub[2], l)) * b.halfExtents.z;
        return narrow(dot(c0, l), dot(v, l), ra + rb, lo, hi);
    };
    for (int i = 0; i < 3; ++i)
        if (!test(ua[i]) || !test(ub[i])) return {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            Vec3 l = cross(ua[i], ub[j]);
            float len = l.length();
            if (len < 1e-5f) continue;  // parallel edges: the face axes already cover them
            if (!test(l / len)) return {};
        }
    return {true, hi > 1};
}

Overlap sphereSphere(const WorldShape& a, Vec3 aFrom, const WorldShape& b, Vec3 bFrom) {
    Vec3 c0 = bFrom - aFrom;
    Vec3 c1 = b.center - a.center;
    Vec3 v = c1 - c0;
    float vv = dot(v, v);
    float t = vv > 1e-12f ? std::clamp(-dot(c0, v) / vv, 0.0f, 1.0f) : 0.0f;
    float r2 = (a.radius + b.radius) * (a.radius + b.radius);
    if (!((c0 + v * t).sqrMagnitude() < r2)) return {};
    return {true, c1.sqrMagnitude() < r2};
}

// The squared distance from the moving centre to the box is convex and piecewise quadratic in t,
// with breaks where a coordinate crosses a face plane; minimise it piece by piece.
Overlap sphereBox(const WorldShape& s, Vec3 sFrom, const WorldShape& b, Vec3 bFrom) {
    Quat inv = b.rotation.inverse();
    Vec3 q0 = inv * (sFrom - bFrom);
    Vec3 qv = inv * ((s.center - b.center) - (sFrom - bFrom));
    const Vec3& h = b.halfExtents;
    float r2 = s.radius * s.radius;
    auto outside2 = [&](Vec3 q) {
        float d2 = 0;
        for (int i = 0; i < 3; ++i) {
            float e = std::fabs(q[i]) - h[i];
            if (e > 0) d2 += e * e;
        }
        return d2;
    };
    Overlap r;
    r.atEnd = outside2(q0 + qv) < r2;
    if (r.atEnd || outside2(q0) < r2) {
        r.during = true;
        return r;
    }
    float breaks[8];
    int n = 0;
    breaks[n++] = 0;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(qv[i]) < 1e-9f) continue;
        for (float side : {-h[i], h[i]}) {
            float t = (side - q0[i]) / qv[i];
            if (t > 0 && t < 1) breaks[n++] = t;
        }
    }
    breaks[n++] = 1;
    for (int i = 1; i < n; ++i)  // a handful of values: insertion sort
        for (int j = i; j > 0 && breaks[j] < breaks[j - 1]; --j) std::swap(breaks[j], breaks[j - 1]);
    for (int k = 0; k + 1 < n; ++k) {
        float t0 = breaks[k], t1 = breaks[k + 1];
        float mid = 0.5f * (t0 + t1);
        // qa t^2 + qb t + qc over this piece
        float qa = 0, qb = 0, qc = 0;
        for (int i = 0; i < 3; ++i) {
            float p = q0[i] + qv[i] * mid;
            float off;
            if (p > h[i]) off = -h[i];
            else if (p < -h[i]) off = h[i];
            else continue;
            float base = q0[i] + off;
            qa += qv[i] * qv[i];
            qb += 2 * base * qv[i];
            qc += base * base;
        }
        // A flat piece (no coordinate outside, or no motion across one) is constant.
        float t = qa > 1e-12f ? std::clamp(-qb / (2 * qa), t0, t1) : t0;
        if (qa * t * t + qb * t + qc < r2) {
            r.during = true;
            return r;
        }
    }
    return r;
}

Overlap boundsOver(Vec3 aFrom, Vec3 aTo, Vec3 ea, Vec3 bFrom, Vec3 bTo, Vec3 eb) {
    Vec3 c0 = bFrom - aFrom;
    Vec3 v = (bTo - aTo) - c0;
    float lo = -INFINITY, hi = INFINITY;
    for (int i = 0; i < 3; ++i)
        if (!narrow(c0[i], v[i], ea[i] + eb[i], lo, hi)) return {};
    return {true, hi > 1};
}

Overlap overlapOver(const WorldShape& a, Vec3 aFrom, const Vec3 ua[3], const WorldShape& b, Vec3 bFrom,
                    const Vec3 ub[3]) {
    bool as = a.kind == WorldShape::Sphere, bs = b.kind == WorldShape::Sphere;
    if (as && bs) return sphereSphere(a, aFrom, b, bFrom);
    if (as) return sphereBox(a, aFrom, b, bFrom);
    if (bs) return sphereBox(b, bFrom, a, aFrom);
    return boxBox(a, aFrom, ua, b, bFrom, ub);
}

bool inMask(const Collider& c, uint32_t mask) {
    int layer = c.entity().layer;
    return layer >= 0 && layer < 32 && ((mask >> layer) & 1u);
}

// Entering hit along a unit direction; a ray starting inside the shape misses it.
bool rayShape(const WorldShape& s, Vec3 o, Vec3 d, float& dist, Vec3& normal) {
    if (s.kind == WorldShape::Sphere) {
        Vec3 m = o - s.center;
        float c = dot(m, m) - s.radius * s.radius;
        if (c < 0) return false;
        float b = dot(m, d);
        if (b > 0) return false;
        float disc = b * b - c;
        if (disc < 0) return false;
        dist = -b - std::sqrt(disc);
        normal = (o + d * dist - s.center).normalized();
        return true;
    }
    Quat inv = s.rotation.inverse();
    Vec3 lo = inv * (o - s.center), ld = inv * d;
    const Vec3& h = s.halfExtents;
    float tNear = -INFINITY, tFar = INFINITY;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(ld[i]) < 1e-12f) {
            if (std::fabs(lo[i]) > h[i]) return false;
            continue;
        }
        float t1 = (-h[i] - lo[i]) / ld[i], t2 = (h[i] - lo[i]) / ld[i];
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tNear) {
            tNear = t1;
            axis = i;
        }
        tFar = std::min(tFar, t2);
        if (tNear > tFar) return false;
    }
    if (axis < 0 || tNear < 0) return false;
    Vec3 n;
    n[axis] = ld[axis] > 0 ? -1.0f : 1.0f;
    dist = tNear;
    normal = s.rotation * n;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- colliders

Collider::Collider() : serial_(gNextSerial++) {}

Collider::~Collider() {
    if (registered_ && gWorld) gWorld->remove(this);
}

Bounds Collider::bounds() const {
    WorldShape s = worldShape();
    Vec3 ax[3];
    boxAxes(s, ax);
    Vec3 e = boundsExtent(s, ax);
    return {s.center - e, s.center + e};
}

void Collider::onEnable() { PhysicsWorld::get().add(this); }

void Collider::onDisable() {
    if (gWorld) gWorld->remove(this);
}

void Collider::onDestroy() {
    if (gWorld) gWorld->remove(this);
}

WorldShape BoxCollider::worldShape() const {
    const Transform& t = transform();
    WorldShape s;
    s.kind = WorldShape::Box;
    s.center = t.transformPoint(center);
    s.rotation = t.rotation();
    s.halfExtents = absV(scale(size, t.lossyScale())) * 0.5f;
    return s;
}

WorldShape SphereCollider::worldShape() const {
    const Transform& t = transform();
    Vec3 ls = absV(t.lossyScale());
    WorldShape s;
    s.kind = WorldShape::Sphere;
    s.center = t.transformPoint(center);
    s.rotation = t.rotation();
    s.radius = std::fabs(radius) * std::max({ls.x, ls.y, ls.z});
    return s;
}

// ---------------------------------------------------------------- queries

namespace Physics {

bool sweptOverlap(const WorldShape& a, Vec3 aFrom, const WorldShape& b, Vec3 bFrom) {
    Vec3 ua[3], ub[3];
    boxAxes(a, ua);
    boxAxes(b, ub);
    return overlapOver(a, aFrom, ua, b, bFrom, ub).during;
}

int raycastAll(const Ray& ray, float maxDistance, std::vector<RaycastHit>& out, uint32_t layerMask) {
    out.clear();
    PhysicsWorld* w = PhysicsWorld::existing();
    float len = ray.direction.length();
    if (!w || !(len > 1e-12f) || !(maxDistance >= 0)) return 0;
    Vec3 d = ray.direction / len;
    for (Collider* c : w->colliders()) {
        if (!inMask(*c, layerMask) || !c->isActiveAndEnabled()) continue;
        RaycastHit h;
        if (!rayShape(c->worldShape(), ray.origin, d, h.distance, h.normal) || h.distance > maxDistance) continue;
        h.point = ray.origin + d * h.distance;
        h.collider = c;
        out.push_back(h);
    }
    std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.collider->serial() < b.collider->serial();
    });
    return static_cast<int>(out.size());
}

bool raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask) {
    PhysicsWorld* w = PhysicsWorld::existing();
    float len = ray.direction.length();
    if (!w || !(len > 1e-12f) || !(maxDistance >= 0)) return false;
    Vec3 d = ray.direction / len;
    bool found = false;
    for (Collider* c : w->colliders()) {
        if (!inMask(*c, layerMask) || !c->isActiveAndEnabled()) continue;
        float dist;
        Vec3 n;
        if (!rayShape(c->worldShape(), ray.origin, d, dist, n) || dist > maxDistance) continue;
        if (found && (dist > hit.distance || (dist == hit.distance && c->serial() > hit.collider->serial())))
            continue;
        found = true;
        hit = {ray.origin + d * dist, n, dist, c};
    }
    return found;
}

}  // namespace Physics

// ---------------------------------------------------------------- the world

PhysicsWorld* PhysicsWorld::existing() { return gWorld; }

PhysicsWorld& PhysicsWorld::get() {
    if (!gWorld) gWorld = new PhysicsWorld();
    return *gWorld;
}

void PhysicsWorld::reset() {
    if (!gWorld) return;
    for (Collider* c : gWorld->colliders_) {
        c->registered_ = false;
        c->hasPrev_ = false;
    }
    Engine::get().removeSystem(gWorld);
    delete gWorld;
    gWorld = nullptr;
}

void PhysicsWorld::add(Collider* c) {
    // Re-added on every registration, so a world outliving an engine reset still gets its steps.
    Engine::get().addSystem(this);
    if (c->registered_) return;
    c->registered_ = true;
    c->hasPrev_ = false;
    colliders_.push_back(c);
    orderDirty_ = true;
}

void PhysicsWorld::remove(Collider* c) {
    if (!c->registered_) return;
    c->registered_ = false;
    c->hasPrev_ = false;
    std::erase(colliders_, c);
    orderDirty_ = true;
    uint32_t s = c->serial_;
    // Forget its overlaps, so enabling it again inside something reports that contact.
    std::erase_if(overlapping_, [s](uint64_t k) { return uint32_t(k >> 32) == s || uint32_t(k) == s; });
}

void PhysicsWorld::step() {
    if (inStep_) return;
    inStep_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{inStep_};
    proxies_.clear();
    for (Collider* c : colliders_) {
        if (!c->isActiveAndEnabled()) continue;
        Proxy p;
        p.collider = c;
        p.entity = &c->entity();
        p.shape = c->worldShape();
        // A broken transform (NaN or infinite) places nothing and must not upset the sort.
        Vec3 q = p.shape.center + p.shape.halfExtents;
        if (!std::isfinite(q.x + q.y + q.z + p.shape.radius)) {
            c->hasPrev_ = false;
            continue;
        }
        p.from = c->hasPrev_ ? c->prevCenter_ : p.shape.center;
        if (!((p.from - p.shape.center).length() <= teleportDistance)) p.from = p.shape.center;
        boxAxes(p.shape, p.axes);
        Vec3 e = boundsExtent(p.shape, p.axes);
        p.extent = e;
        p.aligned = p.shape.kind == WorldShape::Box && std::fabs(p.axes[0].x) > 1 - 1e-6f &&
                    std::fabs(p.axes[1].y) > 1 - 1e-6f && std::fabs(p.axes[2].z) > 1 - 1e-6f;
        p.swept = {minV(p.from, p.shape.center) - e, maxV(p.from, p.shape.center) + e};
        p.serial = c->serial_;
        p.trigger = c->isTrigger;
        proxies_.push_back(p);
        // Moves made by contact callbacks below belong to the next step's sweep.
        c->prevCenter_ = p.shape.center;
        c->hasPrev_ = true;
    }

    // Sort and sweep along the axis the objects are most spread on (a road runs along z).
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (const Proxy& p : proxies_) {
        lo = minV(lo, p.shape.center);
        hi = maxV(hi, p.shape.center);
    }
    Vec3 spread = hi - lo;
    int axis = spread.z >= spread.x && spread.z >= spread.y ? 2 : (spread.y > spread.x ? 1 : 0);
    // Last step's order is nearly right when nothing joined or left: insertion sort it.
    if (orderDirty_ || axis != sortAxis_ || order_.size() != proxies_.size()) {
        order_.resize(proxies_.size());
        for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
        std::sort(order_.begin(), order_.end(), [this, axis](uint32_t a, uint32_t b) {
            return proxies_[a].swept.min[axis] < proxies_[b].swept.min[axis];
        });
        orderDirty_ = false;
        sortAxis_ = axis;
    } else {
        for (size_t i = 1; i < order_.size(); ++i) {
            uint32_t v = order_[i];
            float m = proxies_[v].swept.min[axis];
            size_t j = i;
            for (; j > 0 && proxies_[order_[j - 1]].swept.min[axis] > m; --j) order_[j] = order_[j - 1];
            order_[j] = v;
        }
    }
    // The sweep reads a compact copy in sorted order, so it walks memory in a line.
    sweep_.resize(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) {
        const Proxy& p = proxies_[order_[i]];
        sweep_[i] = {p.swept, p.entity, order_[i], p.trigger};
    }

    next_.clear();
    enters_.clear();
    for (size_t i = 0; i < sweep_.size(); ++i) {
        const SweepEntry& sa = sweep_[i];
        const float end = sa.swept.max[axis];
        for (size_t j = i + 1; j < sweep_.size(); ++j) {
            const SweepEntry& sb = sweep_[j];
            if (sb.swept.min[axis] > end) break;
            if (!(sa.trigger || sb.trigger) || !sa.swept.intersects(sb.swept)) continue;
            if (sa.entity == sb.entity) continue;  // an object does not enter itself
            const Proxy& a = proxies_[sa.proxy];
            const Proxy& b = proxies_[sb.proxy];
            // The world bounds moving over the step: exact for two unturned boxes, else a cheap cut.
            Overlap o = boundsOver(a.from, a.shape.center, a.extent, b.from, b.shape.center, b.extent);
            if (!o.during) continue;
            if (!(a.aligned && b.aligned)) {
                o = overlapOver(a.shape, a.from, a.axes, b.shape, b.from, b.axes);
                if (!o.during) continue;
            }
            const Proxy& first = a.serial < b.serial ? a : b;
            const Proxy& second = a.serial < b.serial ? b : a;
            uint64_t k = key(first.serial, second.serial);
            if (o.atEnd) next_.push_back(k);
            if (!std::binary_search(overlapping_.begin(), overlapping_.end(), k))
                enters_.push_back({k, first.collider, second.collider});
        }
    }
    std::sort(next_.begin(), next_.end());
    overlapping_.swap(next_);
    std::sort(enters_.begin(), enters_.end(), [](const Enter& x, const Enter& y) { return x.key < y.key; });

    auto deliver = [](Collider* self, const Ref<Collider>& other) {
        Entity& e = self->entity();
        // Only the components there when the contact began; ones added by a callback wait.
        size_t n = e.components().size();
        for (size_t i = 0; i < n && i < e.components().size() && other; ++i) {
            Component* c = e.components()[i].get();
            if (c->hooks() & kHookTrigger) c->onTriggerEnter(*other);
        }
    };
    for (const Enter& en : enters_) {
        Collider* a = en.a.get();
        Collider* b = en.b.get();
        // A callback earlier in this pass may have switched either collider off.
        if (!a || !b || !a->registered_ || !b->registered_) continue;
        deliver(a, en.b);
        if (Collider* bb = en.b.get(); bb && en.a) deliver(bb, en.a);
    }
}

}  // namespace engine

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Systems, [] { engine::PhysicsWorld::reset(); }};
}
