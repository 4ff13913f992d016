// The smoothing spline of Reinsch against the interpolating spline and against SciPy's
// penalised spline at the same residual (tests/fixtures/smoothspl_reference.py), the
// inflection count, and the three ways of choosing the smoothing value.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/settings.h"
#include "intensity/bgljob.h"
#include "intensity/psd.h"
#include "intensity/smoothspl.h"
#include "numerics/spline.h"
#include "tests/unit/intensity/curve_fixture.h"

namespace {
// 18 unevenly spaced points of sin(1.5 x) exp(-0.2 x) with fixed noise, dy = 0.04 + 0.01 x.
const std::vector<double> Xs = {0.0, 0.15, 0.35, 0.5, 0.8, 1.0, 1.3, 1.45, 1.7,
                                2.0, 2.2, 2.5, 2.75, 3.0, 3.3, 3.5, 3.8, 4.0};
const std::vector<double> Noise = {0.03, -0.05, 0.02, 0.04, -0.01, -0.06, 0.05, 0.0, -0.03,
                                   0.02, 0.06, -0.04, 0.01, -0.02, 0.05, -0.05, 0.03, -0.01};
// SciPy's penalised spline with the weights 1/dy^2 whose residual
// sum ((y - f)/dy)^2 equals that of Reinsch's iteration: for S = 10 its last Newton
// step overshoots to R10, for S = 2 it ends at S. The curves at the nodes.
constexpr double R10 = 10.003419896031104;
const std::vector<double> ScipyS10 = {
    0.044031515080177885, 0.22628049472891837, 0.4565829524257383,   0.5987374563780474,
    0.763906451039379,    0.7862120571810609,  0.7025881350146546,   0.6096524010563934,
    0.40197509588780667,  0.11707836696824434, -0.07174242698280756, -0.3177888619135244,
    -0.45235709495709636, -0.5098959592423294, -0.48302419503460614, -0.4202209188450509,
    -0.2794644866916073,  -0.17331815829263703};
const std::vector<double> ScipyS2 = {
    0.020657101160686725, 0.18991150642896065, 0.4765343073643624,    0.6491496924257011,
    0.7799718624500831,   0.7770698502964745,  0.7383670077118156,    0.6248070159594732,
    0.37770548897561157,  0.11689669400543902, -0.062374299262904456, -0.36069266797903304,
    -0.4878794511308028,  -0.5377612192736765, -0.48697182104546066,  -0.4366706409134144,
    -0.25157436691899454, -0.1289381630063109};

struct Data {
    int n;
    RealVec x, y, dy;
    Data() : n(static_cast<int>(Xs.size())), x(1, n), y(1, n), dy(1, n)
    {
        for (int i = 1; i <= n; i++) {
            double t = Xs[static_cast<std::size_t>(i - 1)];
            x[i] = t;
            y[i] = std::sin(1.5 * t) * std::exp(-0.2 * t) + Noise[static_cast<std::size_t>(i - 1)];
            dy[i] = 0.04 + 0.01 * t;
        }
    }
};

struct Coefs {
    RealVec a, b, c, d;
    explicit Coefs(int n) : a(1, n), b(1, n - 1), c(1, n), d(1, n - 1) {}
    double at(const RealVec& x, int n, double t) const
    {
        int i = 1;
        while (i < n - 1 && t >= x[i + 1]) i++;
        double h = t - x[i];
        return a[i] + h * (b[i] + h * (c[i] + h * d[i]));
    }
};

double Residual(const Data& d, const Coefs& k)
{
    double sum = 0.0;
    for (int i = 1; i <= d.n; i++) sum += std::pow((d.y[i] - k.a[i]) / d.dy[i], 2);
    return sum;
}

class SmoothTest : public CurveTest {
protected:
    void SetUp() override
    {
        CurveTest::SetUp();
        saved_ = Cfg;
    }
    void TearDown() override
    {
        Cfg = saved_;
        CurveTest::TearDown();
    }
    // The log since the last call.
    std::string TakeLogged()
    {
        std::string all = Logged();
        std::string news = all.substr(seen_);
        seen_ = all.size();
        return news;
    }
    GlobalSettings saved_;
    std::size_t seen_ = 0;
};

// Inflection count of the spline through (x, y) smoothed with S.
int InflectionsAt(const std::vector<double>& x, const std::vector<double>& y, double S)
{
    const int n = static_cast<int>(x.size());
    RealVec xv(1, n), yv(1, n), dv(1, n);
    for (int i = 1; i <= n; i++) {
        xv[i] = x[static_cast<std::size_t>(i - 1)];
        yv[i] = y[static_cast<std::size_t>(i - 1)];
        dv[i] = 1.0;
    }
    Coefs k(n);
    Spline(1, n, xv, yv, dv, S, k.a, k.b, k.c, k.d);
    return count_inflections(n, k.c);
}
} // namespace

