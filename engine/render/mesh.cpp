/*
 * Measures a mesh and rewrites its arrays. The setters share one copy helper and then bump the
 * version, which is how a cache holding derived data notices the change.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <limits>

namespace engine {

void Mesh::bounds(Vec3& mn, Vec3& mx) const {
    // Without this an empty mesh would return the inverted starting limits; it gets a zero-size
    // box at the origin instead.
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

namespace {
// `src` must not view `dst` itself: the resize may move the storage it points into.
template <class T>
void copyInto(std::vector<T>& dst, std::span<const T> src) {
    if (dst.size() != src.size()) dst.resize(src.size());
    std::copy(src.begin(), src.end(), dst.begin());
}
}  // namespace

void Mesh::setPositions(std::span<const Vec3> v) {
    copyInto(positions, v);
    touch();
}
void Mesh::setUvs(std::span<const Vec2> v) {
    copyInto(uvs, v);
    touch();
}
void Mesh::setColors(std::span<const Color> v) {
    copyInto(colors, v);
    touch();
}
void Mesh::setIndices(std::span<const uint32_t> v) {
    copyInto(indices, v);
    touch();
}

std::shared_ptr<Mesh> Mesh::makeQuad(std::string name) {
    auto m = std::make_shared<Mesh>();
    m->name = std::move(name);
    m->positions.resize(4);
    m->normals.assign(4, Vec3{0, 0, -1});
    m->colors.assign(4, Color{0, 0, 0, 0});
    m->uvs.resize(4);
    // Six zero indices name the same corner, so both triangles are degenerate and cover nothing
    // until setIndices.
    m->indices.resize(6);
    m->dynamic = true;
    return m;
}

}  // namespace engine
