// Hooks and routines that change the world while the engine walks it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/setup.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

using namespace engine;

namespace {

// A component whose hooks run whatever a test gives them.
class Hooked : public Component {
public:
    // Each hook passes the component itself, so a lambda without captures can still reach it and
    // its entity. A hook left empty is skipped.
    std::function<void(Hooked&)> onDisableFn, onDestroyFn, updateFn;
    int updates = 0;
    void onDisable() override {
        if (onDisableFn) onDisableFn(*this);
    }
    void onDestroy() override {
        if (onDestroyFn) onDestroyFn(*this);
    }
    void update() override {
        ++updates;
        if (updateFn) updateFn(*this);
    }
};

// The reset in TearDown also destroys what a test's hooks created, so entities made during a load
// or a destroy do not leak into the next test.
class ReentrancyTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        log::setEcho(false);
    }
    void TearDown() override { app::resetAll(); }
};

// after counts the steps run past the first wait: 1 means the routine finished the step in which
// it stopped itself, 2 would mean it was resumed once more.
class SelfStopper : public Component {
public:
    int after = 0;
    Routine run() {
        co_await nextFrame();
        stopAllRoutines();  // ends this very routine from inside it
        ++after;
        co_await nextFrame();
        ++after;
    }
};

TEST_F(ReentrancyTest, ARoutineMayStopItsOwnersRoutines) {
    auto* c = Engine::get().create("r")->addComponent<SelfStopper>();
    c->startRoutine(c->run());
    for (int i = 0; i < 4; ++i) Engine::get().frame(0.02);
    EXPECT_EQ(c->after, 1);  // it finishes the step it is in and never resumes
    EXPECT_EQ(c->routineCount(), 0u);
}

// The hooks add entities and components while the engine is tearing the same world down, first in
// a scene load and then in a full reset. Both must cope with their collections growing underneath
// them.
TEST_F(ReentrancyTest, DestroyHooksMayCreateEntitiesDuringALoadAndAReset) {
    Engine& eng = Engine::get();
    eng.registerScene("a", [] {
        for (int i = 0; i < 4; ++i) {
            std::string name = "a";  // built in two steps: GCC 12 misreads "a" + to_string at -O3
            name += std::to_string(i);
            auto* h = Engine::get().create(name)->addComponent<Hooked>();
            h->onDestroyFn = [](Hooked& self) {
                // The new entity is marked persistent at once, so it outlives the very load that
                // is destroying its creator.
                Engine::get().dontDestroyOnLoad(Engine::get().create("leftover"));
                self.entity().addComponent<Hooked>();
            };
        }
    });
    eng.registerScene("b", [] { Engine::get().create("b-object"); });
    eng.loadScene("a");
    eng.frame(0.02);
    eng.loadScene("b");
    eng.frame(0.02);
    EXPECT_NE(eng.find("b-object"), nullptr);
    EXPECT_NE(eng.find("leftover"), nullptr);
    EXPECT_EQ(eng.find("a0"), nullptr);

    auto* h = eng.create("x")->addComponent<Hooked>();
    h->onDestroyFn = [](Hooked& self) {
        for (int i = 0; i < 8; ++i) Engine::get().create("y")->addComponent<Hooked>();
        self.entity().addComponent<Hooked>();
    };
    // There is nothing to check afterwards; the point is that the reset comes to an end although
    // its destroy hook creates eight more entities with components.
    Engine::reset();
}

TEST_F(ReentrancyTest, ADisableHookMayAddChildrenWhileTheParentDeactivates) {
    Engine& eng = Engine::get();
    Entity* p = eng.create("p");
    Entity* c = eng.create("c", p);
    Entity* d = eng.create("d", p);
    auto* h = c->addComponent<Hooked>();
    h->onDisableFn = [p](Hooked&) {
        // c is disabled before d, so p's child list grows by eight while p is still walking it. d
        // must nevertheless be disabled exactly once, and the count ends at 2 + 8 = 10.
        for (int i = 0; i < 8; ++i) Engine::get().create("late", p);
    };
    auto* hd = d->addComponent<Hooked>();
    int dDisabled = 0;
    hd->onDisableFn = [&](Hooked&) { ++dDisabled; };
    p->setActive(false);
    EXPECT_FALSE(d->activeInHierarchy());
    EXPECT_EQ(dDisabled, 1);
    EXPECT_EQ(p->transform().childCount(), 10u);
}

TEST_F(ReentrancyTest, ALoadAskedForInsideAFrameWaitsForTheNextFrame) {
    Engine& eng = Engine::get();
    // Static so that the captureless hook below can read it. It keeps its value between runs of
    // the test, hence the explicit reset.
    static bool armed;
    armed = false;
    eng.registerScene("a", [] {
        auto* h = Engine::get().create("a")->addComponent<Hooked>();
        h->updateFn = [](Hooked&) {
            if (!armed) return;
            Engine::get().loadScene("b");
            // Asking for the load to be carried out from inside an update must not do so: the
            // scene is still "a" when this frame ends.
            Engine::get().performPendingLoad();
        };
    });
    eng.registerScene("b", [] { Engine::get().create("b-object"); });
    // Two that survive loads and update after the loader: each updates once a frame.
    Entity* keep = eng.create("keep");
    eng.dontDestroyOnLoad(keep);
    eng.loadScene("a");
    eng.frame(0.02);
    auto* p = keep->addComponent<Hooked>();
    auto* q = keep->addComponent<Hooked>();
    eng.frame(0.02);  // p and q start and update after the loader
    armed = true;
    // p and q have one update from the frame before. They reach 2 here although the loader ran
    // ahead of them, and 3 in the next frame, which performs the load and still updates them just
    // once.
    eng.frame(0.02);
    EXPECT_EQ(eng.sceneName(), "a");
    EXPECT_EQ(p->updates, 2);
    EXPECT_EQ(q->updates, 2);
    eng.frame(0.02);
    EXPECT_EQ(eng.sceneName(), "b");
    EXPECT_EQ(p->updates, 3);
    EXPECT_EQ(q->updates, 3);
}

}  // namespace
