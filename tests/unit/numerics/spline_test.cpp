// Cubic splines, bicubic grids, the spline scale factor, Neville interpolation and
// the table hunts, against hand-computed splines and exactly reproduced polynomials.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "num_test_util.h"
#include "numerics/spline.h"

namespace {
double Cubic(double x) { return x * x * x - 2.0 * x * x + x + 1.0; }
double CubicSlope(double x) { return 3.0 * x * x - 4.0 * x + 1.0; }

struct SplineSpline {
    RealVec xa, ya, y2a;
    long n;
};

SplineSpline Make(const std::vector<double>& x, double (*f)(double), double yp1 = 1e30, double ypn = 1e30)
{
    SplineSpline s{VecFrom(x), RealVec(1, static_cast<long>(x.size())), RealVec(1, static_cast<long>(x.size())),
             static_cast<long>(x.size())};
    for (long i = 1; i <= s.n; i++) s.ya[i] = f(s.xa[i]);
    spline_y2(s.xa, s.ya, static_cast<int>(s.n), yp1, ypn, s.y2a);
    return s;
}

double SplineValue(const SplineSpline& s, double x)
{
    double y;
    splint_ran(s.xa, s.ya, s.y2a, s.n, &y, x);
    return y;
}

double Slope(const SplineSpline& s, double x)
{
    double dy;
    spld1y(s.xa, s.ya, s.y2a, static_cast<int>(s.n), &dy, x);
    return dy;
}
} // namespace

TEST(SplineSpline, NaturalHandCase)
{
    // Through (0, 0), (1, 1), (2, 0) with natural ends: (2/3) M2 = -2, so M2 = -3 and
    // on [0, 1] S(x) = 1.5 x - 0.5 x^3.
    SplineSpline s{VecFrom({0.0, 1.0, 2.0}), VecFrom({0.0, 1.0, 0.0}), RealVec(1, 3), 3};
    spline_y2(s.xa, s.ya, 3, 1e30, 1e30, s.y2a);
    EXPECT_EQ(s.y2a[1], 0.0);
    EXPECT_NEAR(s.y2a[2], -3.0, 1e-15);
    EXPECT_EQ(s.y2a[3], 0.0);
    // With M2 = -3, S(0.5) = 1.5 * 0.5 - 0.5 * 0.125 = 0.6875 and S'(x) = 1.5 - 1.5 x^2 gives
    // 1.125; these are the numbers checked here and on the next line.
    EXPECT_NEAR(SplineValue(s, 0.5), 0.6875, 1e-15);
    EXPECT_NEAR(Slope(s, 0.5), 1.125, 1e-15);
    EXPECT_NEAR(SplineValue(s, 1.5), 0.6875, 1e-15);  // symmetric
}

