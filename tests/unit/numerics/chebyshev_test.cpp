// Chebyshev series: coefficients, value, derivative and integral of the series of exp
// against 2 I_k(1) (scipy, tests/fixtures/numerics_reference.py) and closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "numerics/chebyshev.h"

namespace {
double Exp(void*, double x) { return std::exp(x); }
double Identity(void*, double x) { return x; }

// exp(x) = I_0(1) + 2 sum I_k(1) T_k(x): in the series' convention c_k = 2 I_k(1).
const double ExpCoef[15] = {2.5321317555040168,     1.1303182079849701,    0.27149533953407662,
                            0.04433684984866381,    0.0054742404420937332, 0.00054292631191394378,
                            4.4977322954295149e-05, 3.1984364624019905e-06, 1.9921248066727955e-07,
                            1.1036771725517344e-08, 5.5058960796737474e-10, 2.4979566169849825e-11,
                            1.03915223067857e-12,   3.9912633564144015e-14, 1.4237580108256572e-15};
} // namespace

TEST(Chebyshev, SeriesOfExpItsDerivativeAndIntegral)
{
    double c[15];
    chebft(c, 15, Exp, nullptr, -1.0, 1.0);
    for (int k = 0; k < 15; k++) EXPECT_NEAR(c[k], ExpCoef[k], 1e-15) << k;
    for (double x = -1.0; x <= 1.0; x += 0.0625) EXPECT_NEAR(chebev(c, 15, -1.0, 1.0, x), std::exp(x), 1e-12) << x;

    // The derivative series is exp again (one term shorter in effect).
    double d[15];
    chder(c, d, 15, -1.0, 1.0);
    EXPECT_EQ(d[14], 0.0);
    for (double x = -1.0; x <= 1.0; x += 0.125) EXPECT_NEAR(chebev(d, 15, -1.0, 1.0, x), std::exp(x), 1e-11) << x;

    // The integral over [-1, 1] from the coefficients, with the integral of T_k being
    // 2 / (1 - k^2) for even k and 0 for odd k: e - 1/e.
    double integral = c[0];
    for (int k = 2; k < 15; k += 2) integral += c[k] * 2.0 / (1.0 - k * k);
    EXPECT_NEAR(integral, std::exp(1.0) - std::exp(-1.0), 1e-14);

    // On another interval the derivative carries the factor 2 / (b - a).
    double e[12], de[12];
    chebft(e, 12, Exp, nullptr, 0.5, 2.5);
    chder(e, de, 12, 0.5, 2.5);
    EXPECT_NEAR(chebev(de, 12, 0.5, 2.5, 1.7), std::exp(1.7), 1e-9);
}

TEST(Chebyshev, SecondDerivativeBasisMatchesTheTwiceDifferentiatedSeries)
{
    // The refinement penalises d2/dx2 of a series through chder twice and its
    // coefficient derivatives through chebbasis_d2: both must be the same function.
    const double a = 0.2, b = 3.0;
    double c[8] = {0.7, -1.1, 0.4, 2.0, -0.3, 0.15, 0.05, -0.02}, d1[8], d2[8], t2[8];
    chder(c, d1, 8, a, b);
    chder(d1, d2, 8, a, b);
    for (double x : {0.2, 0.9, 1.6, 2.45, 3.0}) {
        chebbasis_d2(t2, 8, a, b, x);
        double s = 0.0;
        for (int k = 0; k < 8; k++) s += c[k] * t2[k];
        EXPECT_NEAR(s, chebev(d2, 8, a, b, x), 1e-11) << x;
    }
}

