#include "engine/render/mesh_pass.h"

#include <algorithm>
#include <cmath>

#include "engine/core/entity.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"

namespace engine {

namespace drawmath {
namespace {
uint8_t byte(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); }
}  // namespace

void normalMatrix(const Mat4& m, float out[9]) {
    Mat4 inv = m.inverse();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) out[c * 3 + r] = inv.at(c, r);
}

float maxScale(const Mat4& m) {
    float sx = Vec3{m.at(0, 0), m.at(1, 0), m.at(2, 0)}.length();
    float sy = Vec3{m.at(0, 1), m.at(1, 1), m.at(2, 1)}.length();
    float sz = Vec3{m.at(0, 2), m.at(1, 2), m.at(2, 2)}.length();
    return std::max({sx, sy, sz});
}

float determinant3(const Mat4& m) {
    return m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1)) -
           m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0)) +
           m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
}

bool sphereVisible(const Mat4& vp, Vec3 c, float r) {
    for (int i = 0; i < 6; ++i) {  // the clip planes, from the matrix's rows
        int row = i / 2;
        float s = (i % 2) ? -1.0f : 1.0f;
        float a = vp.at(3, 0) + s * vp.at(row, 0), b = vp.at(3, 1) + s * vp.at(row, 1);
        float cc = vp.at(3, 2) + s * vp.at(row, 2), d = vp.at(3, 3) + s * vp.at(row, 3);
        float len = std::sqrt(a * a + b * b + cc * cc);
        if (len < 1e-12f) continue;
        if ((a * c.x + b * c.y + cc * c.z + d) / len < -r) return false;
    }
    return true;
}

void fillVertices(const Mesh& m, const Mat4* world, std::vector<DrawVertex>& out) {
    float nm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (world) normalMatrix(*world, nm);
    for (size_t i = 0; i < m.positions.size(); ++i) {
        Vec3 p = m.positions[i];
        Vec3 n = i < m.normals.size() ? m.normals[i] : Vec3{0, 1, 0};
        if (world) {
            p = world->transformPoint(p);
            n = Vec3{nm[0] * n.x + nm[3] * n.y + nm[6] * n.z, nm[1] * n.x + nm[4] * n.y + nm[7] * n.z,
                     nm[2] * n.x + nm[5] * n.y + nm[8] * n.z}
                    .normalized();
        }
        Color c = i < m.colors.size() ? m.colors[i] : Color{};
        Vec2 uv = i < m.uvs.size() ? m.uvs[i] : Vec2{};
        out.push_back({p.x, p.y, p.z, n.x, n.y, n.z, byte(c.r), byte(c.g), byte(c.b), byte(c.a), uv.x, uv.y});
    }
}
}  // namespace drawmath

using namespace drawmath;

namespace {
bool mergeable(const MeshRenderer* r) { return r->isStatic && r->mesh && r->sharedMaterial() && !r->mesh->dynamic; }
}  // namespace

// ---------------------------------------------------------------- static batches

bool StaticBatches::update(bool force) {
    scratch_.clear();
    for (MeshRenderer* r : MeshRenderer::all())
        if (mergeable(r)) scratch_.push_back({r, r->sharedMaterial().get(), r->mesh.get(), r->mesh->version, r->entity().layer});
    if (!force && scratch_ == keys_) return false;
    keys_.swap(scratch_);
    rebuild();
    return true;
}

void StaticBatches::release(size_t i) {
    std::vector<DrawVertex>().swap(batches_[i].vertices);
    std::vector<uint32_t>().swap(batches_[i].indices);
}

void StaticBatches::clear() {
    batches_.clear();
    keys_.clear();
}

