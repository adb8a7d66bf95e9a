// The hit test the observer runs for every touch: replaceable by client code. It takes the
// screen point and leaves the world point in its place; it returns the collider hit, or null.
#pragma once

#include "engine/core/math.h"

class ObserverCollider;

class IDragObserverHitTest {
public:
    virtual ~IDragObserverHitTest() = default;
    virtual ObserverCollider* HitTest(engine::Vec3& pos) = 0;
};
