#include "engine/platform/sdl/tilt.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

// The game steers for a sideways tilt (x over the vector's length) of 0.05 up to but not 0.6.
float steerTilt(Vec3 a) { return a.x / a.length(); }

TEST(DesktopTiltTest, EasesInWithoutOvershootAndSettlesInsideTheSteeringBand) {
    DesktopTilt t;
    float prev = 0;
    float firstFrame = t.update(1, 1.0f / 60).x;
    EXPECT_GT(firstFrame, 0);
    EXPECT_LT(firstFrame, 0.1f * DesktopTilt::kMaxLean) << "starts gently, as a hand does";
    prev = firstFrame;
    float maxStep = 0;
    for (int i = 1; i < 60; ++i) {
        Vec3 a = t.update(1, 1.0f / 60);
        EXPECT_GE(a.x, prev) << "frame " << i;
        EXPECT_LE(a.x, DesktopTilt::kMaxLean + 1e-6f);
        EXPECT_NEAR(a.length(), 1.0f, 1e-5f) << "still one g";
        maxStep = std::max(maxStep, a.x - prev);
        prev = a.x;
    }
    EXPECT_FLOAT_EQ(prev, DesktopTilt::kMaxLean) << "a second of holding D reaches full lean";
    EXPECT_GE(steerTilt(t.update(1, 0)), 0.05f);
    EXPECT_LT(steerTilt(t.update(1, 0)), 0.6f);
    // The middle of the motion is faster than its start: easing, not a constant ramp.
    EXPECT_GT(maxStep, 2 * firstFrame);
}

TEST(DesktopTiltTest, ReleasingReturnsExactlyToFlatAndStopsReporting) {
    DesktopTilt t;
    for (int i = 0; i < 30; ++i) t.update(-1, 1.0f / 60);
    EXPECT_LT(t.lean(), -0.2f) << "A leans left: -x";
    EXPECT_TRUE(t.active());
    Vec3 a;
    for (int i = 0; i < 120; ++i) a = t.update(0, 1.0f / 60);
    EXPECT_EQ(a, (Vec3{0, 0, -1}));
    EXPECT_FALSE(t.active());
}

TEST(DesktopTiltTest, ALongFrameStaysStable) {
    DesktopTilt t;
    Vec3 a = t.update(1, 0.5f);
    EXPECT_NEAR(a.x, DesktopTilt::kMaxLean, 0.02f);
    EXPECT_LE(a.x, DesktopTilt::kMaxLean + 1e-6f);
}

TEST(LandscapeAccelerationTest, LyingFlatIsStraightIntoTheScreenAndFlippingMirrorsTheSides) {
    const float flat[3] = {0, 0, 9.80665f};
    Vec3 a = landscapeAcceleration(flat, false);
    EXPECT_NEAR(a.x, 0, 1e-6f);
    EXPECT_NEAR(a.y, 0, 1e-6f);
    EXPECT_NEAR(a.z, -1, 1e-6f);
    const float leaning[3] = {0, 3, 9};
    Vec3 l = landscapeAcceleration(leaning, false), f = landscapeAcceleration(leaning, true);
    EXPECT_NEAR(l.x, -f.x, 1e-6f);
    EXPECT_NEAR(l.z, f.z, 1e-6f);
}

}  // namespace
