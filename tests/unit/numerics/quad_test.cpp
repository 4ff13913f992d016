// Trapezoid and Romberg integration and Ridders' derivatives, against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/settings.h"
#include "num_test_util.h"
#include "numerics/deriv.h"
#include "numerics/quad.h"

namespace {
int Calls = 0;
double CountedCubic(double x)
{
    Calls++;
    return 4.0 * x * x * x - 3.0 * x * x + 2.0 * x - 1.0;  // integral over [0, 1]: 0
}
double QuadExp(double x) { return std::exp(x); }
double Linear(double x) { return 3.0 * x - 1.0; }
// An integrable singularity at 0 (valued 0 there): the trapezoid error falls only
// like the square root of the step, which Romberg cannot overcome in 20 stages.
double InvSqrt(double x) { return x > 0.0 ? 1.0 / std::sqrt(x) : 0.0; }

// The derivative callbacks: ptype chooses the function, every other argument is
// passed through and checked.
double Quantity(int ptype, int group, int /*qtype*/, int i, int j, int k, double x, int l, Molecule* mol)
{
    EXPECT_EQ(group, 7);
    EXPECT_EQ(i + j + k + l, 0 + 1 + 2 + 3);
    EXPECT_EQ(mol, nullptr);
    const double pi = std::numbers::pi;
    switch (ptype) {
    case 0: return std::sin(0.7 + x);
    case 1: return std::exp(1.0 + x);
    case 2: {
        // A torsion angle close to pi, reported in (-pi, pi]: it jumps across the
        // branch cut between x - h and x + h.
        double t = pi - 1e-5 + 0.3 * x;
        return t > pi ? t - 2.0 * pi : t;
    }
    case 3: return 42.0;
    default: {
        // Central differences cos(K ln h) that change sign with every step of 1.4.
        const double kk = pi / std::log(1.4);
        return x == 0.0 ? 0.0 : x * std::cos(kk * std::log(std::fabs(x)));
    }
    }
}

double Derivative(int ptype, int qtype, double target, double* err)
{
    *err = target;
    return dfridr(Quantity, err, ptype, 7, qtype, 0, 0.0, 1e-4, 1, 2, 3, nullptr);
}

struct DfridrDebug : testing::Test {
    NoLogFile noLog;
    int saved = Cfg.debug;
    void TearDown() override { Cfg.debug = saved; }
};
} // namespace

TEST(Trapz, TabulatedIntegrals)
{
    const double x[] = {0.0, 1.0, 2.0}, y[] = {0.0, 1.0, 2.0};
    EXPECT_EQ(trapz(y, x, 3), 2.0);
    EXPECT_EQ(trapz(y, x, 1), 0.0);
    const double xd[] = {2.0, 1.0, 0.0};
    EXPECT_EQ(trapz(y, xd, 3), -2.0);

    // Uneven steps: the rule is exact for a line; for exp on [0, 1] with n = 101 the
    // error is h^2 (e' (1) - e'(0)) / 12 to leading order.
    std::vector<double> xs, ys, es;
    for (int i = 0; i <= 100; i++) {
        double t = i / 100.0;
        xs.push_back(t * t);
        ys.push_back(Linear(t * t));
    }
    EXPECT_NEAR(trapz(ys.data(), xs.data(), 101), 0.5, 1e-14);
    xs.clear();
    for (int i = 0; i <= 100; i++) {
        xs.push_back(i / 100.0);
        es.push_back(std::exp(i / 100.0));
    }
    double err = trapz(es.data(), xs.data(), 101) - (std::exp(1.0) - 1.0);
    EXPECT_NEAR(err, 1e-4 * (std::exp(1.0) - 1.0) / 12.0, 1e-9);
}

TEST(Romberg, PolynomialsExpAndFailure)
{
    // A line is exact at every stage of the trapezoid rule.
    for (int n = 1; n <= 6; n++) EXPECT_NEAR(trapzd(Linear, -1.0, 2.0, n), 1.5, 1e-14) << n;

    // A cubic: the first extrapolation (stage 5, 2 + 1 + 2 + 4 + 8 = 17 points) is exact.
    Calls = 0;
    EXPECT_NEAR(qromb(CountedCubic, 0.0, 1.0), 0.0, 1e-15);
    EXPECT_EQ(Calls, 17);

    double e = qromb(QuadExp, 0.0, 1.0);
    EXPECT_NEAR(e, std::exp(1.0) - 1.0, 1e-6 * (std::exp(1.0) - 1.0));
    EXPECT_NEAR(qromb(QuadExp, 1.0, -2.0), std::exp(-2.0) - std::exp(1.0), 1e-6 * 3.0);

    EXPECT_EXIT(qromb(InvSqrt, 0.0, 1.0), testing::ExitedWithCode(1), "Romberg integration failed\\.");
}

double Huge(double)
{
    return 1e300;
}

TEST(Romberg, IntegralsBeyondTheLargestDoubleEndTheRun)
{
    // 1e300 over a length of 1e10 is 1e310: no double holds it.
    EXPECT_EXIT(qromb(Huge, 0.0, 1e10), testing::ExitedWithCode(1),
                "trapzd> Integral over \\(0\\.000000e\\+00,1\\.000000e\\+10\\) is out of range \\(inf\\)\\.");
    EXPECT_EXIT(qromb(Huge, -1e308, 1e308), testing::ExitedWithCode(1), "trapzd> Integral over ");
    // Up to the top of the range the integral is still exact.
    EXPECT_NEAR(qromb(Huge, 0.0, 1e8), 1e308, 1e292);
}

TEST(Dfridr, SmoothFunctionsAndATorsionAcrossTheBranchCut)
{
    double err = 0.0;
    EXPECT_NEAR(Derivative(0, 0, 1e-6, &err), std::cos(0.7), 1e-9);
    EXPECT_LE(err, 1e-6);
    EXPECT_NEAR(Derivative(1, 0, 1e-6, &err), std::exp(1.0), 1e-8);
    // qtype 3 and 4 wrap the difference: the slope 0.3, not a jump of 2 pi over 2h.
    for (int qtype : {3, 4}) EXPECT_NEAR(Derivative(2, qtype, 1e-6, &err), 0.3, 1e-9) << qtype;
    EXPECT_EQ(Derivative(3, 0, 1e-6, &err), 0.0);
    EXPECT_EQ(err, 0.0);

    EXPECT_EXIT(
        {
            double e2 = 1e-6;
            dfridr(Quantity, &e2, 0, 7, 0, 0, 0.0, 0.0, 1, 2, 3, nullptr);
        },
        testing::ExitedWithCode(1), "h must be nonzero in dfridr\\.");
}

TEST_F(DfridrDebug, UnreliableDerivativeIsZero)
{
    // Differences that flip sign from one step to the next: the extrapolation cannot
    // settle, its error estimate exceeds the value, and the derivative is reported as
    // 0 (with a line when debug is set).
    for (int level : {0, 1}) {
        Cfg.debug = level;
        double err = 0.0;
        testing::internal::CaptureStdout();
        double d = Derivative(4, 1, 1e-12, &err);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(d, 0.0);
        EXPECT_GT(err, 0.0);
        if (level == 0)
            EXPECT_EQ(out, "");
        else
            EXPECT_EQ(out.rfind("Warning! dP1(1,2,3,4)dg7=", 0), 0u) << out;
    }
}