TEST(SplineSpline, NaturalLineAndClampedCubicAreReproduced)
{
    SplineSpline line = Make({-1.0, 0.3, 0.7, 2.0, 4.5}, [](double x) { return 0.5 - 2.0 * x; });
    // The natural spline of a straight line has zero second derivatives at every knot, so the line
    // is reproduced exactly, and so is its extension.
    for (long i = 1; i <= line.n; i++) EXPECT_NEAR(line.y2a[i], 0.0, 1e-15);
    // Inside and outside the table (the end segments are extrapolated).
    for (double x : {-3.0, -1.0, 0.5, 1.9, 4.5, 7.0}) {
        EXPECT_NEAR(SplineValue(line, x), 0.5 - 2.0 * x, 1e-13) << x;
        EXPECT_NEAR(Slope(line, x), -2.0, 1e-13) << x;
    }

    // With the true end slopes the spline of a cubic is the cubic itself.
    SplineSpline cubic = Make({0.0, 0.5, 1.3, 2.0, 3.0}, Cubic, CubicSlope(0.0), CubicSlope(3.0));
    // The step 0.125 lands exactly on the knots 0.5, 2.0 and 3.0, and the range runs half a unit
    // past both ends, so knots and extrapolation are both checked.
    for (double x = -0.5; x <= 3.5; x += 0.125) {
        EXPECT_NEAR(SplineValue(cubic, x), Cubic(x), 1e-13) << x;
        EXPECT_NEAR(Slope(cubic, x), CubicSlope(x), 1e-12) << x;
    }

    // The natural spline of the same cubic is not the cubic, but its slope is
    // continuous at the knots.
    SplineSpline nat = Make({0.0, 0.5, 1.3, 2.0, 3.0}, Cubic);
    // Natural ends force S'' = 0 at x = 0, while the cubic's second derivative there is 6 * 0 - 4
    // = -4, so the two curves must part near the first knot.
    EXPECT_GT(std::fabs(SplineValue(nat, 0.25) - Cubic(0.25)), 1e-3);
    // The points lie 1e-9 on either side of each knot, so a finite second derivative moves the
    // slope by only a few 1e-9; a jump in slope would break the 1e-7 bound.
    for (double knot : {0.5, 1.3, 2.0}) EXPECT_NEAR(Slope(nat, knot - 1e-9), Slope(nat, knot + 1e-9), 1e-7);
}

TEST(SplineSpline, RememberedBracketGivesTheFullSearchValues)
{
    std::vector<double> xs;
    // The 0.1 spacing jitters by 0.01 * (i % 3), so intervals range from 0.08 to 0.12; they stay
    // uneven but strictly increasing.
    for (int i = 0; i < 40; i++) xs.push_back(0.1 * i + 0.01 * (i % 3));
    SplineSpline s = Make(xs, [](double x) { return std::sin(x) + 0.1 * x * x; });
    // A rising series, a falling one and jumps, through knots and beyond both ends.
    std::vector<double> probe;
    for (double x = -0.3; x < 4.3; x += 0.0173) probe.push_back(x);
    for (double x = 4.2; x > -0.2; x -= 0.031) probe.push_back(x);
    for (double x : {0.0, xs[17], xs[39], 2.0, 0.05, 3.9, xs[1], -1.0, 5.0}) probe.push_back(x);
    // klo and khi carry over from one probe to the next, so each search starts from the previous
    // bracket. That covers small steps, reversals and long jumps.
    long klo = 1, khi = 2;
    for (double x : probe) {
        double y, dy;
        splint_sec(s.xa, s.ya, s.y2a, s.n, &y, &klo, x, &khi);
        // Bit-equal values are demanded: the remembered bracket must pick the same interval as the
        // full search.
        EXPECT_EQ(y, SplineValue(s, x)) << x;
        EXPECT_EQ(khi, klo + 1);
        // Only inside the table must the bracket enclose x; outside it, only the adjacency khi =
        // klo + 1 is checked.
        if (x >= s.xa[1] && x <= s.xa[s.n]) {
            EXPECT_LE(s.xa[klo], x);
            EXPECT_GE(s.xa[khi], x);
        }
        spld1y_sec(s.xa, s.ya, s.y2a, static_cast<int>(s.n), &dy, &klo, x, &khi);
        EXPECT_EQ(dy, Slope(s, x)) << x;
    }
    // From the start bracket straight past the end: the search runs up to n.
    klo = 1;
    khi = 2;
    double y;
    splint_sec(s.xa, s.ya, s.y2a, s.n, &y, &klo, 10.0, &khi);
    EXPECT_EQ(khi, s.n);
    EXPECT_EQ(y, SplineValue(s, 10.0));
}

