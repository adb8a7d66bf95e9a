/*
 * Combines local values up the parent chain to get world values, and writes world values by
 * undoing the parent's part before storing them. Only local values are stored, so moving a parent
 * moves everything below it without touching the children. setParent() keeps both sides of the
 * link in step: the child's parent pointer and the parent's child list.
 */
#include "engine/core/transform.h"

#include <algorithm>
#include <cmath>

#include "engine/core/entity.h"

namespace engine {

Vec3 Transform::position() const {
    return parent_ ? parent_->localToWorldMatrix().transformPoint(localPosition_) : localPosition_;
}

void Transform::setPosition(Vec3 p) {
    localPosition_ = parent_ ? parent_->worldToLocalMatrix().transformPoint(p) : p;
}

Quat Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::setRotation(Quat q) {
    // Solves parent * local = q for local, which is why the inverse stands on the left.
    localRotation_ = parent_ ? (parent_->rotation().inverse() * q).normalized() : q.normalized();
}

Vec3 Transform::lossyScale() const {
    return parent_ ? scale(parent_->lossyScale(), localScale_) : localScale_;
}

void Transform::translate(Vec3 v, Space space) {
    // Only rotation is applied, not scale, so v keeps its length in world units under a scaled
    // parent.
    Vec3 worldDelta = space == Space::Self ? rotation() * v : v;
    setPosition(position() + worldDelta);
}

void Transform::rotate(Vec3 eulerDeg, Space space) {
    Quat q = Quat::euler(eulerDeg);
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    if (space == Space::Self)
        localRotation_ = (localRotation_ * q).normalized();
    else
        setRotation(q * rotation());
}

void Transform::rotate(Vec3 axis, float degrees, Space space) {
    Quat q = Quat::angleAxis(degrees, axis);
    if (space == Space::Self)
        localRotation_ = (localRotation_ * q).normalized();
    else
        setRotation(q * rotation());
}

void Transform::lookAt(Vec3 target, Vec3 worldUp) {
    Vec3 f = (target - position()).normalized();
    if (f.sqrMagnitude() < 1e-12f) return;
    Vec3 r = cross(worldUp, f).normalized();
    // Looking along worldUp leaves no sideways direction, so the x axis stands in. Straight up
    // with the default worldUp gives r = (1, 0, 0) and u = (0, 0, -1).
    if (r.sqrMagnitude() < 1e-12f) r = {1, 0, 0};
    Vec3 u = cross(f, r);
    // Quaternion from the orthonormal basis (r, u, f) as columns.
    float m00 = r.x, m01 = u.x, m02 = f.x, m10 = r.y, m11 = u.y, m12 = f.y, m20 = r.z, m21 = u.z, m22 = f.z;
    Quat q;
    // Each branch divides by s, four times the component it takes from the diagonal, so the case
    // is chosen to keep s well above zero. A half turn about y has the diagonal -1, 1, -1 and
    // trace -1: the m11 branch gets s = 4 and y = 1.
    float tr = m00 + m11 + m22;
    if (tr > 0) {
        float s = std::sqrt(tr + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    setRotation(q.normalized());
}

Mat4 Transform::localToWorldMatrix() const {
    Mat4 local = Mat4::trs(localPosition_, localRotation_, localScale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_ || parent == this) return;
    if (parent && parent->isChildOf(this)) return;  // would make a cycle
    // Read before relinking, because these walk the old parent chain.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        setPosition(wp);
        setRotation(wr);
        Vec3 ps = parent_ ? parent_->lossyScale() : Vec3{1, 1, 1};
        // An old world scale of 3 under a parent scale of 2 becomes 1.5 locally; a parent scale
        // near zero leaves the value undivided.
        auto div = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : a; };
        localScale_ = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
    }
    entity_->onParentChanged();
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

// Takes one name per pass: "disp/time" looks for "disp" here, then "time" below it. The first
// child of that name wins, and an empty path returns this transform.
Transform* Transform::find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->entity_->name == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

bool Transform::isChildOf(const Transform* other) const {
    // Starts at this transform, so it counts as a child of itself.
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

}  // namespace engine
