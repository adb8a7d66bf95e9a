/*
 * Checks the two easing helpers against values worked out by hand: a quartic function evaluated
 * directly, and a two-key curve whose tangents produce a quadratic ease-out. Both start fast and
 * settle on the end value.
 */
#include "toolkit/anim/Interpolations.h"

#include <gtest/gtest.h>

namespace {

// The expected values follow start + distance * (1 - (1 - t)^4) with t = elapsed / duration. At t
// = -1 that is 1 - 16 = -15, hence -150 for a distance of 10.
TEST(Interpolations, EaseOutQuart) {
    struct Row {
        float start, distance, elapsed, duration, want;
        const char* label;
    } rows[] = {
        {0, 10, 0, 1, 0, "at time 0: the start"},
        {0, 10, 1, 1, 10, "at the duration: start + distance"},
        {0, 10, 3, 1, 10, "beyond the duration: stays at start + distance"},
        {0, 10, 0.5f, 1, 9.375f, "half-way is already 15/16 of the way"},
        {5, -4, 1, 2, 1.25f, "downwards and offset: 5 - 4 * 15/16"},
        {0, 10, -1, 1, -150, "times below 0 are not clamped"},
    };
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(Interpolations::EaseOutQuart(r.start, r.distance, r.elapsed, r.duration), r.want) << r.label;
}

TEST(Interpolations, EaseOutCurveLeavesAtTwiceTheAverageRateAndArrivesFlat) {
    // Arguments are start time, start value, end time, end value. The average rate is 10 / 2 = 5,
    // so the first key leaves at 10.
    engine::KeyframeCurve c = Interpolations::EaseOutCurve(0, 0, 2, 10);
    ASSERT_EQ(c.length(), 2);
    const engine::Keyframe& a = c.keys()[0];
    const engine::Keyframe& b = c.keys()[1];
    EXPECT_EQ(a.time, 0.0f);
    EXPECT_EQ(a.value, 0.0f);
    EXPECT_EQ(a.inTangent, 0.0f);
    EXPECT_EQ(a.outTangent, 10.0f);
    EXPECT_EQ(b.time, 2.0f);
    EXPECT_EQ(b.value, 10.0f);
    EXPECT_EQ(b.inTangent, 0.0f);
    EXPECT_EQ(b.outTangent, 0.0f);
    EXPECT_FLOAT_EQ(c.evaluate(1), 7.5f);

    // Anywhere between the keys: valueStart + (valueEnd - valueStart) * u * (2 - u).
    engine::KeyframeCurve d = Interpolations::EaseOutCurve(1, 4, 3, -2);
    // At t = 2, u is 0.5 and the curve has covered 0.75 of the way: 4 - 6 * 0.75 = -0.5.
    for (float t : {1.0f, 1.3f, 2.0f, 2.6f, 3.0f}) {
        float u = (t - 1) / 2;
        EXPECT_NEAR(d.evaluate(t), 4 + (-6) * u * (2 - u), 1e-5f) << t;
    }
}

}  // namespace
