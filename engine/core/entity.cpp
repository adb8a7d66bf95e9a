/*
 * Keeps the enable and disable hooks of components in step with whether their entity and all its
 * ancestors are active. setActive records the flag and walks the subtree through propagateActive,
 * a change of parent goes through syncEnabled, and attach brings a new component up at once if its
 * entity is active. They share two flags on the component: awoken_ keeps awake from running twice,
 * and enabledCalled_ pairs each onEnable with one onDisable.
 */
#include "engine/core/entity.h"

#include "engine/core/engine.h"
#include "engine/core/trace.h"

namespace engine {

Entity::~Entity() {
    // Components go first, while the entity they point at still exists.
    components_.clear();
}

bool Entity::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent()) {
        if (!t->entity().active_) return false;
    }
    return true;
}

void Entity::setActive(bool on) {
    if (active_ == on) return;
    // Read before active_ changes, because propagateActive finds a change by comparing this with
    // the state afterwards. Under an inactive parent both are false and no hook runs.
    bool was = activeInHierarchy();
    active_ = on;
    if (trace::enabled()) trace::active(path(), on);
    propagateActive(was);
}

void Entity::onParentChanged() {
    // A new parent may change whether this subtree is active; the hooks follow.
    syncEnabled(activeInHierarchy());
}

void Entity::syncEnabled(bool now) {
    // The old state is not known without the old parent: bring each component in line with `now`.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->destroyPending_) continue;
        if (now && c->enabled_ && !c->enabledCalled_) {
            if (!c->awoken_) {
                // Set before the call, so a hook that leads back here does not run awake again.
                c->awoken_ = true;
                c->awake();
            }
            c->enabledCalled_ = true;
            c->onEnable();
        } else if (!now && c->enabledCalled_) {
            c->enabledCalled_ = false;
            c->onDisable();
        }
    }
    for (size_t i = 0; i < transform_.children().size(); ++i) {
        Entity& child = transform_.children()[i]->entity();
        child.syncEnabled(now && child.active_);
    }
}

void Entity::propagateActive(bool wasActive) {
    bool now = activeInHierarchy();
    if (now == wasActive) return;
    for (size_t i = 0; i < components_.size(); ++i) {
        // A hook may attach components and make the vector reallocate; the component itself stays
        // where it is, so the raw pointer holds.
        Component* c = components_[i].get();
        if (c->destroyPending_) continue;
        if (now) {
            if (!c->awoken_) {
                c->awoken_ = true;
                c->awake();
            }
            if (c->enabled_ && !c->enabledCalled_) {
                c->enabledCalled_ = true;
                c->onEnable();
            }
        } else if (c->enabledCalled_) {
            c->enabledCalled_ = false;
            c->onDisable();
        }
    }
    // By index: an enable or disable hook may add children.
    for (size_t i = 0; i < transform_.children_.size(); ++i) {
        Entity& ce = transform_.children_[i]->entity();
        // A child with its own flag off was inactive before and still is, so its subtree is
        // skipped. For the others, wasActive was their old state too.
        if (ce.active_) ce.propagateActive(wasActive);
    }
}

void Entity::attach(std::unique_ptr<Component> c, uint32_t hooks) {
    Component* raw = c.get();
    raw->entity_ = this;
    raw->hooks_ = hooks;
    components_.push_back(std::move(c));
    Engine::get().componentAttached(raw);
    if (activeInHierarchy()) {
        raw->awoken_ = true;
        raw->awake();
        // Tested after awake, so a change it makes to these flags counts.
        if (raw->enabled_ && !raw->destroyPending_ && !raw->enabledCalled_) {
            raw->enabledCalled_ = true;
            raw->onEnable();
        }
    }
}

std::string Entity::path() const {
    std::string p = name;
    // Ancestors are put in front one by one: "time", "disp/time", "gameplayUI/disp/time".
    for (const Transform* t = transform_.parent(); t; t = t->parent()) p = t->entity().name + "/" + p;
    return p;
}

}  // namespace engine
