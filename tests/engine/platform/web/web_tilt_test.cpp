/*
 * Checks web::screenAcceleration, which turns a raw three-axis reading and the screen's rotation
 * angle into acceleration along the screen's own axes, in units of gravity. One test sends a fixed
 * reading through each angle and another expects no value for an all-zero or NaN reading. Where
 * SDL is built in, both landscape angles must also agree with landscapeAcceleration.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/platform/web/web_tilt.h"
#if HEADLONG_HAVE_SDL
#include "engine/platform/sdl/tilt.h"
#endif

using namespace engine;

namespace {
// Standard gravity in metres per second squared; dividing by it gives a device at rest a vector of
// length 1.
constexpr float g = 9.80665f;

// One reading, seen through each way the screen can be turned.
TEST(WebTiltTest, EachScreenRotationReadsTheDeviceAxesItsOwnWay) {
    // Three different values, so a swapped axis or a wrong sign shows. At 90 degrees, for example,
    // x is 2/g from the second value and y is -1/g from the first.
    const float reading[3] = {1.0f, 2.0f, 9.0f};
    struct Row {
        int angle;
        Vec3 want;
        const char* label;
    } rows[] = {
        {0, {-1 / g, -2 / g, -9 / g}, "natural (a tablet in landscape)"},
        {90, {2 / g, -1 / g, -9 / g}, "turned anticlockwise"},
        {270, {-2 / g, 1 / g, -9 / g}, "turned clockwise"},
        {-90, {-2 / g, 1 / g, -9 / g}, "clockwise, as some browsers say it"},
        {180, {1 / g, 2 / g, -9 / g}, "upside down"},
    };
    for (const Row& r : rows) {
        auto a = web::screenAcceleration(reading, r.angle);
        ASSERT_TRUE(a.has_value()) << r.label;
        EXPECT_NEAR(a->x, r.want.x, 1e-6f) << r.label;
        EXPECT_NEAR(a->y, r.want.y, 1e-6f) << r.label;
        EXPECT_NEAR(a->z, r.want.z, 1e-6f) << r.label;
    }
}

TEST(WebTiltTest, LyingFlatIsIntoTheScreenAndEmptyOrMissingReadingsAreNone) {
    const float flat[3] = {0, 0, g};
    auto a = web::screenAcceleration(flat, 90);
    ASSERT_TRUE(a.has_value());
    EXPECT_NEAR(a->z, -1, 1e-6f);
    const float none[3] = {0, 0, 0};
    EXPECT_FALSE(web::screenAcceleration(none, 90).has_value());
    // A NaN on one axis is enough to reject the whole reading.
    const float missing[3] = {1, NAN, 9};
    EXPECT_FALSE(web::screenAcceleration(missing, 90).has_value());
}

#if HEADLONG_HAVE_SDL
// A phone's browser and the phone's own sensor path must steer alike.
TEST(WebTiltTest, BothLandscapesMatchTheDeviceSensorPath) {
    const float reading[3] = {0.7f, -3.1f, 9.2f};
    for (auto [angle, flipped] : {std::pair{90, false}, std::pair{270, true}}) {
        Vec3 want = landscapeAcceleration(reading, flipped);
        Vec3 got = *web::screenAcceleration(reading, angle);
        EXPECT_NEAR(got.x, want.x, 1e-6f) << angle;
        EXPECT_NEAR(got.y, want.y, 1e-6f) << angle;
        EXPECT_NEAR(got.z, want.z, 1e-6f) << angle;
    }
}
#endif

}  // namespace
