#include "engine/render/mesh.h"

#include <limits>

namespace engine {

void Mesh::bounds(Vec3& mn, Vec3& mx) const {
    if (positions.empty()) {
        mn = mx = {};
        return;
    }
    float inf = std::numeric_limits<float>::max();
    mn = {inf, inf, inf};
    mx = {-inf, -inf, -inf};
    for (const Vec3& p : positions) {
        mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
        mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
    }
}

}  // namespace engine