void StaticBatches::rebuild() {
    batches_.clear();
    struct Item {
        MeshRenderer* r;
        long cellX, cellZ;
    };
    std::vector<Item> items;
    for (MeshRenderer* r : MeshRenderer::all()) {
        if (!mergeable(r)) continue;
        Vec3 p = r->transform().position();
        items.push_back({r, std::lround(std::floor(p.x / 64)), std::lround(std::floor(p.z / 64))});
    }
    // One batch a material, layer and 64 m cell, so whole cells outside the view are skipped.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.r->sharedMaterial().get() != b.r->sharedMaterial().get())
            return a.r->sharedMaterial().get() < b.r->sharedMaterial().get();
        if (a.r->entity().layer != b.r->entity().layer) return a.r->entity().layer < b.r->entity().layer;
        if (a.cellX != b.cellX) return a.cellX < b.cellX;
        return a.cellZ < b.cellZ;
    });
    for (size_t i = 0; i < items.size();) {
        Batch b;
        size_t j = i;
        while (j < items.size() && items[j].r->sharedMaterial() == items[i].r->sharedMaterial() &&
               items[j].r->entity().layer == items[i].r->entity().layer && items[j].cellX == items[i].cellX &&
               items[j].cellZ == items[i].cellZ) {
            MeshRenderer* r = items[j].r;
            Mat4 world = r->transform().localToWorldMatrix();
            auto base = static_cast<uint32_t>(b.vertices.size());
            fillVertices(*r->mesh, &world, b.vertices);
            const bool mirrored = determinant3(world) < 0;
            const auto& ind = r->mesh->indices;
            for (size_t k = 0; k + 2 < ind.size(); k += 3) {
                // A mirroring transform flips the winding; put it back so culling still holds.
                b.indices.push_back(base + ind[k]);
                b.indices.push_back(base + ind[mirrored ? k + 2 : k + 1]);
                b.indices.push_back(base + ind[mirrored ? k + 1 : k + 2]);
            }
            ++j;
        }
        if (!b.indices.empty()) {
            Vec3 mn{1e30f, 1e30f, 1e30f}, mx{-1e30f, -1e30f, -1e30f};
            for (const DrawVertex& v : b.vertices) {
                mn = {std::min(mn.x, v.px), std::min(mn.y, v.py), std::min(mn.z, v.pz)};
                mx = {std::max(mx.x, v.px), std::max(mx.y, v.py), std::max(mx.z, v.pz)};
            }
            b.material = items[i].r->sharedMaterial();
            b.layer = items[i].r->entity().layer;
            b.center = (mn + mx) * 0.5f;
            b.radius = (mx - mn).length() * 0.5f;
            b.count = static_cast<int>(b.indices.size());
            batches_.push_back(std::move(b));
        }
        i = j;
    }
}

// ---------------------------------------------------------------- the pass

const MeshPass::Cached& MeshPass::cached(const MeshPtr& mesh, bool withVertices) {
    Cached& c = cache_[mesh.get()];
    if (c.owner.lock() == mesh && c.version == mesh->version && (c.hasVertices || !withVertices)) return c;
    c.owner = mesh;
    c.version = mesh->version;
    c.local.clear();
    c.faces.clear();
    c.hasVertices = withVertices;
    if (withVertices) {
        fillVertices(*mesh, nullptr, c.local);
        const auto& ind = mesh->indices;
        const size_t n = c.local.size();
        c.faces.reserve(ind.size() / 3);
        for (size_t k = 0; k + 2 < ind.size(); k += 3) {
            const uint32_t i0 = ind[k], i1 = ind[k + 1], i2 = ind[k + 2];
            if (i0 >= n || i1 >= n || i2 >= n) {
                c.faces.push_back({{}, 0, 0, i0, false});
                continue;
            }
            const DrawVertex &p0 = c.local[i0], &p1 = c.local[i1], &p2 = c.local[i2];
            Vec3 a{p0.px, p0.py, p0.pz};
            Vec3 nrm = cross(Vec3{p1.px, p1.py, p1.pz} - a, Vec3{p2.px, p2.py, p2.pz} - a);
            c.faces.push_back({nrm, dot(nrm, a), dot(nrm, nrm), i0, true});
        }
    }
    Vec3 mn, mx;
    mesh->bounds(mn, mx);
    c.center = (mn + mx) * 0.5f;
    c.radius = (mx - mn).length() * 0.5f;
    return c;
}

void MeshPass::prune() {
    std::erase_if(cache_, [](const auto& kv) { return kv.second.owner.expired(); });
}

void MeshPass::clear() {
    cache_.clear();
    keys_.clear();
    vertices.clear();
    indices.clear();
    opaque.clear();
    transparent.clear();
    streamed.clear();
    runs.clear();
}

namespace {
// Both blend modes weigh what is drawn by its opacity, so a see-through draw at none that writes
// no depth leaves every pixel as it was: a fade that starts from clear costs nothing until it
// shows.
bool leavesNoMark(const Material& m) { return m.blend != BlendMode::Opaque && !m.depthWrite && m.color.a <= 0; }
}  // namespace

