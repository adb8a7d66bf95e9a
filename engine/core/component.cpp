/*
 * Implements the parts of a component that react to change: switching it on and off, named
 * messages, delayed calls and routines. Handlers and routines are stored in the component itself,
 * while delayed calls are forwarded to the Engine together with this pointer. transform() and
 * name() need an attached entity; setEnabled and isActiveAndEnabled cope without one.
 */
#include "engine/core/component.h"

#include "engine/core/engine.h"
#include "engine/core/entity.h"

namespace engine {

Component::~Component() = default;

Transform& Component::transform() const { return entity_->transform(); }
const std::string& Component::name() const { return entity_->name; }

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // While the entity is missing, inactive or being destroyed, only the flag changes and no hook
    // runs.
    if (!entity_ || destroyPending_ || !entity_->activeInHierarchy()) return;
    if (on && !enabledCalled_) {
        // A component that was disabled from the beginning wakes on its first enable. awoken_ is
        // set before the call, so toggling enabled inside awake cannot run awake twice.
        if (!awoken_) {
            awoken_ = true;
            awake();
        }
        enabledCalled_ = true;
        onEnable();
    } else if (!on && enabledCalled_) {
        enabledCalled_ = false;
        onDisable();
    }
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyPending_ && entity_ && entity_->activeInHierarchy();
}

void Component::onMessage(std::string name, MessageHandler handler) {
    handlers_.emplace_back(std::move(name), std::move(handler));
}

bool Component::handlesMessage(std::string_view name) const {
    for (auto& h : handlers_)
        if (h.first == name) return true;
    return false;
}

int Component::receiveMessage(std::string_view name, const MessageArg& arg) {
    int n = 0;
    // By index: a handler may register further handlers.
    for (size_t i = 0; i < handlers_.size(); ++i) {
        if (handlers_[i].first != name) continue;
        MessageHandler h = handlers_[i].second;  // a copy survives the handler destroying us
        ++n;
        h(arg);
    }
    return n;
}

void Component::invoke(std::string_view method, float delay) { Engine::get().invoke(this, method, delay); }
void Component::invokeRepeating(std::string_view method, float first, float every) {
    Engine::get().invokeRepeating(this, method, first, every);
}
void Component::cancelInvoke() { Engine::get().cancelInvoke(this); }
void Component::cancelInvoke(std::string_view method) { Engine::get().cancelInvoke(this, method); }
bool Component::isInvoking(std::string_view method) const { return Engine::get().isInvoking(this, method); }

void Component::startRoutine(Routine r) {
    // A finished routine is neither stored nor reported to the engine, so routineCount() does not
    // rise.
    if (r.done()) return;
    routines_.push_back(std::move(r));
    Engine::get().routineStarted(this);
}

void Component::stopAllRoutines() {
    routines_.clear();
    ++routineStops_;
}

}  // namespace engine