TEST_F(SmoothTest, ZeroSmoothingIsTheNaturalSpline)
{
    Data d;
    Coefs k(d.n);
    Spline(1, d.n, d.x, d.y, d.dy, 0.0, k.a, k.b, k.c, k.d);
    RealVec y2(1, d.n);
    spline_y2(d.x, d.y, d.n, 1e30, 1e30, y2);
    for (int i = 1; i <= d.n; i++) {
        EXPECT_EQ(k.a[i], d.y[i]) << i;
        EXPECT_NEAR(2.0 * k.c[i], y2[i], 1e-11) << i;
    }
    for (int i = 1; i < d.n; i++) {
        double t = 0.5 * (d.x[i] + d.x[i + 1]), want;
        splint_ran(d.x, d.y, y2, d.n, &want, t);
        EXPECT_NEAR(k.at(d.x, d.n, t), want, 1e-13) << t;
    }
}

TEST_F(SmoothTest, TargetResidualAgainstScipy)
{
    Data d;
    Cfg.debug = 2;  // the iterations into the log
    for (double S : {10.0, 2.0}) {
        Coefs k(d.n);
        TakeLogged();
        Spline(1, d.n, d.x, d.y, d.dy, S, k.a, k.b, k.c, k.d);
        // The residual is the f2 of the last iteration, which stopped at the first
        // value above S or at S.
        const std::string log = TakeLogged();
        const double f2 = std::stod(log.substr(log.rfind("f2=") + 3));
        EXPECT_NEAR(Residual(d, k), f2, 1e-12 * S);
        EXPECT_NEAR(Residual(d, k), S == 10.0 ? R10 : S, 1e-11 * S);
        EXPECT_EQ(log.rfind(" j=", 0), 0u);
        const std::vector<double>& want = S == 10.0 ? ScipyS10 : ScipyS2;
        for (int i = 1; i <= d.n; i++) EXPECT_NEAR(k.a[i], want[static_cast<std::size_t>(i - 1)], 1e-9) << S << " " << i;
        EXPECT_EQ(k.c[1], 0.0);
        EXPECT_EQ(k.c[d.n], 0.0);
        // Continuity of value, slope and curvature at every inner knot.
        for (int i = 1; i < d.n; i++) {
            double h = d.x[i + 1] - d.x[i];
            EXPECT_NEAR(k.a[i] + h * (k.b[i] + h * (k.c[i] + h * k.d[i])), k.a[i + 1], 1e-12);
            if (i + 1 < d.n) {
                EXPECT_NEAR(k.b[i] + h * (2.0 * k.c[i] + 3.0 * h * k.d[i]), k.b[i + 1], 1e-10);
                EXPECT_NEAR(k.c[i] + 3.0 * h * k.d[i], k.c[i + 1], 1e-10);
            }
        }
    }
    // Far more than the residual of the weighted least-squares line (709.004): the line.
    Cfg.debug = 0;
    Coefs k(d.n);
    Spline(1, d.n, d.x, d.y, d.dy, 1e6, k.a, k.b, k.c, k.d);
    for (int i = 1; i <= d.n; i++) EXPECT_NEAR(k.a[i], 0.5486290740484339 - 0.2258578626762948 * d.x[i], 1e-9) << i;
}

