#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/setup.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"

using namespace engine;

namespace {

std::vector<std::string> gContacts;

// Records "self<-other" for each contact; an optional action runs inside the callback.
class Recorder : public Component {
public:
    std::function<void(Collider&)> action;
    void onTriggerEnter(Collider& other) override {
        gContacts.push_back(name() + "<-" + other.name());
        if (action) action(other);
    }
};

class Mover : public Component {
public:
    Vec3 velocity;
    void fixedUpdate() override { transform().translate(velocity * Time::fixedDeltaTime, Space::World); }
};

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        log::setEcho(false);
        gContacts.clear();
    }
    void TearDown() override { app::resetAll(); }

    static Entity* box(const std::string& name, Vec3 pos, Vec3 size = {1, 1, 1}, bool trigger = true) {
        Entity* e = Engine::get().create(name);
        e->transform().setPosition(pos);
        auto* c = e->addComponent<BoxCollider>();
        c->size = size;
        c->isTrigger = trigger;
        e->addComponent<Recorder>();
        return e;
    }
    static Entity* sphere(const std::string& name, Vec3 pos, float radius) {
        Entity* e = Engine::get().create(name);
        e->transform().setPosition(pos);
        e->addComponent<SphereCollider>()->radius = radius;
        e->addComponent<Recorder>();
        return e;
    }
    static void steps(int n) {
        for (int i = 0; i < n; ++i) Engine::get().frame(0.02);
    }
    using Calls = std::vector<std::string>;
};

TEST_F(PhysicsTest, ContactReachesBothSidesOnceWhileOverlapping) {
    Entity* a = box("a", {0, 0, 0});
    Entity* b = box("b", {3.2f, 0, 0});
    b->addComponent<Mover>()->velocity = {-25, 0, 0};  // 0.5 per step: in at the fifth, out at the ninth
    steps(4);
    EXPECT_TRUE(gContacts.empty());
    steps(6);  // b now moves through a and out the other side
    EXPECT_EQ(gContacts, (Calls{"a<-b", "b<-a"}));
    // Every component of the entity that listens hears it, in component order.
    a->addComponent<Recorder>();
    b->getComponent<Mover>()->velocity = {25, 0, 0};
    gContacts.clear();
    steps(10);
    EXPECT_EQ(gContacts, (Calls{"a<-b", "a<-b", "b<-a"}));
}

