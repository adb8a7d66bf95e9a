/*
 * Keeps lists of the enabled cameras, veils and still views, filled and emptied by their enable,
 * disable and destroy hooks, and does the cameras' projection arithmetic. The lists hold plain
 * pointers they do not own, so a component must leave its list before it is gone. Nothing links a
 * veil to a camera: each query compares depths afresh. World points pass through the view and
 * projection matrices to the viewport and then to pixels, while the way back is worked out
 * straight from the lens settings.
 */
#include "engine/render/camera.h"

#include <algorithm>

#include "engine/core/entity.h"
#include "engine/core/resets.h"
#include "engine/core/screen.h"

namespace engine {
namespace {
std::vector<Camera*> gCameras;
bool gSorted = true;
}  // namespace

void Camera::onEnable() {
    gCameras.push_back(this);
    gSorted = false;
}
void Camera::onDisable() { std::erase(gCameras, this); }
void Camera::onDestroy() { std::erase(gCameras, this); }

void Camera::resetRegistry() {
    gCameras.clear();
    Veil::resetRegistry();
    StillView::resetRegistry();
}

namespace {
std::vector<Veil*> gVeils;
}
void Veil::onEnable() {
    // A veil already listed keeps its place, so enabling it again does not lay its colour on
    // twice.
    if (std::find(gVeils.begin(), gVeils.end(), this) == gVeils.end()) gVeils.push_back(this);
}
void Veil::onDisable() { std::erase(gVeils, this); }
void Veil::onDestroy() { std::erase(gVeils, this); }
void Veil::resetRegistry() { gVeils.clear(); }

namespace {
std::vector<StillView*> gStills;
}
void StillView::onEnable() {
    if (std::find(gStills.begin(), gStills.end(), this) == gStills.end()) gStills.push_back(this);
}
void StillView::onDisable() { std::erase(gStills, this); }
void StillView::onDestroy() { std::erase(gStills, this); }
void StillView::resetRegistry() { gStills.clear(); }

bool Camera::still() const {
    // Strictly less: a camera at exactly `overDepth` is not covered.
    return std::any_of(gStills.begin(), gStills.end(), [this](const StillView* s) { return depth < s->overDepth; });
}

Color Camera::veil() const {
    // Two veils over one camera lie one over the other, in the order they were put up.
    Color out = Color::clear();
    for (const Veil* v : gVeils) {
        if (depth >= v->overDepth || v->color.a <= 0) continue;
        // The usual "over" blend with colours not premultiplied. Two veils of alpha 0.5 give 0.5 +
        // 0.5 * 0.5 = 0.75, and the upper one's share of the colour is 0.5 / 0.75, two thirds.
        // Skipping veils of zero alpha above also keeps `a` from being zero here.
        const float a = v->color.a + out.a * (1 - v->color.a);
        out = lerp(out, v->color, v->color.a / a).withAlpha(a);
    }
    return out;
}

const std::vector<Camera*>& Camera::allCameras() {
    if (!gSorted) {
        // Sorted only when asked for after an enable; removing a camera leaves the rest in order.
        std::stable_sort(gCameras.begin(), gCameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
        gSorted = true;
    }
    return gCameras;
}

Camera* Camera::main() {
    for (Camera* c : gCameras)
        if (c->entity().tag == "MainCamera") return c;
    return gCameras.empty() ? nullptr : gCameras.front();
}

Rect Camera::pixelRect() const {
    return {rect.x * Screen::width, rect.y * Screen::height, rect.width * Screen::width, rect.height * Screen::height};
}

float Camera::aspect() const {
    Rect r = pixelRect();
    return r.height > 0 ? r.width / r.height : 1.0f;
}

Mat4 Camera::projectionMatrix() const {
    return orthographic ? Mat4::ortho(orthographicSize, aspect(), nearClipPlane, farClipPlane)
                        : Mat4::perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Mat4 Camera::worldToCameraMatrix() const {
    // Cameras ignore scale: view = inverse of (position, rotation).
    const Transform& t = transform();
    Mat4 m = Mat4::trs(t.position(), t.rotation(), {1, 1, 1});
    return m.inverse();
}

Vec3 Camera::worldToViewportPoint(Vec3 world) const {
    Vec3 v = worldToCameraMatrix().transformPoint(world);
    Vec4 c = projectionMatrix().transform({v.x, v.y, v.z, 1});
    // A point level with the camera has a w near zero, so a tiny value stands in to keep the
    // division finite. The z returned is the view distance, not the projected depth.
    float w = orthographic ? 1.0f : (std::fabs(c.w) > 1e-12f ? c.w : 1e-12f);
    return {(c.x / w) * 0.5f + 0.5f, (c.y / w) * 0.5f + 0.5f, v.z};
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
    Vec3 vp = worldToViewportPoint(world);
    Rect r = pixelRect();
    return {r.x + vp.x * r.width, r.y + vp.y * r.height, vp.z};
}

Vec3 Camera::screenToWorldPoint(Vec3 screen) const {
    Rect r = pixelRect();
    float nx = ((screen.x - r.x) / r.width) * 2 - 1;
    float ny = ((screen.y - r.y) / r.height) * 2 - 1;
    Vec3 local;
    if (orthographic) {
        local = {nx * orthographicSize * aspect(), ny * orthographicSize, screen.z};
    } else {
        // Half the view's height at distance 1; both axes grow with the distance. At 60 degrees it
        // is about 0.577, so 10 units away the top edge is 5.77 above the centre.
        float t = std::tan(fieldOfView * kDeg2Rad * 0.5f);
        local = {nx * t * aspect() * screen.z, ny * t * screen.z, screen.z};
    }
    const Transform& tr = transform();
    return tr.position() + tr.rotation() * local;
}

Ray Camera::screenPointToRay(Vec2 screen) const {
    Vec3 nearP = screenToWorldPoint({screen.x, screen.y, nearClipPlane});
    Vec3 farP = screenToWorldPoint({screen.x, screen.y, farClipPlane});
    if (orthographic) return {nearP, transform().forward()};
    return {nearP, (farP - nearP).normalized()};
}

}  // namespace engine

namespace {
// One entry is enough, since Camera::resetRegistry empties the veil and still view lists too.
const engine::resets::Registration registered{engine::resets::Stage::Systems, [] { engine::Camera::resetRegistry(); }};
}
