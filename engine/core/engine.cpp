/*
 * Owns the entities and drives the frame that everything else hangs from. Code that runs during a
 * frame mostly records intent: destroys, delayed calls and scene loads go into queues, which
 * processDestroys, runScheduler and performPendingLoad work off at fixed points of frame().
 * Components enter through pendingStart_, and runStarts moves them into the lists for the hooks
 * they have. Those lists hold raw pointers, so unregister has to blank a component's slots before
 * it is freed, while queues that outlive a handler hold a Ref and test it. Loops go by index
 * because handlers may append to the vector being walked.
 */
#include "engine/core/engine.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/present_rate.h"
#include "engine/core/random.h"
#include "engine/core/resets.h"
#include "engine/core/routine.h"
#include "engine/core/screen.h"
#include "engine/core/trace.h"

namespace engine {

namespace detail {
// The same clock and frame number that runRoutines compares wakeAt and wakeFrame with.
double routineNow() { return Time::time; }
long routineFrame() { return Time::frameCount; }
}  // namespace detail

namespace {
Engine* gEngine = nullptr;
}

Engine& Engine::get() {
    if (!gEngine) gEngine = new Engine();
    return *gEngine;
}

void Engine::reset() {
    if (gEngine) {
        // gEngine still points here while the handlers run, so a handler that calls Engine::get()
        // reaches this instance and doesn't create a second one.
        gEngine->clearAll();
        delete gEngine;
        gEngine = nullptr;
    }
    // The clocks are static and outlive the instance, so deleting it doesn't rewind them.
    Time::reset();
    Screen::reset();
}

void Engine::clearAll() {
    for (System* s : systems_) s->sceneUnloading();
    // Tear down without hooks firing into half-destroyed state: onDestroy still runs.
    // By index, up to what exists now: an onDestroy handler may create entities or components.
    for (size_t i = 0, n = entities_.size(); i < n; ++i) {
        Entity* e = entities_[i].get();
        // The size is read again on each pass, so a component that a handler adds to this same
        // entity gets its onDestroy too.
        for (size_t k = 0; k < e->components_.size(); ++k) {
            Component* c = e->components_[k].get();
            if (!c->destroyPending_) {
                // Set before the call, so that destroy(c) from inside the handler does nothing.
                c->destroyPending_ = true;
                c->onDestroy();
            }
        }
    }
    // These lists point at components without owning them, so they are emptied before the
    // components are freed below.
    pendingStart_.clear();
    updateList_.clear();
    fixedList_.clear();
    lateList_.clear();
    guiList_.clear();
    scheduled_.clear();
    routineOwners_.clear();
    // Children first is not needed: transforms are unlinked as a whole.
    for (auto& e : entities_) {
        e->components_.clear();
    }
    entities_.clear();
    systems_.clear();
}

// ---------------------------------------------------------------- entities

Entity* Engine::create(std::string name, Entity* parent) {
    auto e = std::make_unique<Entity>(std::move(name));
    Entity* raw = e.get();
    entities_.push_back(std::move(e));
    if (parent) {
        raw->transform_.setParent(&parent->transform_, false);
        // Matters once the child is detached: performPendingLoad tests the flag on roots only.
        raw->persistent_ = parent->persistent_;
        raw->inSimulation = parent->inSimulation;
    }
    return raw;
}

Entity* Engine::instantiate(std::string_view path, Vec3 position, Quat rotation) {
    return instantiate(path, position, rotation, nullptr);
}

Entity* Engine::instantiate(std::string_view path, Vec3 position, Quat rotation, Entity* parent) {
    auto it = prefabs_.find(path);
    if (it == prefabs_.end()) {
        log::error("no prefab at resource path '" + std::string(path) + "'");
        return nullptr;
    }
    Entity* e = it->second();
    if (!e) return nullptr;
    // The parent comes before the pose, so the position and rotation set next are the ones the
    // entity ends up with under that parent.
    if (parent) e->transform().setParent(&parent->transform(), false);
    e->transform().setPosition(position);
    e->transform().setRotation(rotation);
    return e;
}

// Only queues: the entity stays whole until processDestroys at the end of the frame. Queuing it
// twice is harmless, as destroyNow returns at once for an entity already marked.
void Engine::destroy(Entity* e) {
    if (!e || e->destroyPending_) return;
    destroyQueue_.push_back(e);
}

void Engine::destroy(Entity* e, float delay) {
    if (!e) return;
    if (delay <= 0) return destroy(e);
    // The deadline is in Time::time and is checked once a frame: a delay of 0.5 asked for at 2.0
    // is met by the first frame that ends at 2.5 or later.
    timedDestroys_.push_back({e, Time::time + delay});
}

void Engine::destroy(Component* c) {
    if (!c || c->destroyPending_) return;
    componentDestroyQueue_.push_back(c);
}

void Engine::dontDestroyOnLoad(Entity* e) {
    if (!e) return;
    // Starts from the root, whichever entity was passed, because a load destroys whole trees from
    // their roots.
    Entity* root = &e->transform().root()->entity();
    std::vector<Entity*> stack{root};
    while (!stack.empty()) {
        Entity* x = stack.back();
        stack.pop_back();
        x->persistent_ = true;
        for (Transform* c : x->transform().children()) stack.push_back(&c->entity());
    }
}

Entity* Engine::find(std::string_view nameOrPath) const {
    size_t slash = nameOrPath.find('/');
    // A plain name matches at any depth. With a slash, as in "A/B/C", the search takes a root
    // named A and looks for "B/C" below it; if that root has no such child, the next root named A
    // is tried.
    if (slash == std::string_view::npos) {
        for (auto& e : entities_)
            if (!e->destroyPending_ && e->name == nameOrPath) return e.get();
        return nullptr;
    }
    std::string_view rootName = nameOrPath.substr(0, slash);
    std::string_view rest = nameOrPath.substr(slash + 1);
    for (auto& e : entities_) {
        if (e->destroyPending_ || e->transform().parent() || e->name != rootName) continue;
        if (Transform* t = e->transform().find(rest)) return &t->entity();
    }
    return nullptr;
}

Entity* Engine::findWithTag(std::string_view tag) const {
    for (auto& e : entities_)
        if (!e->destroyPending_ && e->activeInHierarchy() && e->tag == tag) return e.get();
    return nullptr;
}

// ---------------------------------------------------------------- messages

int Engine::sendMessage(Entity& target, std::string_view name, const MessageArg& arg) {
    // A handler may cause the target to be freed; the Ref turns null then, and both the loop and
    // the warning test it before touching target.
    Ref<Entity> keep(&target);
    int n = 0;
    for (size_t i = 0; keep && i < target.components_.size(); ++i) {
        Component* c = target.components_[i].get();
        if (c->destroyPending_) continue;
        n += c->receiveMessage(name, arg);
    }
    if (n == 0)
        log::warning("message '" + std::string(name) + "' has no handler on '" +
                     (keep ? target.path() : std::string("(destroyed)")) + "'");
    return n;
}

int Engine::sendMessage(Component& target, std::string_view name, const MessageArg& arg) {
    int n = target.receiveMessage(name, arg);
    if (n == 0)
        log::warning("message '" + std::string(name) + "' has no handler on '" + target.entity().path() + "'");
    return n;
}

// ---------------------------------------------------------------- scheduler

void Engine::invoke(Component* c, std::string_view method, float delay) {
    // A negative delay counts as zero, and the 0 for `every` makes the entry fire once.
    scheduled_.push_back({c, std::string(method), Time::time + std::max(0.0f, delay), 0.0f});
}

void Engine::invokeRepeating(Component* c, std::string_view method, float first, float every) {
    scheduled_.push_back({c, std::string(method), Time::time + std::max(0.0f, first), every});
}

void Engine::cancelInvoke(Component* c) {
    // Entries are marked and not erased, since the caller may be a handler that runScheduler is
    // firing, and erasing would shift the indices it holds. runScheduler drops them after its
    // loop.
    for (auto& s : scheduled_)
        if (s.target == c) s.cancelled = true;
}

void Engine::cancelInvoke(Component* c, std::string_view method) {
    for (auto& s : scheduled_)
        if (s.target == c && s.method == method) s.cancelled = true;
}

bool Engine::isInvoking(const Component* c, std::string_view method) const {
    for (auto& s : scheduled_)
        if (!s.cancelled && s.target.get() == c && s.method == method) return true;
    return false;
}

void Engine::runScheduler() {
    // Entries added while firing wait for the next frame, so a zero delay never loops.
    size_t n = scheduled_.size();
    for (size_t i = 0; i < n; ++i) {
        // Index access throughout: a call may append to the vector.
        while (!scheduled_[i].cancelled && scheduled_[i].due <= Time::time + 1e-5) {
            Component* c = scheduled_[i].target.get();
            if (!c || c->destroyPending_) {
                scheduled_[i].cancelled = true;
                break;
            }
            // Settled before the call, so a cancel from the handler sticks and a one-shot may
            // schedule itself again. The next time counts from the old due time, not from now, so
            // repeats don't drift: due 1.0, every 0.25, at time 1.6 fires three times and leaves
            // 1.75.
            if (scheduled_[i].every > 0)
                scheduled_[i].due += scheduled_[i].every;
            else
                scheduled_[i].cancelled = true;
            // A copy, because the handler may append to scheduled_ and move the string that a view
            // would point into.
            std::string method = scheduled_[i].method;
            sendMessage(*c, method);
        }
    }
    std::erase_if(scheduled_, [](const Scheduled& s) { return s.cancelled; });
}

// ---------------------------------------------------------------- routines

void Engine::routineStarted(Component* c) {
    // An owner is listed once however many routines it runs; twice would step them twice in a
    // frame.
    for (auto& r : routineOwners_)
        if (r == c) return;
    routineOwners_.push_back(c);
}

void Engine::runRoutines() {
    size_t n = routineOwners_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = routineOwners_[i].get();
        // Routines of an inactive entity are held, not dropped. Their wake time stays put, so an
        // overdue one resumes in the first pass after the entity is active again.
        if (!c || c->destroyPending_ || !c->entity().activeInHierarchy()) continue;
        for (size_t k = 0; k < c->routines_.size(); ++k) {
            auto h = c->routines_[k].handle();
            if (!h || h.done()) continue;
            auto& p = h.promise();
            // Both the frame and the time must have been reached; the small tolerance keeps
            // rounding in the summed clock from costing a frame.
            if (Time::frameCount < p.wakeFrame || Time::time + 1e-5 < p.wakeAt) continue;
            // Held here while it runs: it may stop its owner's routines, which must not free
            // the frame that is executing. A stopped routine is freed once it has suspended.
            Routine running = std::move(c->routines_[k]);
            const uint32_t stops = c->routineStops_;
            h.resume();
            // c may dangle from here on, so the Ref is asked first, through the index because
            // routineOwners_ may have grown.
            if (!routineOwners_[i]) break;  // the routine destroyed its owner
            // An unchanged count means that nobody stopped the routines, so slot k is still this
            // one's place. Otherwise `running` is freed as this pass of the loop ends.
            if (c->routineStops_ == stops) c->routines_[k] = std::move(running);
        }
        if (routineOwners_[i]) std::erase_if(c->routines_, [](const Routine& r) { return r.done(); });
    }
    std::erase_if(routineOwners_, [](const Ref<Component>& r) { return !r || r->routines_.empty(); });
}

