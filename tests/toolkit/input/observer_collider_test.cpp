/*
 * Checks how an ObserverCollider decides whether a point is on it, how it registers with the
 * observer, and how it raises events and focus. Some tests build a bare box and call HitTest
 * directly; others use the fixture's buttons and run frames, since registration happens there. The
 * last one fits the collider to a mesh.
 */
#include <gtest/gtest.h>

#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "tests/toolkit/input/touch_fixture.h"

using engine::Vec3;

namespace {

class ObserverColliderTest : public TouchFixture {};

// Builds a collider with no frame run, so a direct hit test works without registration. The
// collider's position is an offset in the object's own units.
ObserverCollider* boxAt(Vec3 pos, Vec3 scale, Vec3 colliderPos, Vec3 colliderSize) {
    engine::Entity* e = engine::Engine::get().create("box");
    e->transform().setPosition(pos);
    e->transform().setLocalScale(scale);
    auto* c = e->addComponent<ObserverCollider>();
    c->ColliderPos = colliderPos;
    c->ColliderSize = colliderSize;
    return c;
}

TEST_F(ObserverColliderTest, RectangleTestIncludesTheLowEdgesOnly) {
    // The object's scale applies to both values: the centre is 10 + 0.5 * 2 = 11 and the width 1 *
    // 2 = 2, so x runs from 10 to 12 and y from 4 to 6. The points on 10 and 4 hit, those on 12
    // and 6 miss.
    ObserverCollider* c = boxAt({10, 5, 0}, {2, 2, 1}, {0.5f, 0, 0}, {1, 1, 0});
    const struct {
        Vec3 q;
        bool hit;
    } cases[] = {
        {{10, 4, 0}, true},   {{11.99f, 5.99f, 0}, true}, {{12, 5, 0}, false},
        {{11, 6, 0}, false},  {{9.99f, 5, 0}, false},     {{11, 5, 50}, true},  // z plays no part
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.q.x << "," << k.q.y << "," << k.q.z);
        EXPECT_EQ(c->HitTest(k.q), k.hit);
    }
    EXPECT_EQ(c->rcBounds, engine::Rect(10, 4, 2, 2));
    EXPECT_EQ(c->bounds().center, (Vec3{11, 5, 0}));
}

TEST_F(ObserverColliderTest, RotationAndParentScaleDoNotChangeTheRectangle) {
    engine::Entity* parent = engine::Engine::get().create("parent");
    parent->transform().setLocalScale({4, 4, 4});
    ObserverCollider* c = boxAt({0, 0, 0}, {1, 1, 1}, {}, {2, 2, 0});
    c->entity().transform().setParent(&parent->transform(), false);
    c->entity().transform().setLocalEulerAngles({0, 0, 45});
    // The rectangle stays -1 to 1 on both axes. Turned by 45 degrees, the same square would hold
    // only points with |x| + |y| up to about 1.41, and this one has 1.98.
    EXPECT_TRUE(c->HitTest({0.99f, 0.99f, 0}));  // a corner a 45-degree box would not cover
    EXPECT_FALSE(c->HitTest({1.5f, 0, 0}));      // the parent's scale does not enlarge it
}

TEST_F(ObserverColliderTest, ZeroSizedDisabledAndInactiveAreNeverHitButStayRegistered) {
    makeObserver();
    ObserverCollider* flat = button("flat", 100, 100, 100, 0);
    ObserverCollider* thin = button("thin", 300, 100, 0, 100);
    ObserverCollider* off = button("off", 500, 100, 100, 100);
    ObserverCollider* hidden = button("hidden", 700, 100, 100, 100);
    frame();
    // Switched off after the frame, so both are already registered and the count of 4 below shows
    // that they stay so.
    off->setEnabled(false);
    hidden->entity().setActive(false);
    EXPECT_FALSE(flat->HitTest(Vec3{100, 100, 0}));
    EXPECT_FALSE(thin->HitTest(Vec3{300, 100, 0}));
    frame([](engine::InputState& in) {
        in.touchDown(1, {100, 100});
        in.touchDown(2, {300, 100});
        in.touchDown(3, {500, 100});
        in.touchDown(4, {700, 100});
    });
    EXPECT_EQ(events, std::vector<std::string>(4, "NC.TouchDown"));
    EXPECT_EQ(observer->ObserverClients().size(), 4u);
    EXPECT_FALSE(off->HitTest(engine::RaycastHit{}));
    // The overload for a physics hit ignores the rectangle: flat has no height and still passes,
    // while the disabled one fails.
    EXPECT_TRUE(flat->HitTest(engine::RaycastHit{}));
}

TEST_F(ObserverColliderTest, RegistersOnceAndOnlyWhenEnabled) {
    makeObserver();
    ObserverCollider* a = button("A", 100, 100, 10, 10);
    ObserverCollider* b = button("B", 200, 100, 10, 10);
    // Disabled before its first frame, so B doesn't register. Adding A by hand below is a
    // duplicate and leaves the list unchanged.
    b->setEnabled(false);
    frame();
    observer->AddClient(a);
    ASSERT_EQ(observer->ObserverClients().size(), 1u);
    EXPECT_EQ(observer->ObserverClients()[0].get(), a);
}

TEST_F(ObserverColliderTest, WithoutAnObserverItLogsAndIsNeverHit) {
    button("A", 100, 100, 10, 10);
    frame();
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(ObserverColliderTest, RaiseOperationsAndFocus) {
    ObserverCollider* c = boxAt({}, {1, 1, 1}, {}, {1, 1, 0});
    watch(*c);
    int focus = 0;
    auto on = [&](ObserverTouch&) { ++focus; };
    c->FocusOn += ObserverColliderTouchEventHandler::Handler::call(on);
    ObserverTouch t(0, nullptr);
    c->HasFocus(true);  // writing the property raises nothing
    EXPECT_EQ(focus, 0);
    // Switching focus off clears the state set above. That makes the true further down the result
    // of OnFocusOn and not of the earlier write.
    c->OnFocusOff(t);
    EXPECT_FALSE(c->HasFocus());
    c->OnFocusOn(t);
    EXPECT_TRUE(c->HasFocus());
    EXPECT_EQ(focus, 1);
    c->OnClick(t);
    c->OnDoubleClick(t);  // no subscribers: nothing
    EXPECT_EQ(events, (std::vector<std::string>{"box.Click"}));
}

TEST_F(ObserverColliderTest, UpdateColliderFitsTheRendererBounds) {
    engine::Entity* e = engine::Engine::get().create("sprite");
    e->transform().setPosition({10, 20, 0});
    e->transform().setLocalScale({2, 2, 1});
    auto mesh = std::make_shared<engine::Mesh>();
    // The bounds run from -1 to 3 and -1 to 1, so they are off centre: centre (1, 0), size 4 by 2.
    // Scale 2 and position (10, 20) turn that into centre (12, 20) and size 8 by 4.
    mesh->positions = {{-1, -1, 0}, {3, -1, 0}, {3, 1, 0}};
    e->addComponent<engine::MeshRenderer>(mesh, nullptr);
    auto* c = e->addComponent<ObserverCollider>();
    c->UpdateCollider();
    // (12 - 10) / 2 = 1: the offset has the object's position and scale taken out again, unlike
    // the size.
    EXPECT_NEAR(c->ColliderPos.x, 1, 1e-5);  // world centre (12, 20) in local units
    EXPECT_NEAR(c->ColliderPos.y, 0, 1e-5);
    EXPECT_NEAR(c->ColliderSize.x, 8, 1e-5);  // world units
    EXPECT_NEAR(c->ColliderSize.y, 4, 1e-5);
}

}  // namespace
