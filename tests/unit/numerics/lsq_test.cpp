// Linear least squares by SVD, polynomial least squares, and the Levenberg-Marquardt
// step, against exact fits and a damped step computed by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "num_test_util.h"
#include "numerics/lsq.h"

namespace {
// a[1] + a[2] x^2 + a[3] x: linear in its parameters; the tests hold a[2] fixed so
// that the spread of the covariance matrix has to move a row and a column.
void QuadModel(const RealVec& a, double* y, RealVec& dyda, int, double x)
{
    *y = a[1] + a[2] * x * x + a[3] * x;
    dyda[1] = 1.0;
    dyda[2] = x * x;
    dyda[3] = x;
}

void ExpModel(const RealVec& a, double* y, RealVec& dyda, int, double x)
{
    double e = std::exp(-a[2] * x);
    *y = a[1] * e;
    dyda[1] = e;
    dyda[2] = -a[1] * x * e;
}

IntVec Flags(std::initializer_list<int> f)
{
    IntVec ia(1, static_cast<long>(f.size()));
    long i = 1;
    for (int v : f) ia[i++] = v;
    return ia;
}
} // namespace

TEST(Svdfit, ReproducesAnExactCubic)
{
    const int n = 10, ma = 4;
    RealVec x(1, n), y(1, n), sig(1, n), a(1, ma), w(1, ma);
    for (int i = 1; i <= n; i++) {
        x[i] = 0.5 * (i - 3);
        y[i] = 1.0 - 2.0 * x[i] + 0.5 * x[i] * x[i] + 0.25 * x[i] * x[i] * x[i];
        sig[i] = i % 2 ? 0.5 : 2.0;
    }
    RealMat u(1, n, 1, ma), v(1, ma, 1, ma);
    double chisq = -1.0;
    svdfit(x, y, sig, n, a, ma, u, v, w, &chisq, fpoly);
    const double want[] = {1.0, -2.0, 0.5, 0.25};
    for (int j = 1; j <= ma; j++) EXPECT_NEAR(a[j], want[j - 1], 1e-12) << j;
    EXPECT_LT(chisq, 1e-24);
}

TEST(Svdfit, MoreParametersThanDistinctAbscissaeGiveTheMinimumNorm)
{
    // Rows (1, 0, 0) and (1, 1, 1): a1 = 1 and a1 + a2 + a3 = 3, shortest a2 = a3 = 1.
    RealVec x = VecFrom({0.0, 1.0, 0.0, 1.0}), y = VecFrom({1.0, 3.0, 1.0, 3.0});
    RealVec sig = VecFrom({1.0, 1.0, 1.0, 1.0}), a(1, 3), w(1, 3);
    RealMat u(1, 4, 1, 3), v(1, 3, 1, 3);
    double chisq = 0.0;
    svdfit(x, y, sig, 4, a, 3, u, v, w, &chisq, fpoly);
    EXPECT_NEAR(a[1], 1.0, 1e-14);
    EXPECT_NEAR(a[2], 1.0, 1e-14);
    EXPECT_NEAR(a[3], 1.0, 1e-14);
    int zeros = 0;
    for (int j = 1; j <= 3; j++) zeros += w[j] == 0.0;
    EXPECT_EQ(zeros, 1);
}

TEST(Svdfit, BasisFunctionsAndInvalidDeviations)
{
    RealVec p(1, 4);
    fpoly(p, 4, 2.0);
    EXPECT_EQ(p[1], 1.0);
    EXPECT_EQ(p[2], 2.0);
    EXPECT_EQ(p[3], 4.0);
    EXPECT_EQ(p[4], 8.0);
    fcube(p, 0, -3.0);
    EXPECT_EQ(p[1], -27.0);
    EXPECT_EQ(p[2], 2.0);

    // A zero deviation would divide by zero.
    auto run = [] {
        RealVec x = VecFrom({0.0, 1.0}), y = VecFrom({1.0, 2.0}), sig = VecFrom({1.0, 0.0});
        RealVec a(1, 2), w(1, 2);
        RealMat u(1, 2, 1, 2), v(1, 2, 1, 2);
        double chisq;
        svdfit(x, y, sig, 2, a, 2, u, v, w, &chisq, fpoly);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1),
                "svdfit> Invalid standard deviation \\(0\\.000000e\\+00\\) for point 2");
}

TEST(Svdfit, ValuesBeyondTheRangeOfTheFitEndTheRun)
{
    // x = 1e200 squares beyond the largest double; a NaN datum has no place in a fit.
    auto fit = [](double x2, double y2) {
        RealVec x = VecFrom({0.0, x2, 2.0}), y = VecFrom({1.0, y2, 5.0}), sig = VecFrom({1, 1, 1});
        RealVec a(1, 3), w(1, 3);
        RealMat u(1, 3, 1, 3), v(1, 3, 1, 3);
        double chisq;
        svdfit(x, y, sig, 3, a, 3, u, v, w, &chisq, fpoly);
    };
    EXPECT_EXIT(fit(1e200, 3.0), testing::ExitedWithCode(1),
                "svdfit> Value out of range for point 2 \\(x=1\\.000000e\\+200, y=3\\.000000e\\+00\\)");
    EXPECT_EXIT(fit(1.0, std::nan("")), testing::ExitedWithCode(1),
                "svdfit> Value out of range for point 2 \\(x=1\\.000000e\\+00, y=nan\\)");
}

