// Orders touchable colliders by the world z of their objects, ascending (nearest the camera
// first, for a camera looking along +z).
#pragma once

#include "engine/core/transform.h"
#include "toolkit/input/ObserverCollider.h"

class DragObserverClientComparer {
public:
    static float Key(const ObserverCollider& c) { return c.transform().position().z; }
    bool operator()(const ObserverCollider& a, const ObserverCollider& b) const { return Key(a) < Key(b); }
};
