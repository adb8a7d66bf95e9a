/*
 * Builds flat-shaded meshes from convex polygons gathered in one engine::Mesh. Shape methods such
 * as taperedBox and cone lay out corners around the origin, rotate them, shift them to center and
 * pass each polygon to face, which adds its vertices, normal and triangles. Corner order decides
 * which way a polygon faces, so it is part of the shape. Calls chain, and build hands out a copy,
 * leaving the builder free to go on.
 */
#include "content/shapes.h"

#include <cmath>

namespace content::shapes {

MeshBuilder::MeshBuilder(std::string name) { m_.name = std::move(name); }

// The corners must be coplanar and form a convex outline: the normal comes from the first three
// alone and the triangles fan out from v[0]. Polygons share no vertices, so each keeps its own
// normal and edges stay hard.
void MeshBuilder::face(const Vec3* v, int n, Color c) {
    // Clockwise seen from the front in our left-handed space: normal = cross(b - a, c - a).
    Vec3 nrm = engine::cross(v[1] - v[0], v[2] - v[0]).normalized();
    if (nrm.sqrMagnitude() < 0.5f) return;  // degenerate (a ball's pole): nothing to draw
    auto base = static_cast<uint32_t>(m_.positions.size());
    for (int i = 0; i < n; ++i) {
        m_.positions.push_back(v[i]);
        m_.normals.push_back(nrm);
        m_.colors.push_back(c);
        m_.uvs.push_back({0, 0});
    }
    // Four corners with base 8 give triangles 8, 9, 10 and 8, 10, 11; three corners give only the
    // first.
    for (int i = 1; i + 1 < n; ++i) {
        m_.indices.push_back(base);
        m_.indices.push_back(base + static_cast<uint32_t>(i));
        m_.indices.push_back(base + static_cast<uint32_t>(i + 1));
    }
}

MeshBuilder& MeshBuilder::triangle(Vec3 a, Vec3 b, Vec3 c, Color col) {
    Vec3 v[3] = {a, b, c};
    face(v, 3, col);
    return *this;
}

// center is the middle of the box, not its base. With size {2, 2, 2} and tx 0.5, x spans -1 to 1
// at the bottom and -0.5 to 0.5 at the top. Keep tx and tz above 0, since the sides take their
// normals from the top edges.
MeshBuilder& MeshBuilder::taperedBox(Vec3 center, Vec3 size, float tx, float tz, Color c, Quat rot) {
    Vec3 h = size * 0.5f;
    // Bottom corners and top corners (top narrowed).
    Vec3 b[4] = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z}, {-h.x, -h.y, h.z}};
    Vec3 t[4] = {{-h.x * tx, h.y, -h.z * tz}, {h.x * tx, h.y, -h.z * tz}, {h.x * tx, h.y, h.z * tz}, {-h.x * tx, h.y, h.z * tz}};
    for (auto& p : b) p = center + rot * p;
    for (auto& p : t) p = center + rot * p;
    // Faces wound clockwise seen from outside (left-handed: cross(b-a, c-a) points outward).
    Vec3 top[4] = {t[0], t[3], t[2], t[1]};
    Vec3 bottom[4] = {b[0], b[1], b[2], b[3]};
    Vec3 front[4] = {b[0], t[0], t[1], b[1]};   // -z
    Vec3 back[4] = {b[2], t[2], t[3], b[3]};    // +z
    Vec3 left[4] = {b[3], t[3], t[0], b[0]};    // -x
    Vec3 right[4] = {b[1], t[1], t[2], b[2]};   // +x
    face(top, 4, c);
    face(bottom, 4, c * 0.6f);
    face(front, 4, c);
    face(back, 4, c);
    face(left, 4, c);
    face(right, 4, c);
    return *this;
}

MeshBuilder& MeshBuilder::box(Vec3 center, Vec3 size, Color c, Quat rot) { return taperedBox(center, size, 1, 1, c, rot); }

MeshBuilder& MeshBuilder::wedge(Vec3 center, Vec3 size, Color c, Quat rot) {
    Vec3 h = size * 0.5f;
    Vec3 b[4] = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z}, {-h.x, -h.y, h.z}};
    Vec3 t[2] = {{-h.x, h.y, -h.z}, {h.x, h.y, -h.z}};
    for (auto& p : b) p = center + rot * p;
    for (auto& p : t) p = center + rot * p;
    // The slope meets the bottom edge at +z, so there is no back face and the two sides are
    // triangles.
    Vec3 slope[4] = {t[0], b[3], b[2], t[1]};
    Vec3 bottom[4] = {b[0], b[1], b[2], b[3]};
    Vec3 front[4] = {b[0], t[0], t[1], b[1]};
    face(slope, 4, c);
    face(bottom, 4, c * 0.6f);
    face(front, 4, c);
    Vec3 l[3] = {b[3], t[0], b[0]};
    Vec3 r[3] = {b[1], t[1], b[2]};
    face(l, 3, c);
    face(r, 3, c);
    return *this;
}

