// Geometry as plain arrays: positions, normals, vertex colours, texture coordinates, triangles.
// A mesh is shared by renderers through shared_ptr; `version` tells a GPU backend to re-upload.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

struct Mesh {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Color> colors;
    std::vector<Vec2> uvs;
    std::vector<uint32_t> indices;  // triangles, clockwise seen from the front (left-handed)
    uint32_t version = 1;           // bump after changing any array
    bool dynamic = false;           // changes often (sprites): never merged

    size_t triangleCount() const { return indices.size() / 3; }
    void touch() { ++version; }
    // Axis-aligned bounds in mesh space.
    void bounds(Vec3& mn, Vec3& mx) const;

    // Copy into the arrays in place and bump the version: with the size unchanged nothing is
    // allocated, so a sprite can rewrite its quad every frame.
    void setPositions(std::span<const Vec3> v);
    void setUvs(std::span<const Vec2> v);
    void setColors(std::span<const Color> v);
    void setIndices(std::span<const uint32_t> v);

    // Four corners facing -z and two triangles, all zero until set; marked dynamic.
    static std::shared_ptr<Mesh> makeQuad(std::string name);
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace engine