// ---------------------------------------------------------------- scenes

void Engine::registerScene(std::string name, SceneBuilder builder) { scenes_[std::move(name)] = std::move(builder); }

bool Engine::hasScene(std::string_view name) const { return scenes_.find(name) != scenes_.end(); }

void Engine::loadScene(std::string_view name) {
    if (!hasScene(name)) {
        log::error("cannot load scene '" + std::string(name) + "': no such scene");
        return;
    }
    // One slot: a second request before the load replaces the first, while an unknown name above
    // leaves an earlier request standing.
    pendingScene_ = std::string(name);
}

void Engine::performPendingLoad() {
    // Inside a frame the lists are being walked: the load waits for the start of the next one.
    if (pendingScene_.empty() || inFrame_) return;
    // Taken out and cleared before any handler or builder runs, so a load that one of them
    // requests stays pending and isn't wiped.
    std::string name = std::move(pendingScene_);
    pendingScene_.clear();
    for (System* s : systems_) s->sceneUnloading();
    // By index, over the entities of the old scene: an onDestroy handler may create more.
    for (size_t i = 0, n = entities_.size(); i < n; ++i) {
        Entity* e = entities_[i].get();
        // Roots only, as destroyNow takes the children along. Whole trees go, so no surviving
        // parent needs unlinking as in processDestroys.
        if (!e->persistent_ && !e->transform().parent()) destroyNow(e);
    }
    std::erase_if(entities_, [](const std::unique_ptr<Entity>& e) { return e->destroyPending_; });
    compactLists();
    sceneName_ = name;
    Time::sceneTime = 0;
    for (System* sys : systems_) sys->sceneLoading(name);
    // The lookup can't miss: loadScene checked the name, and scenes_ never loses an entry short of
    // a reset.
    scenes_.find(name)->second();
    trace::scene(name);
    log::info("scene '" + name + "' loaded");
}

