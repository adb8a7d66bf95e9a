// Low-poly building blocks for every model in the game: boxes, wedges, cylinders and quads,
// flat-shaded with vertex colours, appended into one mesh with a local placement each.
#pragma once

#include "engine/core/math.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace content::shapes {

using engine::Color;
using engine::Quat;
using engine::Vec3;

class MeshBuilder {
public:
    explicit MeshBuilder(std::string name = {});
    // An axis-aligned box of `size` centred at `center`, rotated by `rot` about its centre.
    MeshBuilder& box(Vec3 center, Vec3 size, Color c, Quat rot = {});
    // A box whose top face is narrowed to `topScale` (x, z) of the bottom: cabins, roofs, towers.
    MeshBuilder& taperedBox(Vec3 center, Vec3 size, float topScaleX, float topScaleZ, Color c, Quat rot = {});
    // A wedge: full height at -z, sloping to zero height at +z.
    MeshBuilder& wedge(Vec3 center, Vec3 size, Color c, Quat rot = {});
    // A cylinder along the local y axis with `sides` faces.
    MeshBuilder& cylinder(Vec3 center, float radius, float height, int sides, Color c, Quat rot = {});
    // A cone (or frustum with topRadius > 0) along y.
    MeshBuilder& cone(Vec3 center, float radius, float topRadius, float height, int sides, Color c, Quat rot = {});
    // A flat quad facing +y (or rotated), for road markings and decals.
    MeshBuilder& quad(Vec3 center, float width, float depth, Color c, Quat rot = {});
    // A low sphere (an icosphere-like UV ball with few segments).
    MeshBuilder& ball(Vec3 center, float radius, int segments, Color c);
    // Appends another mesh moved by (pos, rot, scale).
    MeshBuilder& append(const engine::Mesh& m, Vec3 pos, Quat rot = {}, Vec3 scale = {1, 1, 1});
    // Raw triangle, flat-shaded.
    MeshBuilder& triangle(Vec3 a, Vec3 b, Vec3 c, Color col);

    engine::MeshPtr build() const;
    const engine::Mesh& mesh() const { return m_; }

private:
    void face(const Vec3* v, int n, Color c);  // a convex polygon, flat normal
    engine::Mesh m_;
};

engine::MeshPtr box(Vec3 size, Color c);
engine::MaterialPtr litMaterial();    // vertex colours, lit, fogged
engine::MaterialPtr unlitMaterial();  // vertex colours, no light

}  // namespace content::shapes