TEST(SplineSpline, BadTablesAndBracketsEndTheRun)
{
    struct Case {
        const char* name;
        void (*run)();
        const char* msg;
    };
    // The table repeats 1.0 at points 2 and 3, giving a zero-width last interval. It is static so
    // that the capture-free lambdas, which convert to plain function pointers, can reach it.
    static const RealVec xs = VecFrom({0.0, 1.0, 1.0}), ys = VecFrom({0.0, 1.0, 2.0}), y2(1, 3);
    const Case cases[] = {
        {"splint_ran equal abscissae", [] { double y; splint_ran(xs, ys, y2, 3, &y, 1.0); },
         "splint_ran> H error\\."},
        {"spld1y equal abscissae", [] { double y; spld1y(xs, ys, y2, 3, &y, 1.0); },
         "spld1y> H error\\."},
        {"splint_sec equal abscissae",
         [] { long lo = 1, hi = 2; double y; splint_sec(xs, ys, y2, 3, &y, &lo, 1.0, &hi); },
         "splint_sec: The xa's must be distinct klo=2, khi=3 \\(x=1\\.000000, left=1, "
         "xa_left=0\\.000000, right=2, xa_right=1\\.000000\\)"},
        {"spld1y_sec unset bracket",
         [] { long lo = -1, hi = 2; double y; spld1y_sec(xs, ys, y2, 3, &y, &lo, 0.5, &hi); },
         "splint_sec: could not find limits klo and khi \\(x=0\\.500000, left=-1, xa_left=0\\.000000, "
         "right=2, xa_right=1\\.000000\\)"},
        {"splint_sec bracket beyond the table",
         [] { long lo = 2, hi = 9; double y; splint_sec(xs, ys, y2, 3, &y, &lo, 0.5, &hi); },
         "splint_sec: could not find limits klo and khi \\(x=0\\.500000, left=2, xa_left=1\\.000000, "
         "right=9, xa_right=0\\.000000\\)"},
        {"spline_y2 repeated abscissa",
         [] { RealVec out(1, 3); spline_y2(xs, ys, 3, 1e30, 1e30, out); },
         "spline_y2> Abscissae not increasing at point 3 \\(1\\.000000 after 1\\.000000\\)\\."},
        {"spline_y2 one point",
         [] { RealVec out(1, 1); spline_y2(xs, ys, 1, 1e30, 1e30, out); },
         "spline_y2> Too few points \\(1\\)\\."},
        {"polint repeated abscissa", [] { double y, dy; polint(xs, ys, 3, &y, &dy, 0.5); },
         "Error in polint"},
        {"splin2_sec evaluation before preparation",
         [] { RealMat g(1, 2, 1, 2); double y; splin2_sec(xs, xs, g, g, 2, 2, 0.5, 0.5, &y, 0); },
         "splin2_sec> No prepared column spline\\."},
    };
    // Each case runs in a child process that must exit with code 1. Its message is a regular
    // expression, which is why dots and parentheses are escaped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(c.run(), testing::ExitedWithCode(1), c.msg);
    }
}

