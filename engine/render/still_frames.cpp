/*
 * Tells the renderer whether a still camera is drawn whole, or has the unmoving part of its scene
 * taken into a picture and shown from there. next() reduces each opaque and streamed draw to a
 * Look, and the camera, light and scene settings to a list of floats, then compares both with what
 * it kept. Undisturbed, a camera goes Whole, Take, then Show on later frames. The state serves one
 * camera at a time, and a change to its key or to a pictured draw starts the sequence over.
 */
#include "engine/render/still_frames.h"

#include <algorithm>
#include <cstring>

#include "engine/core/screen.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"

namespace engine {

bool StillFrames::Look::operator==(const Look& o) const {
    // The matrix is compared byte by byte, so 0 against -0 counts as a change, which costs a
    // redraw and not a wrong picture.
    return id == o.id && material == o.material && color == o.color && texture == o.texture &&
           textureVersion == o.textureVersion && mesh == o.mesh && meshVersion == o.meshVersion && flags == o.flags &&
           count == o.count && std::memcmp(model.m, o.model.m, sizeof model.m) == 0;
}

namespace {
const void* drawId(const MeshPass::Draw& d) {
    return d.renderer ? static_cast<const void*>(d.renderer) : static_cast<const void*>(d.batch);
}
}  // namespace

void StillFrames::looks(const MeshPass& pass, std::vector<Look>& out) {
    out.clear();
    auto add = [&](const MeshPass::Draw& d) {
        const Material& m = *d.material;
        const Mesh* mesh = d.renderer ? d.renderer->mesh.get() : nullptr;
        // Blend must stay below 4 to keep clear of the lit bit, and the queue starts at bit 8:
        // blend 1, lit, depth test and queue 2000 give 1 + 4 + 64 + 512000 = 512069.
        const uint32_t flags = static_cast<uint32_t>(m.blend) | (m.lit ? 4u : 0u) | (m.vertexColors ? 8u : 0u) |
                               (m.fog ? 16u : 0u) | (m.depthWrite ? 32u : 0u) | (m.depthTest ? 64u : 0u) |
                               (m.doubleSided ? 128u : 0u) | (static_cast<uint32_t>(m.renderQueue) << 8);
        out.push_back({drawId(d), d.material,
                       m.color, m.texture.get(), m.texture ? m.texture->version : 0u, mesh, mesh ? mesh->version : 0u,
                       flags, d.count, d.model});
    };
    for (const MeshPass::Draw& d : pass.opaque) add(d);
    for (const MeshPass::Draw& d : pass.streamed) add(d);
    // next() finds draws by binary search, so the list has to be in id order.
    std::sort(out.begin(), out.end(), [](const Look& a, const Look& b) { return a.id < b.id; });
}

std::vector<float> StillFrames::sceneKey(const Camera& cam) {
    // Everything a draw's pixels hang on besides the draw itself.
    const Mat4 viewProj = cam.viewProjection();
    std::vector<float> k(viewProj.m, viewProj.m + 16);
    const Rect r = cam.pixelRect();
    const Color veil = cam.veil();
    auto color = [&](const Color& c) { k.insert(k.end(), {c.r, c.g, c.b, c.a}); };
    k.insert(k.end(), {r.x, r.y, r.width, r.height, static_cast<float>(cam.clearFlags), static_cast<float>(Screen::width),
                       static_cast<float>(Screen::height), RenderSettings::fog ? 1.0f : 0.0f, RenderSettings::fogStart,
                       RenderSettings::fogEnd});
    color(cam.backgroundColor);
    color(veil);
    color(RenderSettings::skyColor);
    color(RenderSettings::horizonColor);
    color(RenderSettings::ambientLight);
    color(RenderSettings::fogColor);
    const Vec3 p = cam.transform().position();
    k.insert(k.end(), {p.x, p.y, p.z});
    // Without a light the key is 8 floats shorter, 53 instead of 61, so a light coming or going
    // changes it too.
    if (Light* l = Light::mainLight()) {
        const Vec3 toLight = -(l->transform().rotation() * Vec3{0, 0, 1});
        k.insert(k.end(), {toLight.x, toLight.y, toLight.z, l->intensity});
        color(l->color);
    }
    return k;
}

void StillFrames::forget() {
    cam_ = nullptr;
    held_ = false;
    key_.clear();
    last_.clear();
    picture_.clear();
}

StillFrames::Step StillFrames::next(const Camera& cam, MeshPass& pass, MeshPass& still, bool canHold) {
    // Only a camera that paints all of its rectangle has a picture of its own to keep.
    const bool paints = cam.clearFlags == ClearFlags::SolidColor || cam.clearFlags == ClearFlags::Skybox;
    if (!canHold || !paints || !cam.still()) {
        // A picture held for another camera is left alone.
        if (cam_ == &cam) forget();
        return Step::Whole;
    }
    if (cam_ && cam_ != &cam) return Step::Whole;  // one camera holds at a time
    looks(pass, now_);
    std::vector<float> key = sceneKey(cam);
    // Nothing comparable was kept, so this frame becomes the baseline for the next.
    if (cam_ != &cam || key != key_) {
        forget();
        cam_ = &cam;
        key_ = std::move(key);
        last_.swap(now_);
        return Step::Whole;
    }
    auto byId = [](const Look& a, const Look& b) { return a.id < b.id; };
    auto find = [&](const std::vector<Look>& in, const void* id) {
        auto it = std::lower_bound(in.begin(), in.end(), Look{id, nullptr, {}, nullptr, 0, nullptr, 0, 0, 0, {}}, byId);
        return it != in.end() && it->id == id ? &*it : nullptr;
    };
    // What moves: every draw not in the picture (held), or changed since last frame (not yet).
    // Gathered in the order of `now_`, so by id.
    const std::vector<Look>& base = held_ ? picture_ : last_;
    moving_.clear();
    // Ten draws of which one moved give found 10, same 9 and one moving: the nine are taken. Next
    // frame all nine must match again, while a draw new since then simply counts as moving.
    size_t found = 0, same = 0;
    for (const Look& l : now_) {
        const Look* was = find(base, l.id);
        if (was) {
            ++found;
            if (*was == l) {
                ++same;
                continue;
            }
        }
        moving_.push_back(l.id);
    }
    // The picture must be as it was taken, all of it; before one is taken, nothing of last frame
    // may have gone (its pixels would stay behind in the picture).
    const bool intact = held_ ? same == picture_.size() : found == last_.size();
    // With same at 0 the picture would be empty. The key stays, so the next frame compares with
    // this one and may take a picture at once.
    if (!intact || moving_.size() > kMostMoving || same == 0) {
        held_ = false;
        picture_.clear();
        last_.swap(now_);
        return Step::Whole;
    }
    // The binary search works because moving_ was filled in id order.
    auto isMoving = [&](const void* id) { return std::binary_search(moving_.begin(), moving_.end(), id); };
    pass.moveOut([&](const MeshPass::Draw& d) { return !isMoving(drawId(d)); }, still);
    // last_ goes stale while a picture is held; it is refilled before it is read again.
    if (held_) return Step::Show;
    picture_.clear();
    for (const Look& l : now_)
        if (!isMoving(l.id)) picture_.push_back(l);
    last_.swap(now_);
    held_ = true;
    return Step::Take;
}

}  // namespace engine