TEST_F(SmoothTest, SplineEdgesAndFailures)
{
    // One point is the constant through it; two points the line, whatever S.
    RealVec x(1, 2), y(1, 2), dy(1, 2);
    x[1] = 1.0;
    x[2] = 3.0;
    y[1] = 2.0;
    y[2] = 6.0;
    dy[1] = dy[2] = 1.0;
    Coefs k(2);
    Spline(1, 1, x, y, dy, 5.0, k.a, k.b, k.c, k.d);
    EXPECT_EQ(k.a[1], 2.0);
    Spline(1, 2, x, y, dy, 5.0, k.a, k.b, k.c, k.d);
    EXPECT_EQ(k.a[2], 6.0);
    EXPECT_NEAR(k.b[1], 2.0, 1e-15);

    Data d;
    d.x[5] = d.x[4];
    Coefs z(d.n);
    EXPECT_EXIT(Spline(1, d.n, d.x, d.y, d.dy, 1.0, z.a, z.b, z.c, z.d), testing::ExitedWithCode(1),
                "Spline> Abscissae not increasing at point 5 \\(0\\.500000 after 0\\.500000\\)\\.");
    // Points closer than the double range can divide: refused, not trapped.
    Data e;
    e.x[2] = 1e-300;
    EXPECT_EXIT(Spline(1, e.n, e.x, e.y, e.dy, 1.0, z.a, z.b, z.c, z.d), testing::ExitedWithCode(1),
                "Spline> Values beyond the range of doubles \\(S=1\\.000000e\\+00\\)\\.");
}

TEST_F(SmoothTest, InflectionCount)
{
    struct Case {
        std::vector<double> c;
        int want;
        const char* what;
    } cases[] = {
        {{0.0, 1.0, -1.0, 0.0}, 1, "one sign change"},
        {{0.0, 1.0, 0.0, 1.0, 0.0}, 1, "an exact inner zero counts"},
        {{0.0, 1.0, 0.0, 0.0, 0.0}, 2, "exact zeros count, the end does not"},
        {{0.0, 1e-17, -1e-17, 0.0}, 0, "a change by no more than eps does not count"},
        {{0.0, 1.0, -1.0, 1.0, -1.0, 0.0}, 3, "alternating"},
        {{0.0, 0.0}, 0, "fewer than three points"},
        {{0.0, 2.0, 3.0, 0.0}, 0, "into the natural end"},
    };
    for (const Case& k : cases) {
        RealVec c(1, static_cast<long>(k.c.size()));
        for (std::size_t i = 0; i < k.c.size(); i++) c[static_cast<long>(i) + 1] = k.c[i];
        EXPECT_EQ(count_inflections(static_cast<int>(k.c.size()), c), k.want) << k.what;
    }
}

TEST_F(SmoothTest, GivenQ)
{
    Data d;
    std::vector<double> x(Xs), y(d.y.data(), d.y.data() + d.n), out(Xs.size());
    double q = 0.0;
    EXPECT_GE(spline_smooth(x.data(), y.data(), nullptr, out.data(), d.n, -1, &q, nullptr, 1, nullptr), 0);
    EXPECT_EQ(out, y);
    EXPECT_EQ(Logged(), "  Using defined Q=0.000000e+00\n");

    // A given Q is used as it is and not changed.
    std::vector<double> dy(d.dy.data(), d.dy.data() + d.n);
    q = 10.0;
    spline_smooth(x.data(), y.data(), dy.data(), out.data(), d.n, -1, &q, nullptr, 0, nullptr);
    EXPECT_EQ(q, 10.0);
    for (std::size_t i = 0; i < out.size(); i++) EXPECT_NEAR(out[i], ScipyS10[i], 1e-9);

    EXPECT_EQ(spline_smooth(nullptr, y.data(), nullptr, out.data(), d.n, -1, &q, nullptr, 0, nullptr), -1);
    EXPECT_EQ(spline_smooth(x.data(), y.data(), nullptr, out.data(), 0, -1, &q, nullptr, 0, nullptr), -1);
    EXPECT_EXIT(spline_smooth(x.data(), y.data(), nullptr, out.data(), d.n, -1, nullptr, nullptr, 0, nullptr),
                testing::ExitedWithCode(1), "Invalid requirements for approximating cubic spline\\.");
    q = -1.0;
    EXPECT_EXIT(spline_smooth(x.data(), y.data(), nullptr, out.data(), d.n, -1, &q, nullptr, 0, nullptr),
                testing::ExitedWithCode(1), "Invalid requirements for approximating cubic spline\\.");
    dy[3] = 0.0;
    q = 1.0;
    EXPECT_EXIT(spline_smooth(x.data(), y.data(), dy.data(), out.data(), d.n, -1, &q, nullptr, 0, nullptr),
                testing::ExitedWithCode(1), "spline_smooth: invalid point 4 ");
}

