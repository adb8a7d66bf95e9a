// Behaviour attached to an entity, with the lifecycle hooks the engine calls.
// Which hooks a component overrides is found at compile time when it is added, so the frame
// only visits components that do something in that phase.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/message.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

class Entity;
class Transform;
class Collider;

enum Hook : uint32_t {
    kHookUpdate = 1u << 0,
    kHookFixedUpdate = 1u << 1,
    kHookLateUpdate = 1u << 2,
    kHookOnGUI = 1u << 3,
    kHookTrigger = 1u << 4,
};

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    Entity& entity() const { return *entity_; }
    Transform& transform() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;

    // Lifecycle hooks; override what the component needs.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void lateUpdate() {}
    virtual void onGUI() {}
    virtual void onTriggerEnter(Collider& /*other*/) {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    // Messages by name, the way delayed calls and tween completions reach a component.
    void onMessage(std::string name, MessageHandler handler);
    bool handlesMessage(std::string_view name) const;
    // Calls every handler of that name on this component; returns how many ran.
    int receiveMessage(std::string_view name, const MessageArg& arg);

    // Scheduler shorthands on scene time.
    void invoke(std::string_view method, float delay);
    void invokeRepeating(std::string_view method, float first, float every);
    void cancelInvoke();
    void cancelInvoke(std::string_view method);
    bool isInvoking(std::string_view method) const;

    // Starts a routine; it runs at once up to its first wait and belongs to this component.
    void startRoutine(Routine r);
    void stopAllRoutines();
    size_t routineCount() const { return routines_.size(); }

    uint32_t hooks() const { return hooks_; }
    bool started() const { return started_; }

private:
    friend class Entity;
    friend class Engine;
    Entity* entity_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // onEnable has run and onDisable has not since
    bool destroyPending_ = false;
    uint32_t hooks_ = 0;
    std::vector<std::pair<std::string, MessageHandler>> handlers_;
    std::vector<Routine> routines_;
    uint32_t routineStops_ = 0;  // counts stopAllRoutines, so a running routine sees it was stopped
};

namespace detail {
template <class T>
constexpr uint32_t hookMask() {
    uint32_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::update), void (Component::*)()>) m |= kHookUpdate;
    if constexpr (!std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>) m |= kHookFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>) m |= kHookLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::onGUI), void (Component::*)()>) m |= kHookOnGUI;
    if constexpr (!std::is_same_v<decltype(&T::onTriggerEnter), void (Component::*)(Collider&)>) m |= kHookTrigger;
    return m;
}
}  // namespace detail

}  // namespace engine