// A polynomial of power 6 on s = 2..34 (161 points, deviations from 0.5 to 2),
// where raw powers of s have singular values down to 1e-10 of the largest: the fit
// is the polynomial itself, its coefficients of the powers of s are the polynomial's
// own, and polyev gives it between the points.
TEST(Polyfit, RecoversAPolynomialOfPowerSix)
{
    const double c[] = {1976.0, -268.0, 15.9, -0.506, 9.04e-3, -8.6e-5, 3.4e-7};
    auto P = [&](double s) {
        double v = 0.0;
        for (int j = 6; j >= 0; j--) v = v * s + c[j];
        return v;
    };
    const int n = 161, ma = 7;
    RealVec x(1, n), y(1, n), sig(1, n), a(1, ma);
    for (int i = 1; i <= n; i++) {
        x[i] = 2.0 + 0.2 * (i - 1);
        y[i] = P(x[i]);
        sig[i] = 0.5 + 1.5 * ((i * 7) % 11) / 10.0;
    }
    PolyLsq f;
    double chisq = -1.0;
    ASSERT_EQ(polyfit(x, y, sig, n, ma, f, &chisq), 0);
    EXPECT_EQ(f.rank, ma);
    for (int i = 1; i <= n; i++) EXPECT_NEAR(f.fit[i], y[i], 1e-13 * std::fabs(y[i])) << i;
    EXPECT_LT(chisq, 1e-20);
    polycoef(f, a);
    for (int j = 1; j <= ma; j++) EXPECT_NEAR(a[j], c[j - 1], 1e-9 * std::fabs(c[j - 1])) << j;
    for (double s : {2.1, 17.33, 33.9}) EXPECT_NEAR(polyev(f, s), P(s), 1e-12 * std::fabs(P(s))) << s;
}

// The power n - 1 through n points interpolates them, at any spacing of the points.
TEST(Polyfit, HighestPowerInterpolates)
{
    const int n = 33;
    RealVec x(1, n), y(1, n), sig(1, n);
    for (int i = 1; i <= n; i++) {
        x[i] = 2.0 + i + 0.3 * std::sin(1.7 * i);
        y[i] = 1500.0 * std::exp(-x[i] / 9.0) + 40.0 * std::sin(0.7 * x[i]);
        sig[i] = i == 5 ? 0.01 : 1.0;
    }
    PolyLsq f;
    double chisq = -1.0;
    ASSERT_EQ(polyfit(x, y, sig, n, n, f, &chisq), 0);
    EXPECT_EQ(f.rank, n);
    for (int i = 1; i <= n; i++) EXPECT_NEAR(f.fit[i], y[i], 1e-14 * 1500.0) << i;
    EXPECT_LT(chisq, 1e-20);
}

// Two distinct abscissae determine a straight line only: the fit is the line through
// them and the coefficient of x^2, which no point determines, is 0.
TEST(Polyfit, RepeatedAbscissaeDetermineALowerPower)
{
    RealVec x = VecFrom({0.0, 1.0, 0.0, 1.0}), y = VecFrom({1.0, 3.0, 1.2, 3.0});
    RealVec sig = VecFrom({1.0, 1.0, 1.0, 1.0}), a(1, 3);
    PolyLsq f;
    double chisq = -1.0;
    ASSERT_EQ(polyfit(x, y, sig, 4, 3, f, &chisq), 0);
    EXPECT_EQ(f.rank, 2);
    polycoef(f, a);
    EXPECT_NEAR(a[1], 1.1, 1e-14);
    EXPECT_NEAR(a[2], 1.9, 1e-14);
    EXPECT_EQ(a[3], 0.0);
    EXPECT_NEAR(chisq, 0.02, 1e-15);
    EXPECT_NEAR(polyev(f, 0.5), 2.05, 1e-14);

    // One abscissa: the weighted mean. A zero deviation would divide by zero.
    RealVec one = VecFrom({2.0, 2.0}), v = VecFrom({1.0, 4.0}), w = VecFrom({1.0, 2.0});
    ASSERT_EQ(polyfit(one, v, w, 2, 3, f, &chisq), 0);
    EXPECT_EQ(f.rank, 1);
    EXPECT_NEAR(polyev(f, 7.0), 1.6, 1e-14);
    auto run = [] {
        RealVec x = VecFrom({0.0, 1.0}), y = VecFrom({1.0, 2.0}), sig = VecFrom({1.0, 0.0});
        PolyLsq f;
        double chisq;
        polyfit(x, y, sig, 2, 2, f, &chisq);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1),
                "polyfit> Invalid standard deviation \\(0\\.000000e\\+00\\) for point 2");
}

