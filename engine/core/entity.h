// A scene object: name, tag, layer, active flag, a transform and its components.
// Entities are owned by a scene and created and destroyed through the Engine.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace engine {

class Scene;

class Entity : public Object {
public:
    explicit Entity(std::string n) : name(std::move(n)), transform_(this) {}
    ~Entity() override;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;  // 0..31

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void setActive(bool on);

    // Adds a component; it is awoken at once when the entity is active (else on activation).
    template <class T, class... Args>
    T* addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        attach(std::move(c), detail::hookMask<T>());
        return raw;
    }
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (!c->destroyPending_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    void getComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (!c->destroyPending_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    // This entity and every descendant, depth first.
    template <class T>
    void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = true) {
        if (!includeInactive && !activeInHierarchy()) return;
        getComponents(out);
        for (Transform* c : transform_.children()) c->entity().getComponentsInChildren(out, includeInactive);
    }
    template <class T>
    T* getComponentInChildren(bool includeInactive = true) {
        std::vector<T*> all;
        getComponentsInChildren(all, includeInactive);
        return all.empty() ? nullptr : all.front();
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    bool compareTag(std::string_view t) const { return tag == t; }
    // The slash path from its root, e.g. "gameplayUI/disp/time".
    std::string path() const;
    bool destroyPending() const { return destroyPending_; }
    bool persistent() const { return persistent_; }
    // False for what only shows a run and never takes part in it (a replay's controls): the state
    // hash leaves it out. Children take it from their parent when they are made.
    bool inSimulation = true;

private:
    friend class Transform;
    friend class Engine;
    friend class Component;
    void attach(std::unique_ptr<Component> c, uint32_t hooks);
    void onParentChanged();
    void syncEnabled(bool activeNow);
    void propagateActive(bool wasActive);

    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    bool active_ = true;
    bool destroyPending_ = false;
    bool persistent_ = false;
};

}  // namespace engine
