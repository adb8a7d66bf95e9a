#include <gtest/gtest.h>

#include "app/setup.h"
#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/random.h"

using namespace engine;

namespace {

void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(MathTest, EulerConventionTurnsForwardAsTheGameExpects) {
    // A positive yaw turns +z toward +x; a car driving along its own -z with yaw 30 heads (-0.5, 0, -0.866).
    expectNear(Quat::euler(0, 30, 0) * Vec3{0, 0, 1}, {0.5f, 0, 0.8660254f});
    expectNear(Quat::euler(0, 30, 0) * Vec3{0, 0, -1}, {-0.5f, 0, -0.8660254f});
    // Pitch down (positive x) tips forward toward -y; roll (positive z) turns +x toward +y.
    expectNear(Quat::euler(90, 0, 0) * Vec3{0, 0, 1}, {0, -1, 0});
    expectNear(Quat::euler(0, 0, 90) * Vec3{1, 0, 0}, {0, 1, 0});
    // z first, then x, then y.
    Quat q = Quat::euler(10, 20, 30);
    Quat manual = Quat::angleAxis(20, {0, 1, 0}) * Quat::angleAxis(10, {1, 0, 0}) * Quat::angleAxis(30, {0, 0, 1});
    expectNear(q * Vec3{0.3f, 0.5f, 0.7f}, manual * Vec3{0.3f, 0.5f, 0.7f});
}

TEST(MathTest, EulerAnglesRoundTrip) {
    struct Row { Vec3 in; };
    for (Row r : {Row{{10, 20, 30}}, Row{{0, 180, 0}}, Row{{350, 10, 5}}, Row{{45, 300, 200}}, Row{{0, 0, 0}}}) {
        Vec3 back = Quat::euler(r.in).eulerAngles();
        Vec3 v{0.2f, 0.4f, 0.9f};
        expectNear(Quat::euler(back) * v, Quat::euler(r.in) * v);
        EXPECT_GE(back.y, 0);
        EXPECT_LT(back.y, 360);
    }
}

TEST(MathTest, RectMaximaResizeLikeTheGameExpects) {
    Rect r{1, 2, 10, 20};
    EXPECT_EQ(r.xMax(), 11);
    EXPECT_EQ(r.yMax(), 22);
    r.x = 5;  // moving keeps the size
    EXPECT_EQ(r.width, 10);
    r.setXMax(0);  // a maximum below x gives a negative width
    EXPECT_EQ(r.width, -5);
    r.setYMax(2);
    EXPECT_EQ(r.height, 0);
}

TEST(MathTest, MatrixInverseAndProjection) {
    Mat4 m = Mat4::trs({1, 2, 3}, Quat::euler(10, 50, 20), {2, 2, 2});
    expectNear(m.inverse().transformPoint(m.transformPoint({4, 5, 6})), {4, 5, 6}, 1e-3f);
    // Left-handed: a point in front of the camera (+z) maps inside the clip volume.
    Mat4 p = Mat4::perspective(60, 16.0f / 9, 0.3f, 1000);
    Vec4 c = p.transform({0, 0, 10, 1});
    EXPECT_GT(c.w, 0);
    EXPECT_LT(std::fabs(c.z / c.w), 1.0f);
}

TEST(TransformTest, WorldAndLocalAgreeThroughParents) {
    app::resetAll();
    Entity* parent = Engine::get().create("p");
    Entity* child = Engine::get().create("c", parent);
    parent->transform().setPosition({10, 0, 0});
    parent->transform().setEulerAngles({0, 90, 0});
    parent->transform().setLocalScale({2, 2, 2});
    child->transform().setLocalPosition({0, 0, 1});
    expectNear(child->transform().position(), {12, 0, 0});
    child->transform().setPosition({10, 0, -4});
    expectNear(child->transform().localPosition(), {2, 0, 0});
    // translate in own space vs world space
    Entity* car = Engine::get().create("car");
    car->transform().setEulerAngles({0, 30, 0});
    car->transform().translate({0, 0, -1});
    expectNear(car->transform().position(), {-0.5f, 0, -0.8660254f});
    car->transform().translate({0, 0, -1}, Space::World);
    expectNear(car->transform().position(), {-0.5f, 0, -1.8660254f});
    // rotate in own space accumulates about the object's axes
    car->transform().rotate(Vec3{0, 60, 0});
    expectNear(car->transform().forward(), {1, 0, 0});
    // re-parenting keeps the world placement
    Vec3 before = child->transform().position();
    child->transform().setParent(nullptr);
    expectNear(child->transform().position(), before);
    app::resetAll();
}

TEST(RandomTest, SeededDrawsRepeatAndStayInRange) {
    Random::seed(42);
    int a[5];
    for (int& v : a) v = Random::range(0, 3);
    Random::seed(42);
    for (int v : a) EXPECT_EQ(Random::range(0, 3), v);
    bool seen[3] = {};
    for (int i = 0; i < 1000; ++i) {
        int v = Random::range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        seen[v] = true;
        float f = Random::range(-2.0f, 2.0f);
        ASSERT_GE(f, -2.0f);
        ASSERT_LE(f, 2.0f);
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
    EXPECT_EQ(Random::range(5, 5), 5);
}

}  // namespace