// ---------------------------------------------------------------- resources and systems

void Engine::registerPrefab(std::string path, PrefabFactory factory) { prefabs_[std::move(path)] = std::move(factory); }
bool Engine::hasPrefab(std::string_view path) const { return prefabs_.find(path) != prefabs_.end(); }

void Engine::addSystem(System* s) {
    // Adding a system again is ignored, so its hooks don't run twice. The order of adding is the
    // order in which hooks are called.
    if (std::find(systems_.begin(), systems_.end(), s) == systems_.end()) systems_.push_back(s);
}
void Engine::removeSystem(System* s) { std::erase(systems_, s); }

// ---------------------------------------------------------------- lifecycle plumbing

void Engine::componentAttached(Component* c) { pendingStart_.push_back(c); }

void Engine::runStarts() {
    // Index loop: start() may add components, which wait for the next frame.
    size_t n = pendingStart_.size();
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        Component* c = pendingStart_[i];
        // A component that isn't active yet keeps its place and is tried again each frame, so
        // start() comes in the first frame that finds it active. Null slots were left by
        // unregister.
        if (!c || c->destroyPending_ || !c->isActiveAndEnabled()) continue;
        pendingStart_[i] = nullptr;
        any = true;
        c->started_ = true;
        c->start();
        // Its slots have already been blanked by then, so listing it now would leave a pointer
        // that nothing removes before it is freed.
        if (c->destroyPending_) continue;
        uint32_t h = c->hooks_;
        if (h & kHookUpdate) updateList_.push_back(c);
        if (h & kHookFixedUpdate) fixedList_.push_back(c);
        if (h & kHookLateUpdate) lateList_.push_back(c);
        if (h & kHookOnGUI) guiList_.push_back(c);
    }
    if (any) std::erase(pendingStart_, nullptr);
}