TEST_F(SmoothTest, InflectionLimit)
{
    // A falling curve with a ripple and fixed noise; unit weights.
    const int n = 60;
    std::vector<double> x(n), y(n), out(n);
    for (int i = 0; i < n; i++) {
        x[static_cast<std::size_t>(i)] = 0.1 * i;
        y[static_cast<std::size_t>(i)] = 10.0 * std::exp(-0.5 * 0.1 * i) + 0.3 * std::sin(2.0 * 0.1 * i) +
                                         0.05 * std::sin(37.0 * i);
    }
    for (int ninfl : {0, 2, 5}) {
        double q = -7.0;
        const int L = spline_smooth(x.data(), y.data(), nullptr, out.data(), n, ninfl, &q, nullptr, 0, nullptr);
        EXPECT_LE(L, ninfl);
        EXPECT_GT(q, 0.0);
        EXPECT_EQ(InflectionsAt(x, y, q), L);
        // The smallest such Q, to the relative tolerance of the golden-section search.
        EXPECT_GT(InflectionsAt(x, y, q * 0.999), ninfl) << ninfl;
    }
    double q;
    spline_smooth(x.data(), y.data(), nullptr, out.data(), n, 2, &q, nullptr, 1, nullptr);
    std::string log = TakeLogged();
    EXPECT_NE(log.find("  Bracketing functional value, Qmax="), std::string::npos);
    EXPECT_NE(log.find("  Searching minimal functional, Q=("), std::string::npos);
    EXPECT_NE(log.find("    found Q="), std::string::npos);

    // Data equal to their mean: the search starts from c0 = 1, and with room for every
    // inner (exactly zero) coefficient it ends at Q = 0.
    std::vector<double> flat(8, 3.0), xf(8), outf(8);
    for (int i = 0; i < 8; i++) xf[static_cast<std::size_t>(i)] = i;
    q = 5.0;
    EXPECT_EQ(spline_smooth(xf.data(), flat.data(), nullptr, outf.data(), 8, 6, &q, nullptr, 1, nullptr), 6);
    EXPECT_EQ(q, 0.0);
    log = TakeLogged();
    EXPECT_EQ(log.substr(0, log.find('\n') + 1), "  Bracketing functional value, Qmax=2.618034e+00\n");
    EXPECT_NE(log.find("    found Q=0.000000e+00\n"), std::string::npos);
    EXPECT_EQ(outf, flat);
}

TEST_F(SmoothTest, EdgeExtrapolation)
{
    Cfg.SmoothSplineEdge = 1;
    const std::vector<double> x = {1.0, 2.0, 3.0, 4.0}, y = {1.0, 3.0, 2.0, 5.0};
    std::vector<double> out(4);
    double q = 0.5;
    spline_smooth(x.data(), y.data(), nullptr, out.data(), 4, -1, &q, nullptr, 0, nullptr);
    RealVec xv(1, 4), yv(1, 4), dv(1, 4);
    for (int i = 1; i <= 4; i++) {
        xv[i] = x[static_cast<std::size_t>(i - 1)];
        yv[i] = y[static_cast<std::size_t>(i - 1)];
        dv[i] = 1.0;
    }
    Coefs k(4);
    Spline(1, 4, xv, yv, dv, 0.5, k.a, k.b, k.c, k.d);
    EXPECT_EQ(out[1], k.a[2]);
    EXPECT_EQ(out[2], k.a[3]);
    EXPECT_NEAR(out[0], 2.0 * k.a[2] - k.a[3], 1e-14);
    EXPECT_NEAR(out[3], 2.0 * k.a[3] - k.a[2], 1e-14);
}

