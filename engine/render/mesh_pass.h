// What a camera's world pass draws and how it is grouped into draw calls, decided without a GPU:
// static renderers merged per material, layer and 64 m cell; small opaque meshes merged per
// material each frame, without the faces turned away from the camera; the rest one call each.
// The GL renderer uploads and issues what this decides; the headless renderer only counts it,
// so both report the same triangles and draw calls for the same frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine {

class Camera;
class MeshRenderer;

// The vertex layout of merged meshes and of the GPU's buffers.
struct DrawVertex {
    float px, py, pz;
    float nx, ny, nz;
    uint8_t r, g, b, a;
    float u, v;
};

namespace drawmath {
// Whether a sphere is at least partly inside the clip volume of `vp`.
bool sphereVisible(const Mat4& vp, Vec3 c, float r);
float maxScale(const Mat4& m);
float determinant3(const Mat4& m);
// The upper 3x3 of the inverse transpose, column-major, for normals under non-uniform scale.
void normalMatrix(const Mat4& m, float out[9]);
// The mesh's vertices, in world space when `world` is given.
void fillVertices(const Mesh& m, const Mat4* world, std::vector<DrawVertex>& out);
}  // namespace drawmath

// The static renderers merged, rebuilt whenever the set changes (added, removed, re-materialed).
class StaticBatches {
public:
    struct Batch {
        MaterialPtr material;
        int layer = 0;
        Vec3 center;
        float radius = 0;
        int count = 0;  // indices
        // World-space geometry, kept only until a GPU backend has uploaded it (see release).
        std::vector<DrawVertex> vertices;
        std::vector<uint32_t> indices;
    };
    // True when the batches were rebuilt: always with `force` (a scene load), else on any change.
    bool update(bool force);
    const std::vector<Batch>& batches() const { return batches_; }
    // Frees a batch's geometry once it lives elsewhere.
    void release(size_t i);
    void clear();

private:
    struct Key {
        const MeshRenderer* renderer;
        const Material* material;
        const Mesh* mesh;
        uint32_t version;
        int layer;
        bool operator==(const Key&) const = default;
    };
    void rebuild();
    std::vector<Batch> batches_;
    std::vector<Key> keys_, scratch_;
};

class MeshPass {
public:
    // Meshes up to this many vertices are merged each frame instead of drawn one by one.
    static constexpr size_t kStreamVertices = 600;

    struct Draw {
        const Material* material;
        const StaticBatches::Batch* batch;  // a static batch, or
        const MeshRenderer* renderer;       // a mesh of its own (drawn or merged)
        Mat4 model;
        float distance;
        uint32_t seq;  // gathering order, so the merged order is the same frame to frame
        int count;     // indices
    };
    struct Run {
        const Material* material;
        size_t firstIndex;
        int count;
    };

    // What `cam` sees, sorted as drawn: opaque by queue and near to far, transparent far to near.
    void gather(const Camera& cam, const StaticBatches& statics);
    bool empty() const { return opaque.empty() && transparent.empty() && streamed.empty(); }
    // The small meshes merged in world space into `vertices` and `indices`, one run a material.
    // Unchanged meshes keep last merge's vertices: [dirtyFirst, dirtyEnd) is what changed.
    // Without `geometry` only the runs' counts are made (what a counter needs), nothing is written.
    void merge(bool geometry = true);

    // Moves the opaque and merged draws that `pick` chooses into `out` (its lists replaced), in
    // their order; see-through draws stay. `out` then merges and counts as a pass of its own, and
    // reads the meshes this pass keeps, so it is used before this pass gathers again.
    void moveOut(const std::function<bool(const Draw&)>& pick, MeshPass& out);

    // What issuing the pass costs: a call a draw and a non-empty run, and their triangles.
    size_t drawCalls() const;
    size_t triangles() const;

    std::vector<Draw> opaque, transparent, streamed;
    std::vector<DrawVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<Run> runs;
    size_t dirtyFirst = 0, dirtyEnd = 0;
    size_t meshDraws = 0;  // renderer x camera pairs that passed the layer mask
    Mat4 viewProj;
    Vec3 camPos;

    void prune();  // forgets meshes that are gone
    void clear();

private:
    struct Cached {
        std::weak_ptr<Mesh> owner;
        uint32_t version = 0;
        bool hasVertices = false;
        std::vector<DrawVertex> local;
        // A face each (in the mesh's own space): its normal, unscaled, and where it lies along it,
        // so facing the camera is one dot product, the same under any transform; or a face whose
        // indices fall outside the vertices, never culled.
        struct Face {
            Vec3 n;
            float d;
            float nn;  // |n|^2
            uint32_t i0;
            bool valid;
        };
        std::vector<Face> faces;
        Vec3 center;
        float radius = 0;
    };
    const Cached& cached(const MeshPtr& mesh, bool withVertices);
    void transformStreamed();  // the merged vertices of what moved or changed since last merge
    struct MergeKey {
        const Mesh* mesh;
        uint32_t version;
        const Material* material;
        bool mirrored;
        Mat4 model;
    };
    std::unordered_map<const Mesh*, Cached> cache_;
    std::vector<MergeKey> keys_;
    std::vector<const Cached*> streamedMeshes_;
    std::vector<size_t> order_;
    bool cullOrtho_ = false;
    Vec3 cullDir_;
};

}  // namespace engine
