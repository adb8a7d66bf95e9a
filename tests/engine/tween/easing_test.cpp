/*
 * Pins the easing curves down as numbers: their ends, their clamping, the symmetry within each
 * family and single values worked out by hand, together with the lookup of a curve by name. The
 * first two tests build EaseType values from integers, so they depend on the order of the enum,
 * while the table of known values goes through findEase and does not.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/tween/easing.h"

using namespace engine;

namespace {

// Needs the enum to run from 0 to kEaseTypeCount - 1 without gaps; a curve added within that range
// is then tested with no change here.
std::vector<EaseType> allEases() {
    std::vector<EaseType> v;
    for (int i = 0; i < kEaseTypeCount; ++i) v.push_back(static_cast<EaseType>(i));
    return v;
}

TEST(Easing, EveryCurveStartsAtZeroEndsAtOneAndIsFoundByItsName) {
    for (EaseType e : allEases()) {
        SCOPED_TRACE(std::string(easeName(e)));
        EXPECT_EQ(ease(e, 0), 0.0f);
        EXPECT_EQ(ease(e, 1), 1.0f);
        EXPECT_EQ(ease(e, -0.5f), 0.0f);  // clamped outside [0, 1]
        EXPECT_EQ(ease(e, 2.0f), 1.0f);
        EXPECT_EQ(findEase(easeName(e)), e);
        // Continuous near both ends: no jump when a tween lands.
        EXPECT_NEAR(ease(e, 1e-6f), 0.0f, 0.01f);
        EXPECT_NEAR(ease(e, 1 - 1e-6f), 1.0f, 0.01f);
    }
}

TEST(Easing, InOutPairsMirrorEachOther) {
    // For each family: in(t) = 1 - out(1 - t), and in-out passes through the middle.
    for (int f = 0; f < 10; ++f) {
        // From value 1 on, a family takes three consecutive values: in, out, in-out. For f = 2
        // these are 7, 8 and 9, and ten families fill 1 to 30. Reordering the enum would pair the
        // wrong curves.
        auto in = static_cast<EaseType>(1 + 3 * f), out = static_cast<EaseType>(2 + 3 * f),
             inOut = static_cast<EaseType>(3 + 3 * f);
        SCOPED_TRACE(std::string(easeName(in)));
        for (float t : {0.1f, 0.3f, 0.5f, 0.8f}) EXPECT_NEAR(ease(in, t), 1 - ease(out, 1 - t), 1e-4f);
        EXPECT_NEAR(ease(inOut, 0.5f), 0.5f, 1e-4f);
        for (float t : {0.2f, 0.4f}) EXPECT_NEAR(ease(inOut, t), 1 - ease(inOut, 1 - t), 1e-4f);
    }
}

// The numbers follow from the usual formulas. easeOutExpo at 0.5 is 1 - 2^-5 = 0.96875;
// easeOutBounce at 0.5 lies in the second arc, 7.5625 * (0.5 - 1.5 / 2.75)^2 + 0.75 = 0.765625.
TEST(Easing, KnownValues) {
    struct Case {
        const char* name;
        float t, expected;
    } cases[] = {
        {"linear", 0.3f, 0.3f},
        {"easeInQuad", 0.5f, 0.25f},
        {"easeOutQuad", 0.5f, 0.75f},
        {"easeInCubic", 0.5f, 0.125f},
        {"easeInOutCubic", 0.25f, 0.0625f},
        {"easeInQuint", 0.5f, 0.03125f},
        {"easeOutExpo", 0.5f, 0.96875f},
        {"easeInSine", 0.5f, 0.29289f},
        {"easeOutCirc", 0.5f, 0.86603f},
        {"easeOutBounce", 1 / 2.75f, 1.0f},
        {"easeOutBounce", 0.5f, 0.765625f},
        // The overshoot constants: 1.70158 for back (times 1.525 in and out), a period of 2/3
        // for elastic (2*pi/4.5 in and out).
        {"easeInBack", 0.5f, -0.0876975f},
        {"easeOutBack", 0.5f, 1.0876975f},
        {"easeInOutBack", 0.25f, -0.0996818f},
        {"easeInElastic", 0.9f, -0.25f},
        {"easeOutElastic", 0.1f, 1.25f},
        {"easeOutElastic", 0.3f, 0.875f},
        {"easeInOutElastic", 0.25f, 0.0119694f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.t));
        ASSERT_TRUE(findEase(c.name));
        EXPECT_NEAR(ease(*findEase(c.name), c.t), c.expected, 1e-5f);
    }
    // Back dips below the start; elastic overshoots the end.
    EXPECT_LT(ease(EaseType::InBack, 0.3f), 0.0f);
    EXPECT_GT(ease(EaseType::OutBack, 0.7f), 1.0f);
    EXPECT_GT(ease(EaseType::OutElastic, 0.1f), 1.0f);
}

TEST(Easing, UnknownNameWarnsAndFallsBackToOutExpo) {
    std::vector<std::string> warnings;
    log::setEcho(false);
    log::setSink([&](log::Level l, std::string_view m) {
        if (l == log::Level::Warning) warnings.emplace_back(m);
    });
    EXPECT_EQ(easeByName("easeOutQuint"), EaseType::OutQuint);
    EXPECT_TRUE(warnings.empty());
    // This name and the empty one add a warning each, which makes the two counted below.
    EXPECT_EQ(easeByName("easeoutquint"), EaseType::OutExpo);  // names are exact
    EXPECT_EQ(easeByName(""), kDefaultEase);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("easeoutquint"), std::string::npos);
    log::reset();
}

}  // namespace