namespace {
// A curve of 141 points, s from 2 to 30: a falling background, a molecular signal at
// r = 2.0 Angstrom and a fast ripple standing for noise.
GedCurve& PutRbpsdCurve(int n = 141)
{
    GedCurveSets.resize(1);
    GedCurveSets[0].curves.resize(1);
    IntAllocPoints(0, 0, n);
    GedCurve& c = *CurveFind(0, 0);
    for (int i = 0; i < n; i++) {
        const std::size_t k = static_cast<std::size_t>(i);
        double s = 2.0 + 0.2 * i;
        c.s[k] = s;
        c.I[k] = 1000.0 * std::exp(-0.12 * s) + 60.0 * std::sin(2.0 * s) / s + 0.8 * std::sin(19.0 * s);
        c.sec[k] = 1.0;
        c.iat[k] = 1.0;
    }
    return c;
}
} // namespace

TEST_F(SmoothTest, SpectralTarget)
{
    GedCurve& c = PutRbpsdCurve();
    Cfg.BglPSDStrRmin = 1.0;
    Cfg.BglPSDStrRmax = 4.0;
    BglJob job;
    job.ref = CurveRef{0, 0};
    const int n = c.npts;
    std::vector<double> out(static_cast<std::size_t>(n));
    for (double target : {-10.0, -25.0}) {
        double q = -1.0;
        spline_smooth(c.s.data(), c.I.data(), nullptr, out.data(), n, -1, &q, &target, 0, &job);
        ASSERT_GT(q, 0.0);
        double rlo, rhi, pb, ps, pn;
        psd_analysis(c.s.data(), c.I.data(), out.data(), n, &rlo, &rhi, 1.0, 4.0, &pb, &ps, &pn, 0);
        EXPECT_LE(ps, target);
        EXPECT_LE(pn, -20.0);
        // A slightly smaller Q misses a target: the search found the smallest.
        std::vector<double> less(out.size());
        double q2 = q * 0.99;
        spline_smooth(c.s.data(), c.I.data(), nullptr, less.data(), n, -1, &q2, nullptr, 0, nullptr);
        psd_analysis(c.s.data(), c.I.data(), less.data(), n, &rlo, &rhi, 1.0, 4.0, &pb, &ps, &pn, 0);
        EXPECT_TRUE(ps > target || pn > -20.0) << target;
    }
    // The marker of a target that is not given selects the inflection criterion.
    double unset = CurveUnsetReal, q = -1.0;
    EXPECT_LE(spline_smooth(c.s.data(), c.I.data(), nullptr, out.data(), n, 1, &q, &unset, 0, nullptr), 1);
    EXPECT_GT(q, 0.0);
}

TEST_F(SmoothTest, SpectralTargetFailures)
{
    GedCurve& c = PutRbpsdCurve();
    BglJob job;
    job.ref = CurveRef{0, 0};
    job.model = ImodelMbgl;
    job.smoothReduced = 1;
    const int n = c.npts;
    std::vector<double> out(static_cast<std::size_t>(n));
    double target = 0.0, q = -1.0;
    // Automatic range ends without molecules.
    EXPECT_EXIT(spline_smooth(c.s.data(), c.I.data(), nullptr, out.data(), n, -1, &q, &target, 0, &job),
                testing::ExitedWithCode(1), "Cannot determine structural range for PSD!");
    Cfg.BglPSDStrRmin = 1.0;
    Cfg.BglPSDStrRmax = 4.0;
    c.sec[7] = 0.0;
    c.iat[7] = 0.0;
    EXPECT_EXIT(spline_smooth(c.s.data(), c.I.data(), nullptr, out.data(), n, -1, &q, &target, 0, &job),
                testing::ExitedWithCode(1), "spline_smooth: zero sector function!");
    c.sec[7] = 1.0;
    EXPECT_EXIT(spline_smooth(c.s.data(), c.I.data(), nullptr, out.data(), n, -1, &q, &target, 0, &job),
                testing::ExitedWithCode(1), "spline_smooth: zero atomic scattering!");
    c.iat[7] = 1.0;
    // More points than the curve has.
    std::vector<double> x(static_cast<std::size_t>(n) + 1, 0.0), y(x.size(), 1.0), o(x.size());
    for (std::size_t i = 0; i < x.size(); i++) x[i] = static_cast<double>(i);
    EXPECT_EXIT(spline_smooth(x.data(), y.data(), nullptr, o.data(), n + 1, -1, &q, &target, 0, &job),
                testing::ExitedWithCode(1), "spline_smooth: data set 1-1 has 141 points, fewer than 142!");
}
