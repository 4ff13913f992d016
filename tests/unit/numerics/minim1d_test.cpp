// Bracketing of a minimum and golden-section search on a parabola and on cos.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "numerics/minim1d.h"

namespace {
double Parabola(void* ctx, double x)
{
    double c = *static_cast<double*>(ctx);
    return (x - c) * (x - c);
}
double Cos(void*, double x) { return std::cos(x); }
double Falling(void*, double x) { return -x; }
double FallingFast(void*, double x) { return -x * std::fabs(x); }

void ExpectBracket(double ax, double bx, double cx, double fa, double fb, double fc, double xmin)
{
    EXPECT_TRUE((ax < bx && bx < cx) || (cx < bx && bx < ax)) << ax << " " << bx << " " << cx;
    EXPECT_LE(fb, fa);
    EXPECT_LE(fb, fc);
    EXPECT_TRUE((ax - xmin) * (cx - xmin) < 0.0) << "bracket misses " << xmin;
}
} // namespace

TEST(Minimise, BracketAndGoldenSectionOnAParabola)
{
    // Started downhill and uphill (the start pair is swapped).
    double centre = 5.0;
    for (double start : {0.0, 1.0}) {
        double ax = start, bx = 1.0 - start, cx, fa, fb, fc;
        mnbrak(&ax, &bx, &cx, &fa, &fb, &fc, Parabola, &centre);
        ExpectBracket(ax, bx, cx, fa, fb, fc, 5.0);
        EXPECT_EQ(fb, Parabola(&centre, bx));
        double xmin = 0.0;
        double fmin = golden(Parabola, &xmin, &centre, ax, bx, cx, 1e-8);
        EXPECT_NEAR(xmin, 5.0, 1e-6);
        EXPECT_EQ(fmin, Parabola(&centre, xmin));
    }
}

TEST(Minimise, BracketAndGoldenSectionOnCos)
{
    double ax = 1.0, bx = 2.0, cx, fa, fb, fc;
    mnbrak(&ax, &bx, &cx, &fa, &fb, &fc, Cos, nullptr);
    ExpectBracket(ax, bx, cx, fa, fb, fc, std::numbers::pi);
    double xmin = 0.0;
    double fmin = golden(Cos, &xmin, nullptr, ax, bx, cx, 1e-9);
    EXPECT_NEAR(xmin, std::numbers::pi, 1e-7);
    EXPECT_NEAR(fmin, -1.0, 1e-14);
}

TEST(Minimise, GoldenSectionStopsWhereTheRelativeTestCannot)
{
    // A minimum at 0: the absolute test ends the search.
    double zero = 0.0, xmin = 1.0;
    golden(Parabola, &xmin, &zero, -1.0, 0.1, 1.0, 1e-8);
    EXPECT_LT(std::fabs(xmin), 1e-15);

    // A tolerance of 0 can never be met: the search ends when the section stops
    // shrinking.
    double one = 1.0;
    golden(Parabola, &xmin, &one, 0.0, 0.5, 3.0, 0.0);
    EXPECT_NEAR(xmin, 1.0, 1e-7);
}

TEST(Minimise, FunctionWithoutMinimumEndsTheRun)
{
    // Points on a line make the parabolic step divide by the smallest denominator;
    // the guard stops the widening before anything overflows.
    for (Obj1dFn f : {Falling, FallingFast}) {
        auto run = [f] {
            double ax = 0.0, bx = 1.0, cx, fa, fb, fc;
            mnbrak(&ax, &bx, &cx, &fa, &fb, &fc, f, nullptr);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(1), "mnbrak> No minimum found \\(x=");
    }
}

TEST(Minimise, LargestDoubleValuesBracketWithoutOverflow)
{
    // A function that marks the region below 5 with the largest double (as the
    // optimisation of weights does where a part is 0): the parabola through such
    // values would overflow, the golden steps go on and bracket the minimum at 10.
    auto marked = [](void*, double x) { return x < 5.0 ? std::numeric_limits<double>::max() : (x - 10.0) * (x - 10.0); };
    double ax = 1.0, bx = 4.0, cx, fa, fb, fc;
    mnbrak(&ax, &bx, &cx, &fa, &fb, &fc, marked, nullptr);
    ExpectBracket(ax, bx, cx, fa, fb, fc, 10.0);
    double xmin = 0.0;
    golden(marked, &xmin, nullptr, ax, bx, cx, 1e-8);
    EXPECT_NEAR(xmin, 10.0, 1e-6);
}

TEST(Minimise, HugeAbscissaeBracketWithoutOverflow)
{
    // Smoothing values scale with the data's intensities, and the criterion of such a
    // value may be tiny: the parabolic step is then finite, but the products that
    // would place it among abscissae beyond 1e154 overflow. 1/x + x/1e334 has its
    // minimum at 1e167; the bracket is checked by comparisons, for the same reason.
    auto tiny = [](void*, double x) { return x <= 0.0 ? 20.0 : 1.0 / x + x / 1e167 / 1e167; };
    double ax = 0.0, bx = 5.47e166, cx, fa, fb, fc;
    mnbrak(&ax, &bx, &cx, &fa, &fb, &fc, tiny, nullptr);
    EXPECT_TRUE((ax < bx && bx < cx) || (cx < bx && bx < ax)) << ax << " " << bx << " " << cx;
    EXPECT_LE(fb, fa);
    EXPECT_LE(fb, fc);
    EXPECT_NE(ax < 1e167, cx < 1e167) << "bracket misses 1e167";
    // 1/x falls on: the run ends with the routine's message.
    auto run = [] {
        auto falling = [](void*, double x) { return x <= 0.0 ? 20.0 : 1.0 / x; };
        double a = 0.0, b = 5.47e166, c, f1, f2, f3;
        mnbrak(&a, &b, &c, &f1, &f2, &f3, falling, nullptr);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), "mnbrak> No minimum found \\(x=");
}
