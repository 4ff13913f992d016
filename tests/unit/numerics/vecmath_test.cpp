// The vector exponential and sine against the C library's, on every instruction set
// that this processor and the build offer, with the traps of the test binary on.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <hwy/targets.h>

#include "numerics/vecmath.h"

namespace {
// Arguments of the model intensities: damping exponents down to -1000 and sine
// arguments up to a few thousand; lengths that leave every possible tail.
std::vector<double> Args(bool sine, std::size_t n, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<double> x(n);
    for (double& v : x) {
        const double u = static_cast<double>(gen()) / 4294967296.0;
        v = sine ? 4000.0 * u - 2000.0 : -1000.0 * u * u * u + 5.0;
    }
    return x;
}

class VecMath : public testing::Test {
protected:
    void TearDown() override { hwy::SetSupportedTargetsForTest(0); }
};
} // namespace

TEST_F(VecMath, AgreesWithTheScalarRoutinesOnEveryTarget)
{
    const std::vector<std::int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(targets.empty());
    for (std::int64_t target : targets) {
        hwy::SetSupportedTargetsForTest(target);
        for (std::size_t n : {0u, 1u, 3u, 7u, 8u, 9u, 17u, 1000u}) {
            for (int fn = 0; fn < 3; fn++) {
                const bool sine = fn > 0;
                const std::vector<double> x = Args(sine, n, static_cast<std::uint32_t>(n) + 3);
                std::vector<double> y(n, -7.0);
                const int rc = fn == 0   ? VecExp(x.data(), y.data(), n)
                               : fn == 1 ? VecSin(x.data(), y.data(), n)
                                         : VecCos(x.data(), y.data(), n);
                EXPECT_EQ(rc, 0);
                for (std::size_t i = 0; i < n; i++) {
                    const double ref = fn == 0 ? std::exp(x[i]) : fn == 1 ? std::sin(x[i]) : std::cos(x[i]);
                    // exp within 2 ulp of the C library's; sine within 1e-15 absolute,
                    // which is what a sum of terms feels.
                    const double tol = sine ? 1e-15 : 4.5e-16 * ref;
                    EXPECT_NEAR(y[i], ref, tol) << VecMathTarget() << " n " << n << " x " << x[i];
                }
            }
        }
    }
}

TEST_F(VecMath, LanesOutOfRangeAndTraps)
{
    const double inf = std::numeric_limits<double>::infinity();
    // exp: far below the range of the library's reduction, above its bound, overflow,
    // not a number; the results are the scalar routine's and the traps stay on.
    const double xe[] = {-1e300, -800.0, 0.0, 705.0, 709.0, 710.0, 1.0};
    double ye[7];
    EXPECT_EQ(VecExp(xe, ye, 7), 1);
    EXPECT_EQ(ye[0], 0.0);
    EXPECT_EQ(ye[2], 1.0);
    EXPECT_NEAR(ye[3], std::exp(705.0), 1e-15 * std::exp(705.0));
    EXPECT_NEAR(ye[4], std::exp(709.0), 1e-15 * std::exp(709.0));
    EXPECT_EQ(ye[5], inf);
    EXPECT_EQ(VecExp(xe, ye, 5), 0);  // without the overflow
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double xn[] = {1.0, nan};
    EXPECT_EQ(VecExp(xn, ye, 2), 1);
    EXPECT_TRUE(std::isnan(ye[1]));

    // sine beyond +-39000 falls back to the scalar sine, lane for lane exact.
    const double xs[] = {1e5, -3e6, 0.5, 12345.0, 40000.5};
    double ys[5];
    EXPECT_EQ(VecSin(xs, ys, 5), 0);
    for (int i = 0; i < 5; i++) EXPECT_NEAR(ys[i], std::sin(xs[i]), 1e-15) << xs[i];
    const double xi[] = {inf};
    EXPECT_EQ(VecSin(xi, ys, 1), 1);
    EXPECT_TRUE(std::isnan(ys[0]));

    // A lane's result does not depend on its neighbours: in range beside out of range,
    // in a full vector or in the padded tail, it is the value of the lane alone.
    const double mixed[] = {0.3, 1e5, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0};
    double ym[11], one;
    VecSin(mixed, ym, 11);
    for (int i = 0; i < 11; i++) {
        VecSin(&mixed[i], &one, 1);
        EXPECT_EQ(ym[i], one) << i;
    }

    // The calls leave the traps of the binary as they found them.
    const int trapped = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
    EXPECT_EQ(fegetexcept() & trapped, trapped);
}
