// Our own transcendental functions against the platform's, over the ranges the game feeds them:
// close to within a float's rounding, and the edges (zeros, signs, infinities) as the usual ones.
#include "engine/core/detmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
namespace dm = engine::dm;

// The sweep covers -40 to 40 in steps of 0.01237. log and pow run only on its positive part, and
// asin only inside [-1, 1], where it is defined.
TEST(DetMath, AgreesWithTheLibraryAcrossTheGamesRanges) {
    for (double x = -40; x <= 40; x += 0.01237) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(dm::sin(x), std::sin(x), 1e-14);
        EXPECT_NEAR(dm::cos(x), std::cos(x), 1e-14);
        EXPECT_NEAR(dm::atan(x), std::atan(x), 1e-15);
        // As x goes from -40 to 40 the second argument falls from 23.1 to -16.9, changing sign at
        // x = 6.2, so results beyond a quarter turn are compared too.
        EXPECT_NEAR(dm::atan2(x, 3.1 - x * 0.5), std::atan2(x, 3.1 - x * 0.5), 1e-15);
        // A ratio is compared because exp(40) is about 2.4e17, where neighbouring doubles lie far
        // more than 1e-14 apart.
        EXPECT_NEAR(dm::exp(x) / std::exp(x), 1.0, 1e-14);
        if (x > 0) {
            EXPECT_NEAR(dm::log(x), std::log(x), 1e-14);
            EXPECT_NEAR(dm::pow(x, 1.37) / std::pow(x, 1.37), 1.0, 1e-13);
        }
        if (std::fabs(x) <= 1) {
            EXPECT_NEAR(dm::asin(x), std::asin(x), 1e-14);
        }
    }
    for (int n = -6; n <= 6; ++n) EXPECT_EQ(dm::pow(0.75, n), std::pow(0.75, n)) << n;  // whole powers are products
}

TEST(DetMath, EdgesAreTheUsualOnes) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double got, want;
    };
    const Case cases[] = {
        {dm::atan2(0.0, -1.0), M_PI},   {dm::atan2(-0.0, -1.0), -M_PI}, {dm::atan2(1.0, 0.0), M_PI / 2},
        {dm::atan2(-1.0, 0.0), -M_PI / 2}, {dm::atan2(inf, inf), M_PI / 4}, {dm::atan2(1.0, -inf), M_PI},
        {dm::asin(1.5), M_PI / 2},      {dm::exp(-1000.0), 0.0},         {dm::exp(1000.0), inf},
        {dm::log(0.0), -inf},           {dm::pow(2.0, -10.0), 1.0 / 1024}, {dm::pow(0.0, 2.5), 0.0},
        {dm::sin(0.0), 0.0},            {dm::cos(0.0), 1.0},
    };
    // EXPECT_DOUBLE_EQ accepts a few units in the last place and matches equal infinities. NaN
    // equals nothing, itself included, so those cases are checked with isnan below.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_DOUBLE_EQ(cases[i].got, cases[i].want) << i;
    EXPECT_TRUE(std::isnan(dm::sin(inf)));
    EXPECT_TRUE(std::isnan(dm::log(-1.0)));
    EXPECT_TRUE(std::isnan(dm::pow(-2.0, 0.5)));
}

}  // namespace