TEST(SplineSpline, BicubicGridReproducesABilinearSurface)
{
    // The surface is linear in each variable separately, so the splines along both directions
    // should be straight lines and reproduce f to rounding level.
    auto f = [](double x1, double x2) { return 1.0 + 2.0 * x1 + 3.0 * x2 + x1 * x2; };
    RealVec x1a = VecFrom({0.0, 1.0, 2.0, 3.0}), x2a = VecFrom({0.0, 0.5, 1.5, 2.0, 3.0});
    RealMat ya(1, 4, 1, 5), y2a(1, 4, 1, 5);
    for (int i = 1; i <= 4; i++)
        for (int j = 1; j <= 5; j++) ya[i][j] = f(x1a[i], x2a[j]);
    splie2(x1a, x2a, ya, 4, 5, y2a);
    RealVec y2tmp(1, 4), yytmp(1, 4);
    for (double x2 : {0.25, 1.0, 2.9}) {
        double dummy;
        // Flag 1 prepares the sec variants at this x2. Later calls with flag 0 pass 0.0 for x2 yet
        // must equal splin2 at the prepared x2, so the prepared value is what they use.
        splin2_sec(x1a, x2a, ya, y2a, 4, 5, 0.0, x2, &dummy, 1);
        // splin2_sec2 takes the caller's work vectors y2tmp and yytmp, each sized to the 4 entries
        // of x1a.
        splin2_sec2(x1a, x2a, ya, y2a, 4, 5, 0.0, x2, &dummy, y2tmp, yytmp, 1);
        for (double x1 : {0.1, 0.9, 1.7, 2.95, 2.2, 0.4}) {
            double full, sec, sec2;
            splin2(x1a, x2a, ya, y2a, 4, 5, x1, x2, &full);
            splin2_sec(x1a, x2a, ya, y2a, 4, 5, x1, 0.0, &sec, 0);
            splin2_sec2(x1a, x2a, ya, y2a, 4, 5, x1, 0.0, &sec2, y2tmp, yytmp, 0);
            EXPECT_NEAR(full, f(x1, x2), 1e-13) << x1 << " " << x2;
            EXPECT_EQ(sec, full);
            EXPECT_EQ(sec2, full);
        }
        // Flag -1 follows every run of evaluations before the next x2 is prepared; this is the
        // order the test keeps.
        splin2_sec(x1a, x2a, ya, y2a, 4, 5, 0.0, 0.0, &dummy, -1);
    }
}

TEST(SplineSpline, ScaleFactorAgainstAReference)
{
    std::vector<double> xref, yref;
    for (int i = 0; i <= 10; i++) {
        xref.push_back(i);
        yref.push_back(1.0 + 0.5 * i);
    }
    std::vector<double> x, y;
    // Nine samples at 0.5 to 8.5 lie inside the reference range 0 to 10 and are exactly twice the
    // reference line, so the fitted factor is 2 and the rms is 0.
    for (double t = 0.5; t < 9.0; t += 1.0) {
        x.push_back(t);
        y.push_back(2.0 * (1.0 + 0.5 * t));
    }
    double k = 0.0, rms = -1.0;
    EXPECT_EQ(spline_scale(9, x.data(), y.data(), nullptr, 11, xref.data(), yref.data(), &k, &rms), 0);
    EXPECT_NEAR(k, 2.0, 1e-14);
    EXPECT_LT(rms, 1e-14);
    // A null rms pointer is accepted and the call still succeeds.
    EXPECT_EQ(spline_scale(9, x.data(), y.data(), nullptr, 11, xref.data(), yref.data(), &k, nullptr), 0);

    const double below[] = {-5.0, -4.0, -3.0}, atEnd[] = {10.0, 11.0, 12.0}, ones[] = {1, 1, 1};
    // Samples wholly below the reference give 2, samples starting at its last point 10.0 give 3,
    // and no samples give 1. So a sample equal to the last reference abscissa already counts as
    // beyond it.
    EXPECT_EQ(spline_scale(3, below, ones, nullptr, 11, xref.data(), yref.data(), &k, &rms), 2);
    EXPECT_EQ(spline_scale(3, atEnd, ones, nullptr, 11, xref.data(), yref.data(), &k, &rms), 3);
    EXPECT_EQ(spline_scale(0, below, ones, nullptr, 11, xref.data(), yref.data(), &k, &rms), 1);
    // One reference point spans no range.
    EXPECT_EQ(spline_scale(3, atEnd, ones, nullptr, 1, atEnd, ones, &k, &rms), 3);
}

TEST(Polint, CubicThroughFourPointsIsExact)
{
    RealVec xa = VecFrom({-1.0, 0.0, 1.5, 2.0}), ya(1, 4);
    for (int i = 1; i <= 4; i++) ya[i] = Cubic(xa[i]);
    for (double x : {-2.0, 0.3, 1.0, 1.75, 3.0}) {
        double y, dy;
        // Four points fix a cubic uniquely, so Neville's scheme reproduces it both inside the
        // table and when extrapolating to -2 and 3.
        polint(xa, ya, 4, &y, &dy, x);
        EXPECT_NEAR(y, Cubic(x), 1e-12) << x;
    }
}