MeshBuilder& MeshBuilder::cone(Vec3 center, float radius, float topRadius, float height, int sides, Color c, Quat rot) {
    // Fewer than three sides enclose nothing, and 0 would divide by zero in ring.
    if (sides < 3) sides = 3;
    float hh = height * 0.5f;
    // Point i of a circle at height y: 4 sides put points at 0, 90, 180 and 270 degrees, and i =
    // sides comes round to the start, closing the last slice.
    auto ring = [&](float r, float y, int i) {
        float a = 2 * engine::kPi * static_cast<float>(i) / static_cast<float>(sides);
        return center + rot * Vec3{r * std::cos(a), y, r * std::sin(a)};
    };
    Vec3 topC = center + rot * Vec3{0, hh, 0};
    Vec3 botC = center + rot * Vec3{0, -hh, 0};
    for (int i = 0; i < sides; ++i) {
        Vec3 b0 = ring(radius, -hh, i), b1 = ring(radius, -hh, i + 1);
        if (topRadius > 0) {
            Vec3 t0 = ring(topRadius, hh, i), t1 = ring(topRadius, hh, i + 1);
            Vec3 side[4] = {b0, t0, t1, b1};  // wound so the normal points outward
            face(side, 4, c);
            Vec3 cap[3] = {topC, t1, t0};
            face(cap, 3, c);
        } else {
            // With a top radius of 0 a side quad would have t0 equal to t1, and face would drop it
            // for its zero normal, so triangles run to the tip instead.
            Vec3 side[3] = {b0, topC, b1};
            face(side, 3, c);
        }
        Vec3 bcap[3] = {botC, b0, b1};
        face(bcap, 3, c * 0.6f);
    }
    return *this;
}

MeshBuilder& MeshBuilder::cylinder(Vec3 center, float radius, float height, int sides, Color c, Quat rot) {
    return cone(center, radius, radius, height, sides, c, rot);
}

MeshBuilder& MeshBuilder::quad(Vec3 center, float width, float depth, Color c, Quat rot) {
    float hx = width * 0.5f, hz = depth * 0.5f;
    Vec3 v[4] = {{-hx, 0, -hz}, {-hx, 0, hz}, {hx, 0, hz}, {hx, 0, -hz}};
    for (auto& p : v) p = center + rot * p;
    face(v, 4, c);
    return *this;
}

MeshBuilder& MeshBuilder::ball(Vec3 center, float radius, int segments, Color c) {
    if (segments < 3) segments = 3;
    // 8 segments give 5 bands of 36 degrees, from the top pole at ri = 0 to the bottom pole at ri
    // = rings.
    int rings = segments / 2 + 1;
    auto pt = [&](int ri, int si) {
        float th = engine::kPi * static_cast<float>(ri) / static_cast<float>(rings);
        float ph = 2 * engine::kPi * static_cast<float>(si) / static_cast<float>(segments);
        return center + Vec3{radius * std::sin(th) * std::cos(ph), radius * std::cos(th), radius * std::sin(th) * std::sin(ph)};
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            Vec3 a = pt(r, s), b = pt(r, s + 1), cc = pt(r + 1, s + 1), d = pt(r + 1, s);
            if (r == 0) {
                // At the top pole a and b coincide, so face discards this triangle and v2 is the
                // one that draws.
                Vec3 v[3] = {a, b, cc};
                face(v, 3, c);
                (void)d;
                Vec3 v2[3] = {a, cc, d};
                if ((cc - d).sqrMagnitude() > 1e-10f) face(v2, 3, c);
            } else {
                Vec3 v[4] = {a, b, cc, d};
                // In the last band cc and d meet at the bottom pole, up to rounding, so one
                // triangle covers the patch.
                if ((cc - d).sqrMagnitude() < 1e-10f) {
                    Vec3 v3[3] = {a, b, cc};
                    face(v3, 3, c);
                } else {
                    face(v, 4, c);
                }
            }
        }
    return *this;
}

// Vertices are scaled, rotated, then moved; normals are only rotated. m must not be this builder's
// own mesh(), or the loop would chase a list it is growing.
MeshBuilder& MeshBuilder::append(const engine::Mesh& m, Vec3 pos, Quat rot, Vec3 scl) {
    auto base = static_cast<uint32_t>(m_.positions.size());
    for (size_t i = 0; i < m.positions.size(); ++i) {
        m_.positions.push_back(pos + rot * engine::scale(m.positions[i], scl));
        // Attributes the source lacks get defaults, so the four vertex arrays stay equally long.
        m_.normals.push_back(i < m.normals.size() ? (rot * m.normals[i]).normalized() : Vec3{0, 1, 0});
        m_.colors.push_back(i < m.colors.size() ? m.colors[i] : Color{});
        m_.uvs.push_back(i < m.uvs.size() ? m.uvs[i] : engine::Vec2{});
    }
    for (uint32_t idx : m.indices) m_.indices.push_back(base + idx);
    return *this;
}

engine::MeshPtr MeshBuilder::build() const { return std::make_shared<engine::Mesh>(m_); }

engine::MeshPtr box(Vec3 size, Color c) { return MeshBuilder("box").box({}, size, c).build(); }

engine::MaterialPtr litMaterial() {
    // Made on the first call and shared by every caller, so changing it affects all its users.
    static engine::MaterialPtr m = [] {
        auto mat = std::make_shared<engine::Material>();
        mat->name = "lit";
        return mat;
    }();
    return m;
}

engine::MaterialPtr unlitMaterial() {
    static engine::MaterialPtr m = [] {
        auto mat = std::make_shared<engine::Material>();
        mat->name = "unlit";
        mat->lit = false;
        return mat;
    }();
    return m;
}

}  // namespace content::shapes
