// Statistical distributions against SciPy's values (tests/fixtures/
// distrib_reference.py), closed forms and their own inverses. The regularised
// incomplete beta function takes ln B(a, b) from Lanczos's series, good to about
// 2e-10 (Press et al., Numerical Recipes, section 6.1); so I_x and the F and t
// distributions built on it carry relative errors up to some 1e-9, while the
// incomplete gamma function (Stirling's series for ln Gamma) is good to rounding.
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/distrib.h"
#include "numerics/machar.h"

namespace {

void DistribExpectRel(double got, double want, double rel, const char* what)
{
    EXPECT_NEAR(got, want, rel * std::fabs(want)) << what;
}

TEST(Distrib, TabulatedQuantilesOfTAndF)
{
    // The two-sided 95% point of t with 10 degrees of freedom. 2.2281388519649385 is
    // scipy.special.stdtrit's value; SciPy's own t.cdf puts it at 0.9749999999991, and
    // the root through scipy.special.betaincinv is 2.228138851986275, which the
    // bisection matches to rounding.
    double t = tdist_quantile(10.0, 0.95);
    EXPECT_NEAR(t, 2.2281388519649385, 3e-11);
    EXPECT_NEAR(t, 2.228138851986275, 1e-13);
    EXPECT_NEAR(tdist_p(10.0, t), 0.975, 1e-16);
    // F(5, 10) at 0.95: 3.3258345304130112 (scipy.stats.f.ppf).
    DistribExpectRel(fdist_quantile(5.0, 10.0, 0.95), 3.3258345304130112, 5e-14, "F(5,10,0.95)");
}

TEST(Distrib, LogGamma)
{
    struct Case {
        double x, lng;
    };
    const Case cases[] = {{0.5, 0.5723649429247},          {1.5, -0.12078223763524526},
                          {3.0, 0.6931471805599453},       {7.25, 7.0521854507385395},
                          {10.0, 12.801827480081469},      {0.01, 4.599479878042022},
                          {123.456, 469.6055471299295},    {1000000.0, 12815504.569147611}};
    for (const auto& c : cases) {
        EXPECT_NEAR(gammln(c.x), c.lng, 4e-15 * std::fmax(1.0, std::fabs(c.lng)));
        // Lanczos's series is good to about 2e-10 (Press et al., section 6.1).
        EXPECT_NEAR(gammln_lanczos(c.x), c.lng, 2e-10 * std::fmax(1.0, std::fabs(c.lng)));
    }
    // Beyond 1e154, where x^2 overflows, only Stirling's leading terms count.
    DistribExpectRel(gammln(1e200), 4.595170185988092e+202, 1e-15, "gammln 1e200");
    DistribExpectRel(gammln(1e305), 7.01288453363184e+307, 1e-15, "gammln 1e305");
    EXPECT_EQ(gammln(1.0), 0.0);
    EXPECT_EQ(gammln(2.0), 0.0);
    EXPECT_NEAR(gammln(0.5), std::log(std::sqrt(M_PI)), 2e-15);
}

TEST(Distrib, IncompleteBetaAndGamma)
{
    struct BetaCase {
        double a, b, x, i;
    };
    const BetaCase beta[] = {{0.5, 0.5, 0.3, 0.3690101195655454},  {2.0, 3.0, 0.4, 0.5247999999999999},
                             {5.0, 1.5, 0.9, 0.7761721343162157},  {10.0, 20.0, 0.2, 0.049263517304212585},
                             {0.7, 4.0, 0.05, 0.32684521087402896}, {50.0, 50.0, 0.55, 0.8413478010629016}};
    for (const auto& c : beta) {
        double i = betai(c.a, c.b, c.x);
        DistribExpectRel(i, c.i, 1e-9, "betai");
        EXPECT_NEAR(i + betai(c.b, c.a, 1.0 - c.x), 1.0, 4e-16);
        EXPECT_NEAR(betai_inv(c.a, c.b, i), c.x, 1e-14);
        EXPECT_NEAR(beta_quantile(c.a, c.b, i), c.x, 1e-14);
    }
    EXPECT_EQ(betai(2.0, 3.0, 0.0), 0.0);
    EXPECT_EQ(betai(2.0, 3.0, 1.0), 1.0);
    EXPECT_EQ(beta_quantile(2.0, 3.0, 0.0), 0.0);
    EXPECT_EQ(beta_quantile(2.0, 3.0, 1.0), 1.0);

    struct GammaCase {
        double a, x, p;
    };
    const GammaCase gamma[] = {{0.5, 0.2, 0.47291074313446196}, {1.0, 1.0, 0.6321205588285577},
                               {3.0, 2.5, 0.45618688411667035}, {3.0, 7.0, 0.9703638361194782},
                               {10.0, 12.0, 0.7576078383294875}, {25.0, 10.0, 4.694938142679987e-05}};
    for (const auto& c : gamma) {
        DistribExpectRel(gammp(c.a, c.x), c.p, 1e-13, "gammp");
        DistribExpectRel(gammp_inv(c.a, c.p), c.x, 1e-12, "gammp_inv");
        // The continued fraction is meant for x >= a + 1; far below it converges
        // too slowly to give the complement to rounding.
        if (c.x > 0.5 * c.a) {
            EXPECT_NEAR(gser(c.a, c.x) + gcf(c.a, c.x), 1.0, 1e-14);
        }
    }
    EXPECT_EQ(gammp(2.0, 0.0), 0.0);
    EXPECT_EQ(gammp(2.0, -1.0), 0.0);
    EXPECT_EQ(gammp(2.0, HUGE_VAL), 1.0);
}

TEST(Distrib, ChiSquare)
{
    DistribExpectRel(chi2_p(1.0, 3.841458820694124), 0.95, 1e-14, "chi2_p 1");
    DistribExpectRel(chi2_p(5.0, 4.0), 0.4505840486472198, 1e-13, "chi2_p 5");
    DistribExpectRel(chi2_p(20.0, 31.41), 0.9499947607976849, 1e-13, "chi2_p 20");
    DistribExpectRel(chi2_quantile(1.0, 0.95), 3.841458820694124, 1e-13, "chi2_quantile 1");
    DistribExpectRel(chi2_quantile(10.0, 0.99), 23.209251158954356, 1e-13, "chi2_quantile 10");
    DistribExpectRel(chi2_quantile(30.0, 0.9973), 56.04223423971057, 1e-13, "chi2_quantile 30");
    DistribExpectRel(chi2_quantile(3.0, 0.01), 0.11483180189911707, 1e-12, "chi2_quantile 3");
    for (double df : {1.0, 4.0, 17.0}) {
        EXPECT_EQ(chi2_p(df, 0.0), 0.0);
        EXPECT_EQ(chi2_quantile(df, 0.0), 0.0);
    }
    // Two degrees of freedom: P = 1 - exp(-x/2), so the quantile is -2 ln(1 - p).
    for (double p : {0.1, 0.5, 0.9, 0.99})
        DistribExpectRel(chi2_quantile(2.0, p), -2.0 * std::log1p(-p), 4e-15, "chi2_quantile 2");
}

// Arguments at the ends of the double range, with SciPy's P and Q (gammainc and
// gammaincc; chi2.cdf and chi2.sf): tails down to subnormal values, and a chi-square
// far beyond the range of the continued fraction's squares (the X^2 of a fit to an
// sM(s) point of 2e86), which gives P = 1 and Q = 0 instead of an overflow.
TEST(Distrib, ExtremeArgumentsGiveTheTails)
{
    struct Case {
        double a, x, p, q;
    };
    const Case gamma[] = {{0.5, 700.0, 1.0, 2.1010145162644003e-306},
                          {3.0, 600.0, 1.0, 4.786642678691298e-256},
                          {2.0, 1e-310, 0.0, 1.0},
                          {50.0, 1000.0, 1.0, 0.0},
                          {1e6, 1.01e6, 1.0, 1.0606997477586818e-23}};
    for (const auto& c : gamma) {
        EXPECT_EQ(gammp(c.a, c.x), c.p) << c.a << " " << c.x;
        // The factor exp(a ln x - x - ln Gamma(a)) keeps the rounding of its terms:
        // some 1e-9 of Q at a = 1e6.
        if (c.x >= c.a + 1.0) DistribExpectRel(gcf(c.a, c.x), c.q, 1e-8, "gcf");
    }
    const Case chi2[] = {{7.0, 4.8312e172, 1.0, 0.0},    {1e3, 1e300, 1.0, 0.0},
                         {1.0, 1.7e308, 1.0, 0.0},       {3.0, 1e-300, 0.0, 1.0},
                         {1.0, 1e-310, 7.978845608028836e-156, 1.0},
                         {1e5, 1.03e5, 0.9999999999847109, 1.5289130117302242e-11}};
    for (const auto& c : chi2) {
        DistribExpectRel(chi2_p(c.a, c.x), c.p, 1e-13, "chi2_p");
        if (c.x >= c.a + 2.0) DistribExpectRel(gcf(c.a / 2.0, c.x / 2.0), c.q, 1e-9, "chi-square tail");
    }
    EXPECT_EQ(chi2_p(3.0, MathInfo.xmax), 1.0);
    EXPECT_EQ(gcf(0.5, MathInfo.xmax), 0.0);
}

TEST(Distrib, FAndT)
{
    DistribExpectRel(fdist_q(5.0, 10.0, 2.0), 0.8358050491002613, 1e-9, "fdist_q");
    DistribExpectRel(fdist_q(1.0, 30.0, 4.17), 0.9499774113555987, 1e-9, "fdist_q");
    DistribExpectRel(fdist_q(12.0, 7.0, 0.5), 0.13918794587024988, 1e-9, "fdist_q");
    DistribExpectRel(fdist_quantile(2.0, 8.0, 0.99), 8.649110640673515, 5e-9, "fdist_quantile");
    DistribExpectRel(fdist_quantile(7.0, 3.0, 0.5), 1.1481791128885994, 5e-9, "fdist_quantile");
    EXPECT_EQ(fdist_quantile(3.0, 9.0, 0.0), 0.0);

    DistribExpectRel(tdist_p(3.0, -1.5), 0.11529193262241141, 1e-9, "tdist_p");
    DistribExpectRel(tdist_p(30.0, 0.7), 0.7553397782501642, 1e-9, "tdist_p");
    DistribExpectRel(tdist_quantile(1.0, 0.9), 6.313751514800932, 5e-9, "tdist_quantile");
    DistribExpectRel(tdist_quantile(4.0, 0.99), 4.604094871415897, 5e-9, "tdist_quantile");
    DistribExpectRel(tdist_quantile(25.0, 0.6827), 1.0204266029151343, 5e-9, "tdist_quantile");
    EXPECT_EQ(tdist_quantile(10.0, 0.5), 0.0);
    // Below 0.5 the result is negative and its magnitude the two-sided point of p itself.
    double t05 = tdist_quantile(10.0, 0.05);
    EXPECT_LT(t05, 0.0);
    EXPECT_NEAR(2.0 * tdist_p(10.0, -t05) - 1.0, 0.05, 1e-14);
    for (double df : {1.0, 7.0}) {
        EXPECT_EQ(tdist_p(df, 0.0), 0.5);
        for (double t : {0.3, 2.0, 40.0}) EXPECT_NEAR(tdist_p(df, t) + tdist_p(df, -t), 1.0, 4e-16);
    }
    // Arguments whose squares overflow give the limits, not a signal.
    EXPECT_EQ(tdist_p(5.0, 1e200), 1.0);
    EXPECT_EQ(tdist_p(5.0, -1e200), 0.0);
    EXPECT_EQ(fdist_q(5.0, 10.0, 1e300), 1.0);
}

TEST(Distrib, NormalProbabilities)
{
    // P(|Z| <= z) for a standard normal Z is P(1/2, z^2/2); the one, two and three
    // sigma contents and the 95% point 1.959963984540054 (Abramowitz and Stegun 26.2).
    struct Case {
        double z, p;
    };
    const Case cases[] = {{1.0, 0.6826894921370859}, {2.0, 0.9544997361036416},
                          {3.0, 0.9973002039367398}, {1.959963984540054, 0.95}};
    for (const auto& c : cases) {
        DistribExpectRel(gammp(0.5, c.z * c.z / 2.0), c.p, 1e-14, "normal content");
        DistribExpectRel(chi2_p(1.0, c.z * c.z), c.p, 1e-14, "chi-square of one");
        DistribExpectRel(std::sqrt(chi2_quantile(1.0, c.p)), c.z, 1e-13, "normal point");
    }
}

TEST(Distrib, ProbabilityOneIsUnbounded)
{
    const double big = MathInfo.xmax;
    EXPECT_EQ(fdist_quantile(5.0, 10.0, 1.0), big);
    EXPECT_EQ(tdist_quantile(10.0, 1.0), big);
    EXPECT_EQ(tdist_quantile(10.0, -1.0), -big);
    EXPECT_EQ(chi2_quantile(3.0, 1.0), big);
    EXPECT_EQ(gammp_inv(3.0, 1.0), big);
}

TEST(DistribDeathTest, BadArgumentsEndTheRun)
{
    const double nan = std::nan("");
    EXPECT_EXIT(gammln(-1.0), testing::ExitedWithCode(1), "Gamma log error. Negative argument.");
    EXPECT_EXIT(gammln(0.0), testing::ExitedWithCode(1), "Gamma log error. Invalid argument \\(0\\)");
    EXPECT_EXIT(gammln(nan), testing::ExitedWithCode(1), "Gamma log error. Invalid argument \\(nan\\)");
    EXPECT_EXIT(fdist_quantile(5.0, 10.0, 1.5), testing::ExitedWithCode(1), "Probability incorrect!");
    EXPECT_EXIT(fdist_quantile(5.0, 10.0, nan), testing::ExitedWithCode(1), "Probability incorrect!");
    EXPECT_EXIT(tdist_quantile(10.0, -1.2), testing::ExitedWithCode(1), "Probability incorrect!");
    EXPECT_EXIT(tdist_p(-2.0, 1.0), testing::ExitedWithCode(1), "Probability incorrect!");
    EXPECT_EXIT(fdist_q(5.0, 10.0, -1.0), testing::ExitedWithCode(1), "Probability incorrect!");
    EXPECT_EXIT(beta_quantile(2.0, 3.0, 2.0), testing::ExitedWithCode(1), "Probability incorrect!");
    EXPECT_EXIT(chi2_quantile(3.0, 1.5), testing::ExitedWithCode(1), "Probability incorrect!");
    EXPECT_EXIT(chi2_quantile(0.0, 0.5), testing::ExitedWithCode(1),
                "chi2_quantile> Invalid degrees of freedom \\(0\\)");
    EXPECT_EXIT(chi2_p(4.0, nan), testing::ExitedWithCode(1), "chi2_p> Invalid x \\(nan\\)");
    EXPECT_EXIT(tdist_p(4.0, nan), testing::ExitedWithCode(1), "tdist_p> Invalid t \\(nan\\)");
    EXPECT_EXIT(gser(2.0, nan), testing::ExitedWithCode(1), "gser> Invalid x \\(nan\\)");
    EXPECT_EXIT(gcf(nan, 2.0), testing::ExitedWithCode(1), "gcf> Invalid a \\(nan\\)");
    // A subnormal shape has no finite reciprocal.
    EXPECT_EXIT(chi2_p(1e-310, 2.0), testing::ExitedWithCode(1),
                "chi2_p> Invalid degrees of freedom \\(1e-310\\)");
    EXPECT_EXIT(betai(2.0, nan, 0.5), testing::ExitedWithCode(1), "betai> Invalid b \\(nan\\)");
    EXPECT_EXIT(betacf(2.0, 3.0, 0.0), testing::ExitedWithCode(1), "betacf> Invalid x \\(0\\)");
    EXPECT_EXIT(fdist_quantile(0.0, 10.0, 0.5), testing::ExitedWithCode(1),
                "fdist_quantile> Invalid degrees of freedom \\(0\\)");
}

}  // namespace