void Engine::runList(std::vector<Component*>& list, void (Component::*hook)()) {
    size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        // Tested right before each call, so a component that an earlier one in this pass disabled
        // or deactivated is skipped.
        if (c && c->enabled_ && !c->destroyPending_ && c->entity_->activeInHierarchy()) (c->*hook)();
    }
}

void Engine::unregister(Component* c) {
    // Slots are blanked and not erased, because runList may be walking the same vector.
    // compactLists closes the gaps when no list is being walked.
    auto drop = [&](std::vector<Component*>& v) {
        for (auto& p : v)
            if (p == c) {
                p = nullptr;
                listsDirty_ = true;
            }
    };
    drop(updateList_);
    drop(fixedList_);
    drop(lateList_);
    drop(guiList_);
    drop(pendingStart_);
}

void Engine::compactLists() {
    if (!listsDirty_) return;
    std::erase(updateList_, nullptr);
    std::erase(fixedList_, nullptr);
    std::erase(lateList_, nullptr);
    std::erase(guiList_, nullptr);
    std::erase(pendingStart_, nullptr);
    listsDirty_ = false;
}

void Engine::retire(Component* c) {
    if (c->destroyPending_) return;
    c->destroyPending_ = true;
    // onDisable pairs with an earlier enable call, so a component that was never enabled goes
    // straight to onDestroy.
    if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->onDisable();
    }
    c->onDestroy();
    // After onDestroy, so that routines the handler starts are stopped as well.
    c->stopAllRoutines();
    unregister(c);
}

