// The balance of two parts of X^2 that the optimisation of a weight minimises:
// (ln Q1 - ln Q2)^2, and the largest double where either part is 0 (never ln 0).
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/machar.h"
#include "refine/minoptalpha.h"

TEST(OptAlpha, BalanceOfTwoParts)
{
    const struct {
        double q1, q2, expected;
    } cases[] = {
        {4.9, 4.9, 0.0},
        {std::exp(1.0), 1.0, 1.0},
        {1.0, std::exp(2.0), 4.0},
        // Parts whose quotient leaves the double range.
        {1e-300, 1e300, (600.0 * std::log(10.0)) * (600.0 * std::log(10.0))},
        {0.0, 1.0, MathInfo.xmax},
        {1.0, 0.0, MathInfo.xmax},
        {0.0, 0.0, MathInfo.xmax},
    };
    for (const auto& c : cases) EXPECT_NEAR(MinAlphaBalance(c.q1, c.q2), c.expected, 1e-9 * (1.0 + c.expected)) << c.q1 << " " << c.q2;
}

TEST(OptAlpha, CountOfFunctionals)
{
    EXPECT_EQ(MinFuncCount(0), 0);
    EXPECT_EQ(MinFuncCount(1 | 4), 2);
    EXPECT_EQ(MinFuncCount(1 | 2 | 4 | 8), 4);
    EXPECT_EQ(MinFuncCount(16 | 2), 1);
}
