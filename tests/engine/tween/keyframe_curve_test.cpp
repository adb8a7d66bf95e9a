#include "engine/tween/keyframe_curve.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(KeyframeCurve, HermiteBetweenKeysAndHeldOutside) {
    // Three keys: a straight rise (slopes equal to the chord), then a flat-ended hump down.
    KeyframeCurve c({{0, 0, 1, 1}, {2, 2, 1, 0}, {4, 0, 0, 0}});
    struct Row {
        float t, want;
        const char* label;
    } rows[] = {
        {-1, 0, "before the first key holds its value"},
        {0, 0, "at the first key"},
        {0.5f, 0.5f, "slopes along the chord give the straight line"},
        {2, 2, "at a middle key"},
        {3, 1, "flat at both ends: half-way is half the drop"},
        {3.5f, 0.3125f, "h00 at s = 0.75 is 0.15625, times 2"},
        {4, 0, "at the last key"},
        {9, 0, "after the last key holds its value"},
    };
    for (const Row& r : rows) EXPECT_NEAR(c.evaluate(r.t), r.want, 1e-5f) << r.label;
    EXPECT_EQ(c.length(), 3);
}

TEST(KeyframeCurve, DegenerateCurves) {
    EXPECT_EQ(KeyframeCurve().evaluate(1), 0.0f);
    KeyframeCurve one({{1, 7, 3, 3}});
    EXPECT_EQ(one.evaluate(0), 7.0f);
    EXPECT_EQ(one.evaluate(5), 7.0f);
    // Two keys at one time: no division by a zero span, the later key holds from there on.
    KeyframeCurve step({{0, 0, 0, 0}, {1, 1, 0, 0}, {1, 5, 0, 0}, {2, 5, 0, 0}});
    EXPECT_NEAR(step.evaluate(0.5f), 0.5f, 1e-6f);
    EXPECT_EQ(step.evaluate(1.5f), 5.0f);
}

}  // namespace