void Engine::destroyNow(Entity* e) {
    if (e->destroyPending_) return;
    // Children go with their parent, deepest last so handlers can still see their parents.
    e->destroyPending_ = true;
    // By index: an onDestroy handler may add components.
    for (size_t i = 0; i < e->components_.size(); ++i) retire(e->components_[i].get());
    // A copy, since handlers further down may change the parent's list of children. Nothing is
    // freed here: the callers erase marked entities once the whole tree has been told.
    std::vector<Transform*> kids = e->transform().children();
    for (Transform* k : kids) destroyNow(&k->entity());
}

void Engine::processDestroys() {
    for (size_t i = 0; i < timedDestroys_.size(); ++i)
        if (timedDestroys_[i].due <= Time::time + 1e-5) {
            // Goes through the normal queue, which is emptied below in this same call. Clearing
            // the target then marks the entry for removal, along with those whose entity is
            // already gone.
            if (Entity* e = timedDestroys_[i].target.get()) destroy(e);
            timedDestroys_[i].target.reset();
        }
    std::erase_if(timedDestroys_, [](const TimedDestroy& t) { return !t.target; });

    if (destroyQueue_.empty() && componentDestroyQueue_.empty()) return;
    // onDestroy handlers may queue more; keep going until nothing is left.
    while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
        // The batch is moved out, so whatever the handlers queue lands in the emptied member and
        // is taken in the next round, not in the vector being walked.
        auto comps = std::move(componentDestroyQueue_);
        componentDestroyQueue_.clear();
        for (auto& r : comps) {
            Component* c = r.get();
            if (!c || c->destroyPending_) continue;
            retire(c);
            auto& v = c->entity_->components_;
            // A lone component is freed at once, whereas entities are only marked and are freed
            // together after the loop, so handlers can still follow links between parent and
            // child.
            std::erase_if(v, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
        }
        auto ents = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& r : ents)
            if (Entity* e = r.get()) destroyNow(e);
    }
    // Unlink destroyed subtrees from surviving parents, then free them.
    for (auto& e : entities_) {
        if (!e->destroyPending_) continue;
        Transform* p = e->transform().parent();
        // Only the top of a destroyed subtree is unlinked: if B under A is destroyed with its
        // child C, B leaves A's list, and C needs nothing because B goes too.
        if (p && !p->entity().destroyPending_) std::erase(p->children_, &e->transform());
    }
    std::erase_if(entities_, [](const std::unique_ptr<Entity>& e) { return e->destroyPending_; });
    compactLists();
}

// ---------------------------------------------------------------- the frame

double Engine::frameStep(double dt) {
    // A long stall is clamped, so nothing jumps through a trigger.
    if (dt > 1.0 / 3.0) return 1.0 / 3.0;
    // Time never runs backwards: a negative dt becomes 0.
    return dt < 0 ? 0 : dt;
}