void MeshPass::gather(const Camera& cam, const StaticBatches& statics) {
    opaque.clear();
    transparent.clear();
    streamed.clear();
    streamedMeshes_.clear();
    meshDraws = 0;
    viewProj = cam.viewProjection();
    camPos = cam.transform().position();
    cullOrtho_ = cam.orthographic;
    cullDir_ = -cam.transform().forward();
    // See-through things sort by depth along the view, not by distance: side by side on a panel
    // under an orthographic camera, the one behind is drawn first whatever its offset.
    const Vec3 forward = cam.transform().forward();
    auto sortKey = [&](const Material& m, Vec3 p) {
        return m.blend == BlendMode::Opaque ? distance(p, camPos) : dot(p - camPos, forward);
    };
    for (const StaticBatches::Batch& b : statics.batches()) {
        if (!cam.sees(b.layer) || leavesNoMark(*b.material) || !sphereVisible(viewProj, b.center, b.radius)) continue;
        Draw d{b.material.get(), &b, nullptr, Mat4{}, sortKey(*b.material, b.center), 0, b.count};
        (b.material->blend == BlendMode::Opaque ? opaque : transparent).push_back(d);
    }
    for (MeshRenderer* r : MeshRenderer::all()) {
        if (!r->mesh || !r->sharedMaterial() || !cam.sees(r->entity().layer)) continue;
        ++meshDraws;
        if (r->isStatic && !r->mesh->dynamic) continue;  // drawn in its batch
        if (r->mesh->indices.empty()) continue;
        const Material* mat = r->sharedMaterial().get();
        if (leavesNoMark(*mat)) continue;
        Mat4 model = r->transform().localToWorldMatrix();
        // Small opaque meshes cost more in draw calls than in vertices: merged per material.
        const bool merge = mat->blend == BlendMode::Opaque && r->mesh->positions.size() <= kStreamVertices;
        const Cached& cm = cached(r->mesh, merge);
        Vec3 c = model.transformPoint(cm.center);
        if (!sphereVisible(viewProj, c, cm.radius * maxScale(model))) continue;
        const auto count = static_cast<int>(r->mesh->indices.size());
        if (merge) {
            streamed.push_back({mat, nullptr, r, model, 0, static_cast<uint32_t>(streamed.size()), count});
            streamedMeshes_.push_back(&cm);
            continue;
        }
        Draw d{mat, nullptr, r, model, sortKey(*mat, c), 0, count};
        (mat->blend == BlendMode::Opaque ? opaque : transparent).push_back(d);
    }
    // Opaque near to far: what is hidden behind something already drawn fails the depth test
    // before it is shaded or written, and a software rasteriser's time goes on pixels, not on the
    // few material changes this costs.
    std::sort(opaque.begin(), opaque.end(), [](const Draw& a, const Draw& b) {
        if (a.material->renderQueue != b.material->renderQueue) return a.material->renderQueue < b.material->renderQueue;
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.material < b.material;
    });
    std::sort(transparent.begin(), transparent.end(), [](const Draw& a, const Draw& b) {
        if (a.material->renderQueue != b.material->renderQueue) return a.material->renderQueue < b.material->renderQueue;
        return a.distance > b.distance;  // far to near
    });
}

void MeshPass::moveOut(const std::function<bool(const Draw&)>& pick, MeshPass& out) {
    out.opaque.clear();
    out.transparent.clear();
    out.streamed.clear();
    out.streamedMeshes_.clear();
    out.meshDraws = 0;
    out.viewProj = viewProj;
    out.camPos = camPos;
    out.cullOrtho_ = cullOrtho_;
    out.cullDir_ = cullDir_;
    std::erase_if(opaque, [&](const Draw& d) {
        if (!pick(d)) return false;
        out.opaque.push_back(d);
        return true;
    });
    size_t kept = 0;
    for (size_t i = 0; i < streamed.size(); ++i) {
        if (pick(streamed[i])) {
            out.streamed.push_back(streamed[i]);
            out.streamedMeshes_.push_back(streamedMeshes_[i]);
        } else {
            streamed[kept] = streamed[i];
            streamedMeshes_[kept] = streamedMeshes_[i];
            ++kept;
        }
    }
    streamed.resize(kept);
    streamedMeshes_.resize(kept);
}

