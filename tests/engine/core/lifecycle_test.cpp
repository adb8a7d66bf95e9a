/*
 * Drives the engine frame by frame and checks what it calls, in which order and at what scene
 * time. Recorder components append their hook names to the shared gCalls list, which tests clear
 * before the step they want to look at. Other tests use handles, message handlers, scheduled calls
 * and coroutines to show when objects die and when delayed work runs. The engine, the scene time
 * and gCalls are global, so the fixture resets them before each test. Structural changes such as
 * destroying an entity or loading a scene are requested first and take effect at a later point in
 * the frame cycle, which is why checks often stand on both sides of a frame call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/setup.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

using namespace engine;

namespace {

// Shared by all Recorders, so calls from several components land in one list in the order they
// happened. The tag in front of the dot tells them apart.
std::vector<std::string> gCalls;

class Recorder : public Component {
public:
    // Tests with more than one object of interest pass their own tag; the default "r" gives
    // entries such as "r.awake".
    std::string tag;
    explicit Recorder(std::string t = "r") : tag(std::move(t)) {}
    void awake() override { gCalls.push_back(tag + ".awake"); }
    void onEnable() override { gCalls.push_back(tag + ".onEnable"); }
    void start() override { gCalls.push_back(tag + ".start"); }
    void update() override { gCalls.push_back(tag + ".update"); }
    void fixedUpdate() override { gCalls.push_back(tag + ".fixedUpdate"); }
    void lateUpdate() override { gCalls.push_back(tag + ".lateUpdate"); }
    void onDisable() override { gCalls.push_back(tag + ".onDisable"); }
    void onDestroy() override { gCalls.push_back(tag + ".onDestroy"); }
};

// Resets the world both before and after each test, so entities or scenes left by one cannot show
// up in another. gCalls is cleared after the reset, since destroying old entities may itself
// record calls.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        gCalls.clear();
        log::setEcho(false);
    }
    void TearDown() override { app::resetAll(); }
    // The default of 0.02 s equals one fixed step, so a frame of that length runs fixedUpdate once
    // when no time is left over from before.
    static void frames(int n, double dt = 0.02) {
        for (int i = 0; i < n; ++i) Engine::get().frame(dt);
    }
};

TEST_F(CoreTest, LifecycleRunsInFrameOrder) {
    Entity* e = Engine::get().create("car");
    e->addComponent<Recorder>();
    // awake and onEnable at creation, nothing else yet.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"r.awake", "r.onEnable"}));
    gCalls.clear();
    frames(1, 0.02);  // exactly one fixed step in a 20 ms frame
    EXPECT_EQ(gCalls, (std::vector<std::string>{"r.start", "r.fixedUpdate", "r.update", "r.lateUpdate"}));
}

// A component added to an inactive entity gets no hooks at all, not even awake, until the entity
// is activated. Activation then runs awake and onEnable at once, while start waits for the next
// frame.
TEST_F(CoreTest, InactiveEntityAwakesOnActivationAndStartsBeforeItsFirstUpdate) {
    Entity* e = Engine::get().create("hidden");
    e->setActive(false);
    e->addComponent<Recorder>();
    frames(2);
    EXPECT_TRUE(gCalls.empty());
    e->setActive(true);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"r.awake", "r.onEnable"}));
    gCalls.clear();
    e->setActive(false);
    e->setActive(true);
    // Awake is not repeated on the second activation. Start is still owed, because no frame has
    // run since the entity first became active.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"r.onDisable", "r.onEnable"}));
    gCalls.clear();
    frames(1);
    EXPECT_EQ(gCalls.front(), "r.start");
}

// Deactivating a parent reaches the child's components through the hierarchy without touching the
// child's own flag, so the child would be active again as soon as its parent is.
TEST_F(CoreTest, ParentDeactivationStopsChildren) {
    Entity* p = Engine::get().create("p");
    Entity* c = Engine::get().create("c", p);
    c->addComponent<Recorder>("c");
    frames(1);
    gCalls.clear();
    p->setActive(false);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"c.onDisable"}));
    EXPECT_TRUE(c->activeSelf());
    EXPECT_FALSE(c->activeInHierarchy());
    gCalls.clear();
    frames(1);
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(CoreTest, FixedStepsFollowAccumulatedTimeWithABound) {
    Entity* e = Engine::get().create("e");
    e->addComponent<Recorder>();
    // A frame of zero length gets start out of the way and adds nothing to the accumulated time,
    // so the rows below begin from an empty remainder.
    frames(1, 0.0);  // start
    struct Row { double dt; int fixed; };
    // The rows share one accumulator with a 0.02 s step. 0.01 runs nothing, the next 0.01
    // completes one step, 0.05 runs two and leaves 0.01, and 0.03 on top of that makes 0.04, so
    // two more. A full second would need 50 steps, but a frame stops at 8. The order of the rows
    // matters, as each depends on the remainder before it.
    for (Row row : {Row{0.01, 0}, Row{0.01, 1}, Row{0.05, 2}, Row{0.03, 2}, Row{1.0, 8}}) {
        gCalls.clear();
        Engine::get().frame(row.dt);
        EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "r.fixedUpdate"), row.fixed) << "dt " << row.dt;
    }
}

TEST_F(CoreTest, DestroyIsDeferredToTheEndOfTheFrameAndHandlesGoEmpty) {
    Entity* p = Engine::get().create("p");
    Entity* c = Engine::get().create("child", p);
    auto* rec = c->addComponent<Recorder>("c");
    Ref<Entity> rp(p), rc(c);
    Ref<Recorder> rr(rec);

    // Lives on an entity of its own, outside the victim's subtree, so it is still there to be
    // asked for sawAlive after the frame.
    class Killer : public Component {
    public:
        Entity* victim = nullptr;
        bool sawAlive = false;
        void update() override {
            Engine::get().destroy(victim);
            // A handle made after the destroy call still resolves, as the entity is only marked
            // and goes away once the updates are done.
            sawAlive = Ref<Entity>(victim).get() != nullptr;  // still there during the frame
        }
    };
    auto* k = Engine::get().create("killer")->addComponent<Killer>();
    k->victim = p;
    frames(1);
    EXPECT_TRUE(k->sawAlive);
    EXPECT_FALSE(rp);
    EXPECT_FALSE(rc);  // children go with their parent
    EXPECT_FALSE(rr);
    EXPECT_NE(std::find(gCalls.begin(), gCalls.end(), "c.onDestroy"), gCalls.end());
    EXPECT_EQ(Engine::get().find("child"), nullptr);
}

TEST_F(CoreTest, TimedDestroyAndStaleHandleAfterSlotReuse) {
    Entity* e = Engine::get().create("fx");
    Ref<Entity> r(e);
    // The delay is in seconds. Four frames of 0.02 reach 0.08 and the entity is still there; two
    // more reach 0.12, past the 0.1 limit, and the handle has gone empty.
    Engine::get().destroy(e, 0.1f);
    frames(4);  // 0.08 s
    EXPECT_TRUE(r);
    frames(2);
    EXPECT_FALSE(r);
    // A new entity may reuse the slot; the old handle stays empty.
    Entity* n = Engine::get().create("new");
    EXPECT_FALSE(r);
    EXPECT_TRUE(Ref<Entity>(n));
}

TEST_F(CoreTest, FindByNameActiveOrNotAndBySlashPath) {
    Entity* ui = Engine::get().create("gameplayUI");
    Entity* disp = Engine::get().create("disp", ui);
    Entity* time = Engine::get().create("time", disp);
    Entity* other = Engine::get().create("time");  // same name at the root
    disp->setActive(false);
    // The path is matched from a root entity downwards, one name per slash, and passes through the
    // inactive disp.
    EXPECT_EQ(Engine::get().find("gameplayUI/disp/time"), time);
    EXPECT_EQ(Engine::get().find("disp"), disp);
    EXPECT_EQ(Engine::get().find("time"), time);  // first in creation order
    // Each part of the path must be a direct child of the one before; time sits under disp, so
    // skipping that level finds nothing.
    EXPECT_EQ(Engine::get().find("gameplayUI/time"), nullptr);
    EXPECT_EQ(Engine::get().find("nothing"), nullptr);
    EXPECT_EQ(time->path(), "gameplayUI/disp/time");
    EXPECT_EQ(other->path(), "time");
    // A search from a transform is relative: the path starts at its children and leaves out its
    // own name.
    EXPECT_EQ(ui->transform().find("disp/time"), &time->transform());
}

TEST_F(CoreTest, FindByComponentType) {
    Engine::get().create("a");
    Entity* b = Engine::get().create("b");
    auto* rec = b->addComponent<Recorder>();
    EXPECT_EQ(Engine::get().findObjectOfType<Recorder>(), rec);
    b->setActive(false);
    // The search by type passes over inactive entities unless its argument is true, unlike the
    // search by name, which finds them either way.
    EXPECT_EQ(Engine::get().findObjectOfType<Recorder>(), nullptr);
    EXPECT_EQ(Engine::get().findObjectOfType<Recorder>(true), rec);
}

TEST_F(CoreTest, MessagesReachEveryHandlerAndUnhandledOnesWarn) {
    std::vector<std::string> warnings;
    log::setSink([&](log::Level l, std::string_view m) {
        if (l == log::Level::Warning) warnings.emplace_back(m);
    });
    Entity* e = Engine::get().create("scripts");
    auto* a = e->addComponent<Recorder>("a");
    auto* b = e->addComponent<Recorder>("b");
    int got = 0;
    a->onMessage("finish", [&](const MessageArg& v) { got += std::get<int>(v); });
    b->onMessage("finish", [&](const MessageArg& v) { got += 10 * std::get<int>(v); });
    // The return value counts the handlers that ran. Both receive 2, so got becomes 2 + 10 * 2 =
    // 22, which shows that each ran exactly once.
    EXPECT_EQ(Engine::get().sendMessage(*e, "finish", 2), 2);
    EXPECT_EQ(got, 22);
    EXPECT_TRUE(warnings.empty());
    // The name is misspelled on purpose. With no handler for it the call returns 0 and logs one
    // warning that holds both the message name and the entity's name, so a typo can be traced.
    EXPECT_EQ(Engine::get().sendMessage(*e, "finsh"), 0);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("'finsh'"), std::string::npos);
    EXPECT_NE(warnings[0].find("scripts"), std::string::npos);
}

TEST_F(CoreTest, SchedulerRunsOnSceneTimeAndCancels) {
    Entity* e = Engine::get().create("track");
    auto* c = e->addComponent<Recorder>();
    std::vector<double> once, rep;
    c->onMessage("Once", [&](const MessageArg&) { once.push_back(Time::sceneTime); });
    c->onMessage("Wave", [&](const MessageArg&) { rep.push_back(Time::sceneTime); });
    c->invoke("Once", 0.5f);
    // The first call comes after 0.2 s and then one every 0.3 s: 0.2, 0.5 and 0.8. The next would
    // be due at 1.1, after the 50 frames that make up one second.
    c->invokeRepeating("Wave", 0.2f, 0.3f);
    EXPECT_TRUE(c->isInvoking("Wave"));
    for (int i = 0; i < 50; ++i) Engine::get().frame(0.02);  // 1 s
    ASSERT_EQ(once.size(), 1u);
    EXPECT_NEAR(once[0], 0.5, 1e-6);
    ASSERT_EQ(rep.size(), 3u);  // 0.2, 0.5, 0.8
    EXPECT_NEAR(rep[2], 0.8, 1e-6);
    // Without a name this drops the component's pending calls, the repeating one included. Another
    // second of frames then adds nothing to rep.
    c->cancelInvoke();
    EXPECT_FALSE(c->isInvoking("Wave"));
    for (int i = 0; i < 50; ++i) Engine::get().frame(0.02);
    EXPECT_EQ(rep.size(), 3u);
}

TEST_F(CoreTest, ScheduledCallsOfADestroyedComponentNeverFire) {
    Entity* e = Engine::get().create("gone");
    auto* c = e->addComponent<Recorder>();
    int fired = 0;
    c->onMessage("Later", [&](const MessageArg&) { ++fired; });
    c->invoke("Later", 0.1f);
    // The call is due at 0.1 s but the entity goes at the end of the first frame, at 0.02 s. The
    // 20 frames reach 0.4 s, well past the due time.
    Engine::get().destroy(e);
    for (int i = 0; i < 20; ++i) Engine::get().frame(0.02);
    EXPECT_EQ(fired, 0);
}

// Logs the scene time at each stage of a coroutine, so a test can see which frame resumed it.
// Entries are written into the component itself, so resuming after its destruction would touch
// freed memory.
class Counter : public Component {
public:
    std::vector<std::pair<std::string, double>> log;
    Routine run() {
        log.emplace_back("begin", Time::sceneTime);
        co_await wait(1.0f);
        log.emplace_back("after1s", Time::sceneTime);
        co_await nextFrame();
        log.emplace_back("nextFrame", Time::sceneTime);
    }
};

TEST_F(CoreTest, RoutinesWaitOnSceneTimeAndDieWithTheirComponent) {
    Entity* e = Engine::get().create("countdown");
    auto* c = e->addComponent<Counter>();
    c->startRoutine(c->run());  // runs at once up to its first wait
    ASSERT_EQ(c->log.size(), 1u);
    // 49 frames reach 0.98 s, just short of the wait. The 50th reaches 1.0 and resumes the
    // routine, which then waits for the following frame and logs 1.02.
    for (int i = 0; i < 49; ++i) Engine::get().frame(0.02);
    EXPECT_EQ(c->log.size(), 1u);  // 0.98 s
    Engine::get().frame(0.02);
    ASSERT_EQ(c->log.size(), 2u);
    EXPECT_NEAR(c->log[1].second, 1.0, 1e-6);
    Engine::get().frame(0.02);
    ASSERT_EQ(c->log.size(), 3u);
    EXPECT_NEAR(c->log[2].second, 1.02, 1e-6);

    auto* d = Engine::get().create("other")->addComponent<Counter>();
    d->startRoutine(d->run());
    Engine::get().destroy(&d->entity());
    // 60 frames are 1.2 s, enough for the one-second wait to have run out had the routine outlived
    // its owner.
    for (int i = 0; i < 60; ++i) Engine::get().frame(0.02);  // must not resume into a dead component
}

// Scene builders: the engine calls the one registered under a name when that scene is loaded, and
// what it creates becomes the scene's content.
void buildA() {
    Engine::get().create("a-object")->addComponent<Recorder>("a");
}
void buildB() { Engine::get().create("b-object"); }

TEST_F(CoreTest, SceneLoadsHappenBetweenFramesAndPersistentObjectsSurvive) {
    Engine& eng = Engine::get();
    eng.registerScene("a", buildA);
    eng.registerScene("b", buildB);
    eng.loadScene("a");
    EXPECT_EQ(eng.find("a-object"), nullptr);  // not before the next frame
    eng.frame(0.02);
    EXPECT_EQ(eng.sceneName(), "a");
    ASSERT_NE(eng.find("a-object"), nullptr);
    Entity* keep = eng.create("AdsManager");
    Entity* keepChild = eng.create("child", keep);
    // Only the parent is marked; its child survives the load with it.
    eng.dontDestroyOnLoad(keep);
    // Moved forward by hand so that a restart shows: after the next frame the time is 0.02, not
    // 3.02.
    Time::sceneTime = 3;
    gCalls.clear();
    eng.loadScene("b");
    // loadScene only notes the request, so the old scene stays whole until the next frame carries
    // it out.
    EXPECT_NE(eng.find("a-object"), nullptr);
    eng.frame(0.02);
    EXPECT_EQ(eng.find("a-object"), nullptr);
    EXPECT_NE(std::find(gCalls.begin(), gCalls.end(), "a.onDestroy"), gCalls.end());
    EXPECT_EQ(eng.find("AdsManager"), keep);
    EXPECT_EQ(eng.find("AdsManager/child"), keepChild);
    EXPECT_NE(eng.find("b-object"), nullptr);
    EXPECT_NEAR(Time::sceneTime, 0.02, 1e-9);  // scene time restarts at the load
}

TEST_F(CoreTest, UnknownSceneIsLoggedAndTheCurrentSceneStays) {
    std::vector<std::string> errors;
    log::setSink([&](log::Level l, std::string_view m) {
        if (l == log::Level::Error) errors.emplace_back(m);
    });
    Engine& eng = Engine::get();
    eng.registerScene("a", buildA);
    eng.loadScene("a");
    eng.frame(0.02);
    // No scene has this name. The request leads to a single logged error and the old scene's
    // objects are kept, so a wrong name does not leave an empty world.
    eng.loadScene("mainmenu");
    eng.frame(0.02);
    EXPECT_EQ(eng.sceneName(), "a");
    EXPECT_NE(eng.find("a-object"), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("mainmenu"), std::string::npos);
}

TEST_F(CoreTest, InstantiateByResourcePath) {
    Engine& eng = Engine::get();
    // The builder makes a whole subtree and returns its root. instantiate then places that root at
    // the given position and rotation, and an unknown path yields null.
    eng.registerPrefab("prefabs/finishline", [] {
        Entity* e = Engine::get().create("finishline");
        Engine::get().create("banner", e);
        return e;
    });
    Entity* f = eng.instantiate("prefabs/finishline", {0, 0, -500}, Quat::euler(0, 180, 0));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->transform().position(), (Vec3{0, 0, -500}));
    EXPECT_EQ(eng.find("finishline/banner"), &f->transform().child(0)->entity());
    log::setEcho(false);
    EXPECT_EQ(eng.instantiate("prefabs/none"), nullptr);
}

}  // namespace

namespace {
// Changing the parent can switch components off or on just as setActive does, because what counts
// is whether all ancestors are active. Only the enable and disable hooks run; awake is not
// repeated.
TEST_F(CoreTest, MovingASubtreeUnderAnInactiveParentDisablesItsChildren) {
    Entity* hidden = Engine::get().create("hidden");
    hidden->setActive(false);
    Entity* panel = Engine::get().create("panel");
    Entity* button = Engine::get().create("button", panel);
    button->addComponent<Recorder>("b");
    gCalls.clear();
    panel->transform().setParent(&hidden->transform());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"b.onDisable"}));
    gCalls.clear();
    // A null parent moves the panel back to the root, where nothing above it is inactive.
    panel->transform().setParent(nullptr);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"b.onEnable"}));
}
}  // namespace