void Engine::restartClocks() {
    const double t = Time::time;
    const long f = Time::frameCount;
    // Deadlines move back with the clock: at time 12, an entry due at 12.5 becomes due at 0.5 and
    // still fires half a second from now.
    for (auto& s : scheduled_) s.due -= t;
    for (auto& d : timedDestroys_) d.due -= t;
    for (auto& owner : routineOwners_)
        if (Component* c = owner.get())
            for (auto& r : c->routines_)
                if (auto h = r.handle(); h && !h.done()) {
                    h.promise().wakeAt -= t;
                    h.promise().wakeFrame -= f;
                }
    // The bases take over what the clocks lose, so runTime() and runFrames() read the same before
    // and after.
    clockBase_ += t;
    frameBase_ += f;
    Time::time = Time::sceneTime = 0;
    Time::frameCount = 0;
    fixedAccumulator_ = 0;
}

void Engine::frame(double dt, bool draw) {
    drawing_ = draw;
    // Everything this frame raises, from the load and the starts through the physics steps,
    // carries the time the frame ends at and its number, as the state record after it does.
    trace::setClock(runTime() + frameStep(dt), runFrames());
    performPendingLoad();
    // dt is passed by reference, and a system may replace it. That is why it is clamped only
    // afterwards and the trace clock is set a second time.
    for (System* s : systems_) s->frameStarting(dt);
    dt = frameStep(dt);
    trace::setClock(runTime() + dt, runFrames());
    // From here until the end of the frame performPendingLoad returns without loading, which keeps
    // the entities and lists in place under the loops.
    inFrame_ = true;
    runStarts();

    Time::unscaledDeltaTime = static_cast<float>(dt);
    fixedAccumulator_ += dt;
    int steps = 0;
    Time::inFixedStep = true;
    // Code in fixedUpdate that reads deltaTime gets the step's length, not the frame's; the
    // frame's value is put back after the steps.
    Time::deltaTime = Time::fixedDeltaTime;
    const double fixedDt = Time::fixedDeltaTime;
    // Runs as many whole steps as have built up and carries the rest over: with a step of 0.02, a
    // first frame of 0.05 runs two and keeps 0.01. The 1e-9 lets a step that falls short by
    // rounding run now.
    while (fixedAccumulator_ + 1e-9 >= fixedDt && steps < maxFixedStepsPerFrame) {
        fixedAccumulator_ -= fixedDt;
        ++steps;
        runList(fixedList_, &Component::fixedUpdate);
        for (System* s : systems_) s->afterFixedStep();
    }
    // At the cap the backlog is dropped, or slow frames would pile up ever more steps. With a step
    // of 0.02 and a cap of 8, a frame of 1/3 second runs 0.16 and discards the rest.
    if (steps == maxFixedStepsPerFrame && fixedAccumulator_ >= fixedDt) fixedAccumulator_ = 0;
    Time::inFixedStep = false;

    Time::deltaTime = static_cast<float>(dt);
    // Advanced after the physics steps, so fixedUpdate still sees the time at which the frame
    // began.
    Time::time += dt;
    Time::sceneTime += dt;

    for (System* s : systems_) s->beforeUpdate();
    runList(updateList_, &Component::update);
    runScheduler();
    runRoutines();
    for (System* s : systems_) s->afterUpdate();
    runList(lateList_, &Component::lateUpdate);
    if (draw)
        for (System* s : systems_) s->render();
    for (System* s : systems_) s->beforeGUI();
    runList(guiList_, &Component::onGUI);
    for (System* s : systems_) s->afterGUI();
    // After the last hook list, so an entity destroyed during update still gets its lateUpdate and
    // onGUI in this frame.
    processDestroys();
    PresentRate::presenting();  // the rate this frame is shown at, traced in it when it changes
    for (System* s : systems_) s->endFrame();
    // Counted after endFrame, so every hook of the frame sees the same number.
    ++Time::frameCount;
    inFrame_ = false;
    drawing_ = true;
}

}  // namespace engine

namespace {
// A file-scope object, so the reset is registered during static initialisation, with no call
// needed from elsewhere.
const engine::resets::Registration registered{engine::resets::Stage::Scene, [] { engine::Engine::reset(); }};
}
