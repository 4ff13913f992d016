// The bisquare re-weighting of the robust refinement: the median of the non-zero
// absolute residuals, the scaled residuals and their deviations. Expected numbers by
// hand: residuals 1, 2, 3, 4, 100 have the median 3 and the scale 1.4826 * 3 = 4.4478;
// d = 1/4.4478 gives 1 / (1 - d^2 / 4.685^2) = 1.0023082.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerics/machar.h"
#include "refine/minrobust.h"

TEST(Robust, FactorsFromTheMedianOfNonZeroResiduals)
{
    // Signs do not matter; the exact 0 neither counts for the median nor moves.
    const std::vector<double> resid = {1.0, -2.0, 0.0, 3.0, -4.0, 100.0};
    std::vector<double> factor(resid.size(), -1.0);
    EXPECT_DOUBLE_EQ(MinRobustFactors(resid, factor), 3.0);
    const double scale = 1.4826 * 3.0;
    EXPECT_NEAR(factor[0], 1.0023082, 1e-7);
    EXPECT_DOUBLE_EQ(factor[2], 1.0);
    for (std::size_t i : {0u, 1u, 3u, 4u}) {
        const double d = std::fabs(resid[i]) / scale;
        const double w = (1.0 - d * d / (4.685 * 4.685)) * (1.0 - d * d / (4.685 * 4.685));
        EXPECT_NEAR((1.0 / factor[i]) * (1.0 / factor[i]), w, 1e-12) << i;
    }
    // The outlier keeps the largest double and weighs exactly 0.
    EXPECT_EQ(factor[5], MathInfo.xmax);
    EXPECT_EQ((1.0 / factor[5]) * (1.0 / factor[5]), 0.0);
}

TEST(Robust, FactorAtAndBeyondTheTuningConstant)
{
    EXPECT_DOUBLE_EQ(MinRobustFactor(0.0), 1.0);
    // d = c takes the formula: a very large but finite factor.
    const double atC = MinRobustFactor(4.685);
    EXPECT_TRUE(std::isfinite(atC));
    EXPECT_GT(atC, 1e15);
    EXPECT_LT(atC, MathInfo.xmax);
    EXPECT_EQ(MinRobustFactor(std::nextafter(4.685, 5.0)), MathInfo.xmax);
}

TEST(Robust, NoMedianLeavesTheFactorsAlone)
{
    const std::vector<std::vector<double>> cases = {{}, {0.0, 0.0, 0.0}, {0.0, 2.0}};
    for (const auto& resid : cases) {
        std::vector<double> factor(resid.size(), 7.0);
        EXPECT_EQ(MinRobustFactors(resid, factor), 0.0);
        for (double f : factor) EXPECT_EQ(f, 7.0);
    }
}