// Objects 1 unit deep closing at 250 units per second, 5 units per step: each passes right through
// the other between two steps, and the swept test still finds it. Offset paths that only the
// step's bounding boxes would touch must not count.
TEST_F(PhysicsTest, SweptOverTheStep) {
    struct Case {
        const char* what;
        bool sphereMover, sphereTarget;
        Vec3 targetEuler;
        Vec3 start;
        Vec3 velocity;
        int contacts;
        float moverRadius = 0.5f;
    };
    const Vec3 x250{250, 0, 0};
    const Case cases[] = {
        {"box through box", false, false, {}, {-2.5f, 0, 0}, x250, 1},
        {"sphere through box", true, false, {}, {-2.5f, 0.9f, 0}, x250, 1},
        {"sphere through sphere", true, true, {}, {-2.5f, 0, 0}, x250, 1},
        {"small sphere through a box's middle", true, false, {}, {-2.5f, 0, 0}, x250, 1, 0.1f},
        {"box clipping a turned box's corner", false, false, {0, 45, 0}, {-2.5f, 0, 1.15f}, x250, 1},
        {"box past a turned box", false, false, {0, 45, 0}, {-2.5f, 0, 1.25f}, x250, 0},
        {"box across a box diagonally", false, false, {}, {-3.4f, -1.6f, 0}, {250, 250, 0}, 1},
        {"box past a box diagonally", false, false, {}, {-3.6f, -1.4f, 0}, {250, 250, 0}, 0},
        {"sphere past a box edge", true, false, {}, {-2.5f, 0.95f, 0.95f}, x250, 0},
        {"sphere past a sphere", true, true, {}, {-2.5f, 0, 1.05f}, x250, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        Entity* target = c.sphereTarget ? sphere("t", {0, 0, 0}, 0.5f) : box("t", {0, 0, 0});
        target->transform().setEulerAngles(c.targetEuler);
        Entity* m = c.sphereMover ? sphere("m", c.start, c.moverRadius) : box("m", c.start);
        auto* mover = m->addComponent<Mover>();
        steps(1);  // a collider's first step has nothing to sweep from
        mover->velocity = c.velocity;
        steps(2);  // through (or past) the target in the first, away in the second
        EXPECT_EQ(gContacts.size(), 2u * c.contacts) << c.what;
    }
}

TEST_F(PhysicsTest, DisabledColliderGetsNoContactUntilEnabled) {
    Entity* a = box("a", {0, 0, 0});
    Entity* b = box("b", {0.5f, 0, 0});
    auto* bc = b->getComponent<BoxCollider>();
    bc->setEnabled(false);
    steps(3);
    EXPECT_TRUE(gContacts.empty());
    bc->setEnabled(true);  // enabled while inside a: that is a contact
    steps(3);
    EXPECT_EQ(gContacts, (Calls{"a<-b", "b<-a"}));
    gContacts.clear();
    a->setActive(false);
    steps(2);
    a->setActive(true);
    steps(2);
    EXPECT_EQ(gContacts, (Calls{"a<-b", "b<-a"}));
}

TEST_F(PhysicsTest, OnlyPairsWithATriggerAndNotWithinOneObject) {
    box("solid1", {0, 0, 0}, {1, 1, 1}, false);
    box("solid2", {0.2f, 0, 0}, {1, 1, 1}, false);
    Entity* both = box("both", {10, 0, 0});
    both->addComponent<SphereCollider>();
    steps(2);
    EXPECT_TRUE(gContacts.empty());
    box("trig", {0.4f, 0, 0});
    steps(2);
    EXPECT_EQ(gContacts, (Calls{"solid1<-trig", "trig<-solid1", "solid2<-trig", "trig<-solid2"}));
}

TEST_F(PhysicsTest, LeavingAndEnteringAgainReportsAgain) {
    box("a", {0, 0, 0});
    Entity* b = box("b", {0, 0, 0});
    steps(1);
    b->transform().setPosition({5, 0, 0});
    steps(2);
    b->transform().setPosition({0.3f, 0, 0});
    steps(2);
    EXPECT_EQ(gContacts, (Calls{"a<-b", "b<-a", "a<-b", "b<-a"}));
    EXPECT_EQ(PhysicsWorld::get().overlapCount(), 1u);
}

TEST_F(PhysicsTest, ABrokenTransformIsLeftOut) {
    box("a", {0, 0, 0});
    Entity* b = box("b", {0.5f, 0, 0});
    for (int i = 0; i < 20; ++i) box("x", {10 + static_cast<float>(i) * 3, 0, 0});
    b->transform().setPosition({NAN, 0, 0});
    steps(2);
    EXPECT_TRUE(gContacts.empty());
    b->transform().setPosition({0.5f, 0, 0});
    steps(1);
    EXPECT_EQ(gContacts, (Calls{"a<-b", "b<-a"}));
}

TEST_F(PhysicsTest, TeleportIsNotSwept) {
    box("a", {0, 0, 0});
    Entity* b = box("b", {-40, 0, 0});
    steps(1);
    b->transform().setPosition({40, 0, 0});  // 80 units in one step: farther than teleportDistance
    steps(1);
    Entity* c = box("c", {0, 5, 0});
    steps(1);
    c->transform().setPosition({0, -5, 0});
    c->getComponent<Collider>()->resetSweep();
    steps(1);
    EXPECT_TRUE(gContacts.empty());
}

// The car's case: two things hit in one step arrive one after the other, in creation order, and
// a callback that switches its own collider off stops the contacts still queued for it.
TEST_F(PhysicsTest, ContactsInOneStepInOrderAndCallbacksCanCutThemOff) {
    Entity* car = box("car", {0, 0, 0});
    box("t1", {0.5f, 0, 0});
    box("t2", {-0.5f, 0, 0});
    steps(1);
    EXPECT_EQ(gContacts, (Calls{"car<-t1", "t1<-car", "car<-t2", "t2<-car"}));

    SetUp();
    car = box("car", {0, 0, 0});
    box("t1", {0.5f, 0, 0});
    box("t2", {-0.5f, 0, 0});
    auto* carCollider = car->getComponent<BoxCollider>();
    car->getComponent<Recorder>()->action = [&](Collider& other) {
        Engine::get().destroy(&other.entity());
        carCollider->setEnabled(false);
    };
    steps(1);
    // The first contact still reaches both sides; the second never starts.
    EXPECT_EQ(gContacts, (Calls{"car<-t1", "t1<-car"}));
    EXPECT_EQ(Engine::get().find("t1"), nullptr);
    EXPECT_EQ(PhysicsWorld::get().colliderCount(), 1u);
    steps(2);
    EXPECT_EQ(gContacts.size(), 2u);
}

TEST_F(PhysicsTest, CallbackDestroyingAndCreatingCollidersIsSafe) {
    Entity* a = box("a", {0, 0, 0});
    box("b", {0.5f, 0, 0});
    a->getComponent<Recorder>()->action = [&](Collider& other) {
        Engine::get().destroy(&other.entity());
        Engine::get().destroy(a);
        box("spawned", {0, 0, 0});
        a->addComponent<Recorder>();  // not there when the contact began: hears nothing
    };
    steps(1);
    EXPECT_EQ(gContacts, (Calls{"a<-b", "b<-a"}));
    EXPECT_EQ(PhysicsWorld::get().colliderCount(), 1u);
    steps(2);
    EXPECT_EQ(gContacts.size(), 2u);  // the spawned one is alone now
}

// Suites that reset only the engine must still get contacts: the world rejoins the new engine.
TEST_F(PhysicsTest, KeepsWorkingAfterAnEngineOnlyReset) {
    box("a", {0, 0, 0});
    box("b", {0.5f, 0, 0});
    steps(1);
    Engine::reset();
    EXPECT_EQ(PhysicsWorld::get().colliderCount(), 0u);
    EXPECT_EQ(PhysicsWorld::get().overlapCount(), 0u);
    gContacts.clear();
    box("c", {0, 0, 0});
    box("d", {0.5f, 0, 0});
    steps(1);
    EXPECT_EQ(gContacts, (Calls{"c<-d", "d<-c"}));
}

TEST_F(PhysicsTest, ScaleAndParentsPlaceTheShape) {
    Entity* parent = Engine::get().create("parent");
    parent->transform().setPosition({10, 0, 0});
    parent->transform().setLocalScale({2, 2, 2});
    Entity* child = box("child", {}, {1, 1, 1});
    child->transform().setParent(&parent->transform(), false);
    child->getComponent<BoxCollider>()->center = {1, 0, 0};
    Bounds b = child->getComponent<BoxCollider>()->bounds();
    EXPECT_NEAR(b.min.x, 11, 1e-4f);
    EXPECT_NEAR(b.max.x, 13, 1e-4f);
    EXPECT_NEAR(b.max.y, 1, 1e-4f);
    sphere("s", {13.4f, 0, 0}, 0.5f);
    steps(1);
    EXPECT_EQ(gContacts.size(), 2u);
}

TEST_F(PhysicsTest, RayHitsWithPointNormalDistanceAndMask) {
    Entity* near = box("near", {0, 0, 5}, {2, 2, 2});
    near->layer = 3;
    Entity* turned = box("turned", {0, 0, 10});
    turned->transform().setEulerAngles({0, 45, 0});
    Entity* ball = sphere("ball", {0, 0, 20}, 1);
    ball->transform().setLocalScale({1, 3, 1});  // radius follows the largest axis

    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({{0, 0, 0}, {0, 0, 2}}, 300, hit));  // direction need not be unit
    EXPECT_EQ(hit.collider->name(), "near");
    EXPECT_NEAR(hit.distance, 4, 1e-4f);
    EXPECT_NEAR(hit.point.z, 4, 1e-4f);
    EXPECT_NEAR(hit.normal.z, -1, 1e-4f);

    // Off centre, so it meets a face of the diamond and not its corner.
    const Ray ray{{0.2f, 0, 0}, {0, 0, 1}};
    ASSERT_TRUE(Physics::raycast(ray, 300, hit, ~(1u << 3)));
    EXPECT_EQ(hit.collider->name(), "turned");
    EXPECT_NEAR(hit.distance, 10.2f - std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(hit.point.x, 0.2f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(hit.normal.z, -std::sqrt(0.5f), 1e-4f);

    std::vector<RaycastHit> all;
    ASSERT_EQ(Physics::raycastAll(ray, 300, all), 3);
    EXPECT_EQ(all[0].collider->name(), "near");
    EXPECT_EQ(all[1].collider->name(), "turned");
    EXPECT_EQ(all[2].collider->name(), "ball");
    EXPECT_NEAR(all[2].distance, 20 - std::sqrt(8.96f), 1e-4f);
    EXPECT_EQ(Physics::raycastAll(ray, 16, all), 2);  // beyond maxDistance
    // From inside a collider it is not hit; from the side, the ray misses everything.
    EXPECT_EQ(Physics::raycastAll({{0.2f, 0, 5}, {0, 0, 1}}, 300, all), 2);
    EXPECT_FALSE(Physics::raycast({{4, 0, 0}, {0, 0, 1}}, 300, hit));
    EXPECT_FALSE(Physics::raycast({{0, 0, 0}, {0, 0, 0}}, 300, hit));
    near->getComponent<BoxCollider>()->setEnabled(false);
    ASSERT_TRUE(Physics::raycast(ray, 300, hit));
    EXPECT_EQ(hit.collider->name(), "turned");
}

TEST_F(PhysicsTest, RayHitsAFlatTouchPanelFromAbove) {
    // A zero-thickness collider, the way a touchable panel is made.
    Entity* panel = box("panel", {0, 0, 0}, {4, 0, 2});
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({{1, 10, 0.5f}, {0, -1, 0}}, 300, hit));
    EXPECT_EQ(hit.collider->entity().name, panel->name);
    EXPECT_NEAR(hit.distance, 10, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
    EXPECT_FALSE(Physics::raycast({{2.5f, 10, 0}, {0, -1, 0}}, 300, hit));
}

}  // namespace