TEST(Hunt, BracketsInRisingAndFallingTables)
{
    const unsigned long n = 12;
    // The rising table is 0.5 i^2 (0.5, 2, 4.5, ..., 72), and the falling one is its negation.
    RealVec up(1, n), down(1, n);
    for (unsigned long i = 1; i <= n; i++) {
        up[static_cast<long>(i)] = 0.5 * i * i;
        down[static_cast<long>(i)] = -up[static_cast<long>(i)];
    }
    for (int dir = 0; dir < 2; dir++) {
        const RealVec& t = dir == 0 ? up : down;
        for (double q = -2.0; q < 80.0; q += 0.75) {
            double x = dir == 0 ? q : -q;
            // The guesses include 0 and 40, which lie outside 1..n, as well as both ends, so hunt
            // must cope with a starting guess that is out of range.
            for (unsigned long guess : {0ul, 1ul, 5ul, 11ul, 12ul, 40ul}) {
                // Reference by counting: the number of entries on x's side of the order.
                unsigned long want = 0;
                for (unsigned long i = 1; i <= n; i++)
                    if (dir == 0 ? t[static_cast<long>(i)] <= x : t[static_cast<long>(i)] > x) want++;
                if (x == t[static_cast<long>(n)]) want = n - 1;
                unsigned long jlo = guess;
                hunt(t, n, &jlo, x);
                EXPECT_EQ(jlo, want) << "x=" << x << " guess=" << guess;
            }
        }
    }
    // The end values of the table belong to the end intervals.
    for (const RealVec* t : {&up, &down}) {
        unsigned long jlo = 3;
        // In the falling table, counting entries above t[1] would give 0, yet hunt must put the
        // first entry in interval 1. The last entry likewise goes to n - 1.
        hunt(*t, n, &jlo, (*t)[1]);
        EXPECT_EQ(jlo, 1ul);
        jlo = 3;
        hunt(*t, n, &jlo, (*t)[static_cast<long>(n)]);
        EXPECT_EQ(jlo, n - 1);
    }
}

TEST(LocateHunt, TableCasesAndHintedSearches)
{
    const double t[] = {0.0, 1.0, 2.0, 3.0};
    long hint = 1;
    // Indices here are 0-based and intervals half-open: x = 0 gives 0, and 2.5 gives 2. The last
    // value 3.0, anything below 0, and a one-point table give -1, and the hint takes the returned
    // value.
    EXPECT_EQ(locate_hunt(&hint, t, 4, 0.0), 0);
    EXPECT_EQ(hint, 0);
    EXPECT_EQ(locate_hunt(&hint, t, 4, 2.5), 2);
    EXPECT_EQ(hint, 2);
    EXPECT_EQ(locate_hunt(&hint, t, 4, 3.0), -1);
    EXPECT_EQ(hint, -1);
    EXPECT_EQ(locate_hunt(&hint, t, 4, -0.1), -1);
    EXPECT_EQ(locate_hunt(&hint, t, 1, 0.0), -1);

    std::vector<double> big;
    // The added 0.001 i^2 makes the intervals uneven, and the table ends at 238.601.
    for (int i = 0; i < 200; i++) big.push_back(i + 0.001 * i * i);
    hint = -1;
    for (int step = 0; step < 600; step++) {
        // The probes span -5 to 255, beyond both ends of the table. The hint carries over between
        // probes, including the -1 left by an outside probe.
        double xv = std::fmod(step * 37.3, 260.0) - 5.0;
        long want = -1;
        if (xv >= big[0] && xv < big.back())
            for (long j = 0; j + 1 < 200; j++)
                if (big[j] <= xv && xv < big[j + 1]) want = j;
        EXPECT_EQ(locate_hunt(&hint, big.data(), 200, xv), want) << xv;
        EXPECT_EQ(hint, want);
    }
}
