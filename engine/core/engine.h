// The engine's world: the current scene, the entities that survive loads, resources, the
// scheduler, routines and the frame. One process-wide instance, reset between tests.
// It knows nothing of rendering, physics or sound; those plug in as Systems with frame hooks.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/core/entity.h"
#include "engine/core/math.h"
#include "engine/core/message.h"
#include "engine/core/time.h"

namespace engine {

// A subsystem with hooks at fixed points of the frame (physics, tweens, audio, rendering).
class System {
public:
    virtual ~System() = default;
    virtual void afterFixedStep() {}   // after every fixedUpdate pass
    virtual void beforeUpdate() {}     // after the physics steps, just before update
    virtual void afterUpdate() {}      // after update, the scheduler and routines
    virtual void render() {}           // after lateUpdate, before the GUI pass
    virtual void beforeGUI() {}
    virtual void afterGUI() {}
    virtual void endFrame() {}         // after deferred destroys
    virtual void sceneUnloading() {}   // just before the entities of a scene are destroyed
    virtual void sceneLoading(std::string_view /*name*/) {}  // the old scene is gone, the new one not yet built
    // At the top of a frame, after any pending load and before anything runs: a system may
    // set the frame's time (a replay plays each frame at the time it was recorded with).
    virtual void frameStarting(double& /*dt*/) {}
};

using SceneBuilder = std::function<void()>;
using PrefabFactory = std::function<Entity*()>;

class Engine {
public:
    static Engine& get();
    // Destroys everything and clears every registry: each test starts from here.
    static void reset();

    // ---- entities ----
    Entity* create(std::string name, Entity* parent = nullptr);
    // Creates a prefab by resource path at a world position and rotation; null if unknown (logged).
    Entity* instantiate(std::string_view path, Vec3 position = {}, Quat rotation = {});
    Entity* instantiate(std::string_view path, Vec3 position, Quat rotation, Entity* parent);
    void destroy(Entity* e);
    void destroy(Entity* e, float delay);
    void destroy(Component* c);
    void dontDestroyOnLoad(Entity* e);

    // By name (first in creation order, active or not), or by slash path from a root.
    Entity* find(std::string_view nameOrPath) const;
    Entity* findWithTag(std::string_view tag) const;
    template <class T>
    T* findObjectOfType(bool includeInactive = false) const {
        for (auto& e : entities_)
            if (!e->destroyPending() && (includeInactive || e->activeInHierarchy()))
                if (T* c = e->getComponent<T>()) return c;
        return nullptr;
    }
    template <class T>
    void findObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const {
        for (auto& e : entities_)
            if (!e->destroyPending() && (includeInactive || e->activeInHierarchy())) e->getComponents(out);
    }
    const std::vector<std::unique_ptr<Entity>>& entities() const { return entities_; }

    // ---- messages ----
    // Calls every handler of `name` on the entity's components; warns when none handles it.
    int sendMessage(Entity& target, std::string_view name, const MessageArg& arg = {});
    int sendMessage(Component& target, std::string_view name, const MessageArg& arg = {});

    // ---- scheduler (scene time) ----
    void invoke(Component* c, std::string_view method, float delay);
    void invokeRepeating(Component* c, std::string_view method, float first, float every);
    void cancelInvoke(Component* c);
    void cancelInvoke(Component* c, std::string_view method);
    bool isInvoking(const Component* c, std::string_view method) const;

    // ---- scenes ----
    void registerScene(std::string name, SceneBuilder builder);
    bool hasScene(std::string_view name) const;
    // Requests a load; it happens at the start of the next frame. Unknown names are logged.
    void loadScene(std::string_view name);
    const std::string& sceneName() const { return sceneName_; }
    bool loadPending() const { return !pendingScene_.empty(); }
    // Performs a pending load now (the frame does this itself); inside a frame it waits for the next.
    void performPendingLoad();

    // ---- resources ----
    void registerPrefab(std::string path, PrefabFactory factory);
    bool hasPrefab(std::string_view path) const;
    template <class T>
    void addResource(const std::string& path, std::shared_ptr<T> r) {
        resources_[{std::type_index(typeid(T)), path}] = std::move(r);
    }
    template <class T>
    std::shared_ptr<T> resource(const std::string& path) const {
        auto it = resources_.find({std::type_index(typeid(T)), path});
        return it == resources_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

    // ---- systems and the frame ----
    void addSystem(System* s);
    void removeSystem(System* s);
    // One frame of `dt` seconds in the documented order. A display frame runs one such frame per
    // simulation step (StepClock) and draws only the last: `draw` false skips the renderers'
    // work, while everything the game does in it, its GUI pass included, still runs.
    void frame(double dt, bool draw = true);
    // Whether the frame running now is shown; renderers do nothing in one that is not.
    bool drawing() const { return drawing_; }
    // The time a frame of `dt` actually advances: a long stall is clamped.
    static double frameStep(double dt);
    int maxFixedStepsPerFrame = 8;
    double fixedAccumulator() const { return fixedAccumulator_; }
    // A level run starts its clocks from zero (time, scene time, frame count, the physics
    // step's remainder), so a recorded run replays from the same clocks wherever it began.
    // What is already scheduled keeps its distance in time; the run clock below goes on.
    void restartClocks();
    // Time and frames since start-up, never restarted: what the runner and the trace count in.
    double runTime() const { return clockBase_ + Time::time; }
    long runFrames() const { return frameBase_ + Time::frameCount; }

    // Internal, for Entity and Component.
    void componentAttached(Component* c);
    void routineStarted(Component* c);

private:
    Engine() = default;
    void runStarts();
    void runList(std::vector<Component*>& list, void (Component::*hook)());
    void runScheduler();
    void runRoutines();
    void processDestroys();
    void destroyNow(Entity* e);
    void retire(Component* c);  // onDisable, onDestroy, out of every list
    void unregister(Component* c);
    void compactLists();
    void clearAll();

    struct Scheduled {
        Ref<Component> target;
        std::string method;
        double due;
        float every;  // <= 0: once
        bool cancelled = false;
    };
    struct TimedDestroy {
        Ref<Entity> target;
        double due;
    };

    std::vector<std::unique_ptr<Entity>> entities_;
    std::vector<Component*> pendingStart_;
    std::vector<Component*> updateList_, fixedList_, lateList_, guiList_;
    bool listsDirty_ = false;
    std::vector<Ref<Entity>> destroyQueue_;
    std::vector<Ref<Component>> componentDestroyQueue_;
    std::vector<TimedDestroy> timedDestroys_;
    std::vector<Scheduled> scheduled_;
    std::vector<Ref<Component>> routineOwners_;
    std::vector<System*> systems_;
    std::map<std::string, SceneBuilder, std::less<>> scenes_;
    std::map<std::string, PrefabFactory, std::less<>> prefabs_;
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> resources_;
    std::string sceneName_;
    std::string pendingScene_;
    double fixedAccumulator_ = 0;
    double clockBase_ = 0;
    long frameBase_ = 0;
    bool inFrame_ = false;
    bool drawing_ = true;
};

// Shorthands game code uses everywhere.
inline Engine& world() { return Engine::get(); }
inline Entity* find(std::string_view nameOrPath) { return Engine::get().find(nameOrPath); }

}  // namespace engine
