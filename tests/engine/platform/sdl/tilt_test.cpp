/*
 * Checks that landscapeAcceleration scales a raw reading to units of gravity and negates z, so
 * 9.80665 becomes -1, and that its flag changes the sign of x but not of z.
 */
#include "engine/platform/sdl/tilt.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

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
