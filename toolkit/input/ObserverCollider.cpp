/*
 * Keeps a touchable object's box in step with its transform and answers whether a point falls
 * inside it. Awake caches the renderer and transform, start registers an enabled collider with the
 * observer, and the rectangle test rebuilds the world box before comparing.
 */
#include "toolkit/input/ObserverCollider.h"

#include <algorithm>

#include "engine/core/entity.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "toolkit/input/DragObserver.h"
#include "toolkit/input/ObserverTouch.h"

using engine::Vec3;

void ObserverCollider::awake() {
    ren = entity().getComponent<engine::MeshRenderer>();
    trans = &transform();
}

void ObserverCollider::start() {
    if (!enabled()) return;
    if (DragObserver* o = DragObserver::Instance()) o->AddClient(this);
}

void ObserverCollider::OnFocusOn(ObserverTouch& t) {
    // Set before the event, so a handler that asks HasFocus() gets the new value.
    hasFocus = true;
    FocusOn(t);
}

void ObserverCollider::OnFocusOff(ObserverTouch& t) {
    hasFocus = false;
    FocusOff(t);
}

void ObserverCollider::UpdateInit() { trans = &transform(); }

void ObserverCollider::UpdateCollider() {
    if (!ren || !ren->mesh) return;
    Vec3 mn, mx;
    ren->mesh->bounds(mn, mx);
    const engine::Mat4 m = transform().localToWorldMatrix();
    Vec3 wmn{1e30f, 1e30f, 1e30f}, wmx{-1e30f, -1e30f, -1e30f};
    // Bits 0, 1 and 2 of i choose max or min on x, y and z: i = 5 gives (mx.x, mn.y, mx.z).
    // Rotation can make any corner the extreme one, so all eight are transformed.
    for (int i = 0; i < 8; ++i) {
        Vec3 c{(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z};
        Vec3 w = m.transformPoint(c);
        for (int k = 0; k < 3; ++k) {
            wmn[k] = std::min(wmn[k], w[k]);
            wmx[k] = std::max(wmx[k], w[k]);
        }
    }
    ColliderPos = transform().inverseTransformPoint((wmn + wmx) * 0.5f);
    ColliderSize = wmx - wmn;
}

void ObserverCollider::Reset() {
    ren = entity().getComponent<engine::MeshRenderer>();
    trans = &transform();
    if (animation2D) UpdateCollider();
}

ObserverCollider::Bounds ObserverCollider::RecalculateBounds() {
    const engine::Transform& t = trans ? *trans : transform();
    const Vec3 s = t.localScale();
    // On x, position 10, offset 1, size 4 and scale 2 give centre 12 and size 8, a box from 8 to
    // 16.
    bounds_.center = t.position() + engine::scale(ColliderPos, s);
    bounds_.size = engine::scale(ColliderSize, s);
    return bounds_;
}

bool ObserverCollider::HitTest(Vec3 q) {
    if (!isActiveAndEnabled()) return false;
    RecalculateBounds();
    const Vec3 mn = bounds_.min(), mx = bounds_.max();
    rcBounds = engine::Rect(mn.x, mn.y, mx.x - mn.x, mx.y - mn.y);
    // The upper edges are excluded, so a point on the border between two adjoining boxes hits just
    // one.
    return q.x >= mn.x && q.x < mx.x && q.y >= mn.y && q.y < mx.y;
}

bool ObserverCollider::HitTest(const engine::RaycastHit&) const { return isActiveAndEnabled(); }
