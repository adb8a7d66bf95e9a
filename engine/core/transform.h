// Position, rotation and scale of an entity, local to its parent, and the parent/child links.
// World values are derived on demand by walking up the parents; nothing is cached, so a
// write is always seen at once. Scenes here are shallow, so the walk is short.
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class Entity;

enum class Space { Self, World };

class Transform {
public:
    explicit Transform(Entity* owner) : entity_(owner) {}

    Entity& entity() const { return *entity_; }

    // Local values (relative to the parent).
    Vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vec3 p) { localPosition_ = p; }
    Quat localRotation() const { return localRotation_; }
    void setLocalRotation(Quat q) { localRotation_ = q; }
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s) { localScale_ = s; }
    Vec3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void setLocalEulerAngles(Vec3 e) { localRotation_ = Quat::euler(e); }

    // World values.
    Vec3 position() const;
    void setPosition(Vec3 p);
    Quat rotation() const;
    void setRotation(Quat q);
    Vec3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vec3 e) { setRotation(Quat::euler(e)); }
    Vec3 lossyScale() const;

    Vec3 forward() const { return rotation() * Vec3{0, 0, 1}; }
    Vec3 right() const { return rotation() * Vec3{1, 0, 0}; }
    Vec3 up() const { return rotation() * Vec3{0, 1, 0}; }

    // Move by v along the object's own axes (Self) or the world's.
    void translate(Vec3 v, Space space = Space::Self);
    // Rotate by Euler degrees (z, x, y) about the object's own axes (Self) or the world's.
    void rotate(Vec3 eulerDeg, Space space = Space::Self);
    void rotate(Vec3 axis, float degrees, Space space = Space::Self);
    void lookAt(Vec3 target, Vec3 worldUp = {0, 1, 0});

    Mat4 localToWorldMatrix() const;
    Mat4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
    Vec3 transformPoint(Vec3 p) const { return localToWorldMatrix().transformPoint(p); }
    Vec3 inverseTransformPoint(Vec3 p) const { return worldToLocalMatrix().transformPoint(p); }
    Vec3 transformDirection(Vec3 d) const { return rotation() * d; }

    // Hierarchy. With worldPositionStays the world position, rotation and scale are kept.
    Transform* parent() const { return parent_; }
    void setParent(Transform* parent, bool worldPositionStays = true);
    Transform* root();
    size_t childCount() const { return children_.size(); }
    Transform* child(size_t i) const { return children_[i]; }
    const std::vector<Transform*>& children() const { return children_; }
    // Direct child by name, or a slash path below this one ("disp/time").
    Transform* find(std::string_view path) const;
    bool isChildOf(const Transform* other) const;

private:
    friend class Entity;
    friend class Engine;
    Entity* entity_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};
};

}  // namespace engine
