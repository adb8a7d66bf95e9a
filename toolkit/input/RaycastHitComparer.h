// Orders physics ray hits by the z of their hit points, ascending.
#pragma once

#include "toolkit/input/ObserverRaycastHit.h"

class RaycastHitComparer {
public:
    bool operator()(const engine::RaycastHit& a, const engine::RaycastHit& b) const { return a.point.z < b.point.z; }
};