TEST(Mrqmin, FirstStepIsTheHandComputedDampedStep)
{
    // Points (0, 1), (1, 3), (2, 5), unit deviations, a2 fixed at 0, start at 0:
    // alpha = [[3, 3], [3, 5]] over (a1, a3), beta = (9, 13), chi-square 35. With
    // lambda = 0.001 the step solves [[3.003, 3], [3, 5.005]] da = (9, 13).
    RealVec x = VecFrom({0.0, 1.0, 2.0}), y = VecFrom({1.0, 3.0, 5.0}), sig = VecFrom({1, 1, 1});
    RealVec a(1, 3);
    IntVec ia = Flags({1, 0, 1});
    RealMat covar(1, 3, 1, 3), alpha(1, 3, 1, 3);
    double chisq = 0.0, alamda = -1.0;
    mrqmin_gaussj(x, y, sig, 3, a, ia, 3, covar, alpha, &chisq, QuadModel, &alamda);

    const double det = 3.003 * 5.005 - 9.0;
    const double da1 = (5.005 * 9.0 - 3.0 * 13.0) / det;
    const double da3 = (3.003 * 13.0 - 3.0 * 9.0) / det;
    EXPECT_NEAR(a[1], da1, 1e-14);
    EXPECT_EQ(a[2], 0.0);
    EXPECT_NEAR(a[3], da3, 1e-14);
    double want = 0.0;
    for (int i = 1; i <= 3; i++) want += std::pow(y[i] - da1 - da3 * x[i], 2);
    EXPECT_NEAR(chisq, want, 1e-14);
    EXPECT_NEAR(alamda, 1e-4, 1e-19);  // lowered chi-square: lambda / 10

    // The closing call: covariance = inverse of alpha at the accepted parameters,
    // spread with a zero row and column for the fixed a2.
    alamda = 0.0;
    mrqmin_gaussj(x, y, sig, 3, a, ia, 3, covar, alpha, &chisq, QuadModel, &alamda);
    const RealMat wantCov = MatFrom(3, 3, {5.0 / 6, 0, -0.5, 0, 0, 0, -0.5, 0, 0.5});
    const RealMat wantAlpha = MatFrom(3, 3, {3, 0, 3, 0, 0, 0, 3, 0, 5});
    EXPECT_LT(MaxDiff(covar, wantCov, 3, 3), 1e-14);
    EXPECT_LT(MaxDiff(alpha, wantAlpha, 3, 3), 1e-14);
}

TEST(Mrqmin, AStepThatDoesNotLowerChiSquareRaisesLambda)
{
    // Starting at the exact solution the step is 0: chi-square stays 0, which is not
    // lower, so lambda goes up tenfold and the parameters stay.
    RealVec x = VecFrom({0.0, 1.0, 2.0}), y = VecFrom({1.0, 3.0, 5.0}), sig = VecFrom({1, 1, 1});
    RealVec a = VecFrom({1.0, 0.0, 2.0});
    IntVec ia = Flags({1, 0, 1});
    RealMat covar(1, 3, 1, 3), alpha(1, 3, 1, 3);
    double chisq = -1.0, alamda = -1.0;
    mrqmin_gaussj(x, y, sig, 3, a, ia, 3, covar, alpha, &chisq, QuadModel, &alamda);
    EXPECT_EQ(alamda, 0.001 * 10.0);
    EXPECT_EQ(chisq, 0.0);
    EXPECT_EQ(a[1], 1.0);
    EXPECT_EQ(a[3], 2.0);
    alamda = 0.0;
    mrqmin_gaussj(x, y, sig, 3, a, ia, 3, covar, alpha, &chisq, QuadModel, &alamda);
}

TEST(Mrqmin, ConvergesOnAnExponential)
{
    const int n = 10;
    RealVec x(1, n), y(1, n), sig(1, n);
    for (int i = 1; i <= n; i++) {
        x[i] = i - 1;
        y[i] = 2.0 * std::exp(-0.5 * x[i]);
        sig[i] = 0.1;
    }
    RealVec a = VecFrom({1.0, 0.2});
    IntVec ia = Flags({1, 1});
    RealMat covar(1, 2, 1, 2), alpha(1, 2, 1, 2);
    double chisq = 0.0, alamda = -1.0;
    for (int it = 0; it < 100 && alamda < 1e10; it++)
        mrqmin_gaussj(x, y, sig, n, a, ia, 2, covar, alpha, &chisq, ExpModel, &alamda);
    alamda = 0.0;
    mrqmin_gaussj(x, y, sig, n, a, ia, 2, covar, alpha, &chisq, ExpModel, &alamda);
    EXPECT_NEAR(a[1], 2.0, 1e-10);
    EXPECT_NEAR(a[2], 0.5, 1e-10);
    EXPECT_LT(chisq, 1e-20);
    EXPECT_GT(covar[1][1], 0.0);
    EXPECT_NEAR(covar[1][2], covar[2][1], 1e-18);
}