TEST(Chebyshev, HandValues)
{
    double c[3];
    chebft(c, 3, Identity, nullptr, 0.0, 2.0);
    EXPECT_NEAR(c[0], 2.0, 1e-15);
    EXPECT_NEAR(c[1], 1.0, 1e-15);
    EXPECT_NEAR(c[2], 0.0, 1e-15);
    EXPECT_NEAR(chebev(c, 3, 0.0, 2.0, 0.3), 0.3, 1e-15);
    EXPECT_NEAR(chebev(c, 3, 0.0, 2.0, 0.0), 0.0, 1e-15);  // both ends are in range
    EXPECT_NEAR(chebev(c, 3, 0.0, 2.0, 2.0), 2.0, 1e-15);

    const double sq[3] = {1.0, 0.0, 0.5};  // x^2 on [-1, 1]
    double dsq[3];
    chder(sq, dsq, 3, -1.0, 1.0);
    EXPECT_EQ(dsq[0], 0.0);
    EXPECT_EQ(dsq[1], 2.0);
    EXPECT_EQ(dsq[2], 0.0);

    EXPECT_EQ(chebtn(2, -1.0, 1.0, 0.5), -0.5);
    EXPECT_EQ(chebtn(0, 3.0, 4.0, 3.5), 1.0);
    EXPECT_EQ(chebtn(-1, 3.0, 4.0, 3.5), 0.0);

    double t[4], t2[5];
    chebbasis(t, 4, -1.0, 1.0, 0.5);
    const double wantT[] = {0.5, 0.5, -0.5, -1.0};
    for (int k = 0; k < 4; k++) EXPECT_EQ(t[k], wantT[k]) << k;
    chebbasis_d2(t2, 5, -1.0, 1.0, 0.5);
    const double wantT2[] = {0.0, 0.0, 4.0, 12.0, 8.0};
    for (int k = 0; k < 5; k++) EXPECT_EQ(t2[k], wantT2[k]) << k;

    // A single term writes only its own element.
    double one[2] = {0.0, 99.0};
    chebbasis(one, 1, -1.0, 1.0, 0.5);
    EXPECT_EQ(one[0], 0.5);
    EXPECT_EQ(one[1], 99.0);
    chebbasis_d2(one, 1, -1.0, 1.0, 0.5);
    EXPECT_EQ(one[1], 99.0);
    chder(sq, one, 1, -1.0, 1.0);
    EXPECT_EQ(one[0], 0.0);
    EXPECT_EQ(one[1], 99.0);
}

TEST(Chebyshev, OutOfRangeAndEmptyIntervalsEndTheRun)
{
    static const double c[3] = {1.0, 2.0, 3.0};
    static double t[3];
    const double past = 2.0 + 1e-9 * 2.0;
    struct Case {
        std::function<void()> run;
        const char* msg;
    };
    const Case cases[] = {
        {[&] { chebev(c, 3, 0.0, 2.0, past); }, "chebev> x=2\\.000000e\\+00 not in range \\(0\\.000000e\\+00,2\\.000000e\\+00\\)"},
        {[] { chebtn(2, 0.0, 2.0, -0.5); }, "chebev> x=-5\\.000000e-01 is not in range \\("},
        {[] { chebbasis(t, 3, 0.0, 2.0, 3.0); }, "chebev> x=3\\.000000e\\+00 in not in range \\("},
        {[] { chebbasis_d2(t, 3, 0.0, 2.0, 3.0); }, "chebev> x=3\\.000000e\\+00 in not in range \\("},
        {[] { chebev(c, 3, 1.0, 1.0, 1.0); }, "chebev> Empty range \\(1\\.000000e\\+00,1\\.000000e\\+00\\)"},
        {[] { chder(c, t, 3, 1.0, 1.0); }, "chder> Empty range \\("},
        // No number, or an interval whose mapping would overflow.
        {[&] { chebev(c, 3, 0.0, 2.0, std::nan("")); }, "chebev> x=nan not in range \\("},
        {[] { chebev(c, 3, -1.7e308, 1.7e308, 0.0); },
         "chebev> Range \\(-1\\.700000e\\+308,1\\.700000e\\+308\\) is out of range\\."},
        {[] { chebev(c, 3, 0.0, HUGE_VAL, 1.0); }, "chebev> Range \\(0\\.000000e\\+00,inf\\) is out of range\\."},
        {[] {
             static const double big[3] = {1.7e308, 1.7e308, 1.7e308};
             chebev(big, 3, 0.0, 2.0, 2.0);
         },
         "chebev> Value at x=2\\.000000e\\+00 is out of range \\(inf\\)\\."},
    };
    for (const Case& k : cases) EXPECT_EXIT(k.run(), testing::ExitedWithCode(1), k.msg);

    // A wide interval is fine: 1 + T1(x / 1e300) at x = 5e299 is 1.5.
    const double series[2] = {2.0, 1.0};
    EXPECT_DOUBLE_EQ(chebev(series, 2, -1e300, 1e300, 5e299), 1.5);
    EXPECT_DOUBLE_EQ(chebtn(2, -1e300, 1e300, 5e299), -0.5);
}