void MeshPass::merge(bool geometry) {
    runs.clear();
    indices.clear();
    dirtyFirst = dirtyEnd = 0;
    if (streamed.empty()) return;
    // Sorted by queue and material, each draw keeping the mesh it was gathered with.
    std::vector<size_t>& order = order_;
    order.resize(streamed.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        const Draw &a = streamed[x], &b = streamed[y];
        if (a.material->renderQueue != b.material->renderQueue) return a.material->renderQueue < b.material->renderQueue;
        if (a.material != b.material) return a.material < b.material;
        return a.seq < b.seq;
    });
    if (geometry) transformStreamed();

    // Indices are made afresh each pass, without the faces that turn away from this camera: the
    // rasteriser would drop them anyway, but only after shading and setting up every one of them.
    // The test is made in each mesh's own space against the camera brought into it: a transform
    // keeps which side of a face a point is on (a mirroring one flips the winding, which the
    // merge flips back), so this is the world-space answer without transforming a vertex.
    size_t base = 0, run = 0, count = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const Draw& d = streamed[order[i]];
        const Cached& cm = *streamedMeshes_[order[i]];
        if (runs.empty() || runs.back().material != d.material) {
            if (!runs.empty()) runs.back().count = static_cast<int>(count - runs.back().firstIndex);
            runs.push_back({d.material, count, 0});
            run = runs.size() - 1;
        }
        const auto& ind = d.renderer->mesh->indices;
        const bool mirrored = determinant3(d.model) < 0;
        const bool cull = !d.material->doubleSided;
        const auto b = static_cast<uint32_t>(base);
        Vec3 eye;
        if (cull) {
            const Mat4 inv = d.model.inverse();
            eye = cullOrtho_ ? inv.transformVector(cullDir_) : inv.transformPoint(camPos);
        }
        const float eyeLen2 = dot(eye, eye);
        for (size_t k = 0, f = 0; k + 2 < ind.size(); k += 3, ++f) {
            if (cull) {
                const Cached::Face& face = cm.faces[f];
                if (face.valid) {
                    float dp, toCam2;
                    if (cullOrtho_) {
                        dp = dot(face.n, eye);
                        toCam2 = eyeLen2;
                    } else {
                        const DrawVertex& p0 = cm.local[face.i0];
                        const Vec3 t{eye.x - p0.px, eye.y - p0.py, eye.z - p0.pz};
                        dp = dot(face.n, eye) - face.d;
                        toCam2 = dot(t, t);
                    }
                    // Only plainly turned-away faces go (cosine below -1e-4); edge-on ones are
                    // left to the rasteriser. Squared, so no square roots for every face.
                    if (dp < 0 && dp * dp > 1e-8f * face.nn * toCam2) continue;
                }
            }
            if (geometry) {
                indices.push_back(b + ind[k]);
                indices.push_back(b + ind[mirrored ? k + 2 : k + 1]);
                indices.push_back(b + ind[mirrored ? k + 1 : k + 2]);
            }
            count += 3;
        }
        base += cm.local.size();
        runs[run].count = static_cast<int>(count - runs[run].firstIndex);
    }
}

void MeshPass::transformStreamed() {
    const std::vector<size_t>& order = order_;
    // Last merge's vertices stay in place: a mesh whose slot, mesh and matrix are unchanged is
    // not transformed again. From the first change of layout on, all is redone.
    size_t verts = 0;
    bool layoutBroken = false;
    size_t first = SIZE_MAX, end = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const Draw& d = streamed[order[i]];
        const Cached& cm = *streamedMeshes_[order[i]];
        const bool mirrored = determinant3(d.model) < 0;
        const size_t n = cm.local.size();
        MergeKey key{d.renderer->mesh.get(), cm.version, d.material, mirrored, d.model};
        bool keep = false;
        if (!layoutBroken && i < keys_.size()) {
            const MergeKey& k = keys_[i];
            if (k.mesh == key.mesh && k.version == key.version && k.material == key.material && k.mirrored == mirrored)
                keep = std::equal(k.model.m, k.model.m + 16, key.model.m);
            else
                layoutBroken = true;
        } else {
            layoutBroken = true;
        }
        if (i < keys_.size())
            keys_[i] = key;
        else
            keys_.push_back(key);
        if (!keep) {
            if (vertices.size() < verts + n) vertices.resize(verts + n);
            float nm[9];
            normalMatrix(d.model, nm);
            const Mat4& m = d.model;
            DrawVertex* out = vertices.data() + verts;
            for (const DrawVertex& v : cm.local) {
                DrawVertex w = v;
                w.px = m.at(0, 0) * v.px + m.at(0, 1) * v.py + m.at(0, 2) * v.pz + m.at(0, 3);
                w.py = m.at(1, 0) * v.px + m.at(1, 1) * v.py + m.at(1, 2) * v.pz + m.at(1, 3);
                w.pz = m.at(2, 0) * v.px + m.at(2, 1) * v.py + m.at(2, 2) * v.pz + m.at(2, 3);
                // The shader normalises; unit length is not needed here.
                w.nx = nm[0] * v.nx + nm[3] * v.ny + nm[6] * v.nz;
                w.ny = nm[1] * v.nx + nm[4] * v.ny + nm[7] * v.nz;
                w.nz = nm[2] * v.nx + nm[5] * v.ny + nm[8] * v.nz;
                *out++ = w;
            }
            first = std::min(first, verts);
            end = verts + n;
        }
        verts += n;
    }
    keys_.resize(order.size());
    vertices.resize(verts);
    if (first < end) dirtyFirst = first, dirtyEnd = end;
}

size_t MeshPass::drawCalls() const {
    size_t n = opaque.size() + transparent.size();
    for (const Run& r : runs) n += r.count > 0 ? 1 : 0;
    return n;
}

size_t MeshPass::triangles() const {
    size_t n = 0;
    for (const Draw& d : opaque) n += static_cast<size_t>(d.count / 3);
    for (const Draw& d : transparent) n += static_cast<size_t>(d.count / 3);
    for (const Run& r : runs) n += static_cast<size_t>(r.count / 3);
    return n;
}

}  // namespace engine
