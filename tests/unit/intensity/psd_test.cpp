// The power-spectrum analysis against an independent numpy computation
// (tests/fixtures/psd_reference.py), its ranges and failures, the structural range of
// a curve and the relative power of a curve's stored background.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/settings.h"
#include "intensity/psd.h"
#include "intensity/scattab.h"
#include "intensity/standards.h"
#include "numerics/fourier.h"
#include "molecule/molecule.h"
#include "tests/unit/intensity/curve_fixture.h"

namespace {
constexpr double Pi = 3.141592653589793;

class PsdTest : public CurveTest {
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
    // A curve of n points at cat-curve (from 0) with the given s, I and bgl.
    GedCurve& PutCurve(int cat, int curve, const std::vector<double>& s, const std::vector<double>& I,
                       const std::vector<double>& bgl)
    {
        if (GedCurveSetCount() <= cat) GedCurveSets.resize(static_cast<std::size_t>(cat) + 1);
        auto& set = GedCurveSets[static_cast<std::size_t>(cat)].curves;
        if (static_cast<int>(set.size()) <= curve) set.resize(static_cast<std::size_t>(curve) + 1);
        IntAllocPoints(cat, curve, static_cast<int>(s.size()));
        GedCurve& c = Curve(cat, curve);
        c.s = s;
        c.I = I;
        c.bgl = bgl;
        return c;
    }
    GlobalSettings saved_;
};

// The curve of the numerical comparison (the script's first case).
struct Case64 {
    std::vector<double> s, yi, yb;
    Case64()
    {
        for (int i = 0; i < 64; i++) {
            double x = 2.0 + 31.5 * i / 63.0;
            s.push_back(x);
            yi.push_back(500.0 * std::exp(-0.08 * x) + 40.0 * std::sin(1.5 * x) / x +
                         25.0 * std::sin(2.9 * x + 0.3) / x + 0.8 * std::cos(9.7 * x));
            yb.push_back(480.0 * std::exp(-0.075 * x) + 3.0 * std::sin(0.6 * x));
        }
    }
};

const std::vector<double> SmallX = {1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.5, 6.0, 6.5};
const std::vector<double> SmallI = {9.0, 7.5, 8.2, 6.1, 6.9, 5.0, 5.8, 4.1, 4.6, 3.3, 3.9, 2.8};
const std::vector<double> SmallB = {8.8, 8.0, 7.4, 6.8, 6.3, 5.8, 5.3, 4.9, 4.5, 4.1, 3.8, 3.5};
} // namespace

TEST_F(PsdTest, AgainstNumpy)
{
    Case64 k;
    double rlo = 0.0, rhi = 0.0, db[3];
    ASSERT_EQ(psd_analysis(k.s.data(), k.yi.data(), k.yb.data(), 64, &rlo, &rhi, 1.2, 3.5, &db[0],
                           &db[1], &db[2], 0),
              0);
    EXPECT_NEAR(rlo, 1.1967972013675403, 1e-13);
    EXPECT_NEAR(rhi, 3.5903916041026207, 1e-13);
    EXPECT_NEAR(db[0], -1.4899512866864404, 1e-9);
    EXPECT_NEAR(db[1], -38.89142681881991, 1e-9);
    EXPECT_NEAR(db[2], -11.97123527724284, 1e-9);
    EXPECT_EQ(Logged(), "");  // silent
}

TEST_F(PsdTest, VerboseLogWithSpectra)
{
    Cfg.BglPrintPSD = 1;
    double rlo, rhi, db[3];
    psd_analysis(SmallX.data(), SmallI.data(), SmallB.data(), 12, &rlo, &rhi, 1.5, 3.0, &db[0], &db[1],
                 &db[2], 1);
    EXPECT_EQ(Logged(),
              "  Analysing PSD...\n"
              "   Subtracting approximating linear function -1.048951e+00*x+9.533566e+00\n"
              "   Resolution   1.14\n"
              "   Allowed frequency ranges (in A):\n"
              "    Background   0.00 -   1.14\n"
              "    Structural   1.14 -   3.43\n"
              "    Noise        3.43 -   5.71\n"
              "   Intensity curve power (%) for frequency ranges:\n"
              "    Background  16.34\n"
              "    Structural   7.95\n"
              "    Noise       75.71\n"
              "   Background line power (%) for frequency ranges:\n"
              "    Background  37.22\n"
              "    Structural  60.89\n"
              "    Noise        1.89\n"
              "   Background line power (relative to intensity power):\n"
              "    Background 2.23e-01 (-6.52 dB)\n"
              "    Structural 7.50e-01 (-1.25 dB)\n"
              "    Noise      2.45e-03 (-26.12 dB)\n"
              "   PSD curves for the intensity and background:\n"
              "   ======================================\n"
              "     r, A     PSD (Int)     PSD (Bgl)    \n"
              "   ======================================\n"
              "      0.00  5.467138e-01  8.921328e-03\n"
              "      1.14  3.662565e-01  1.945949e-01\n"
              "      2.28  3.026266e-02  6.730625e-02\n"
              "      3.43  1.726724e-02  3.714402e-03\n"
              "      4.57  8.747111e-02  2.583948e-03\n"
              "      5.71  4.036417e+00  1.458655e-03\n"
              "   ======================================\n");
}

TEST_F(PsdTest, RangesAndLimits)
{
    Case64 k;
    const double v = 2.0 * Pi / 31.5;
    double rlo, rhi, db[3];

    // The background equal to the intensity: 0 dB wherever the intensity has power.
    psd_analysis(k.s.data(), k.yi.data(), k.yi.data(), 64, &rlo, &rhi, 1.2, 3.5, &db[0], &db[1], &db[2], 0);
    for (double d : db) EXPECT_NEAR(d, 0.0, 1e-12);

    // rmax below f*v: no structural range, -1 dB there, noise from f on.
    psd_analysis(k.s.data(), k.yi.data(), k.yb.data(), 64, &rlo, &rhi, 2.0, 1.0, &db[0], &db[1], &db[2], 0);
    EXPECT_NEAR(rlo, 10.0 * v, 1e-13);  // f v <= 2.0 < (f + 1) v
    EXPECT_EQ(rhi, rlo);
    EXPECT_EQ(db[1], -1.0);
    EXPECT_NE(db[2], -1.0);

    // Bounds beyond the last frequency: f = 0 and an empty structural range.
    psd_analysis(k.s.data(), k.yi.data(), k.yb.data(), 64, &rlo, &rhi, 1e6, 2e6, &db[0], &db[1], &db[2], 0);
    EXPECT_EQ(rlo, 0.0);
    EXPECT_EQ(rhi, 0.0);
    EXPECT_EQ(db[0], -1.0);
    EXPECT_EQ(db[1], -1.0);

    // Two points: one frequency, every range empty.
    const double x2[] = {1.0, 2.0}, y2[] = {3.0, 1.0};
    psd_analysis(x2, y2, y2, 2, &rlo, &rhi, 0.5, 1.0, &db[0], &db[1], &db[2], 0);
    EXPECT_EQ(db[0] + db[1] + db[2], -3.0);
}

// One prepared intensity compared with several lines, as the smoothing search does,
// against the periodogram of the direct transform computed here: a 1000-point curve
// (a length that is no power of two), the powers to 1e-12 relative.
TEST_F(PsdTest, PreparedIntensityAgainstTheDirectTransform)
{
    const int n = 1000, m = n / 2;
    std::vector<double> s(n), yi(n);
    for (int i = 0; i < n; i++) {
        const double x = 2.0 + 33.0 * i / (n - 1);
        s[static_cast<std::size_t>(i)] = x;
        yi[static_cast<std::size_t>(i)] = 1000.0 * std::exp(-0.12 * x) + 60.0 * std::sin(2.0 * x) / x +
                                          25.0 * std::sin(3.1 * x) / x + 0.8 * std::sin(41.0 * x);
    }
    // The detrended, windowed periodogram through dft, k < m.
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (int i = 0; i < n; i++) {
        sx += s[static_cast<std::size_t>(i)];
        sy += yi[static_cast<std::size_t>(i)];
    }
    for (int i = 0; i < n; i++) {
        const double dx = s[static_cast<std::size_t>(i)] - sx / n;
        sxx += dx * dx;
        sxy += dx * (yi[static_cast<std::size_t>(i)] - sy / n);
    }
    const double slope = sxy / sxx, icpt = sy / n - slope * sx / n;
    auto periodogram = [&](const std::vector<double>& y) {
        std::vector<double> a(n), zero(n, 0.0), re(n), im(n), p(m);
        for (int i = 0; i < n; i++) {
            const std::size_t u = static_cast<std::size_t>(i);
            a[u] = (y[u] - slope * s[u] - icpt) * (1.0 - std::cos(2.0 * Pi * i / (n - 1))) / 2.0;
        }
        dft(a.data(), zero.data(), re.data(), im.data(), n, 0);
        for (std::size_t k = 0; k < p.size(); k++) p[k] = re[k] * re[k] + im[k] * im[k];
        return p;
    };
    const std::vector<double> PI = periodogram(yi);

    PsdIntensity p;
    ASSERT_EQ(PsdPrepare(p, s.data(), yi.data(), n, 1.0, 5.0, 0), 0);
    ASSERT_EQ(p.PI.size(), static_cast<std::size_t>(m));
    // Each power to 1e-12 of the largest: the direct sum rounds at that scale too, so
    // components far below the largest agree only to what both transforms carry.
    const double top = *std::max_element(PI.begin(), PI.end());
    for (std::size_t k = 0; k < PI.size(); k++) EXPECT_NEAR(p.PI[k], PI[k], 1e-12 * top) << k;

    const double v = 2.0 * Pi / 33.0;
    const int f = 5, g = 27;  // 5 v <= 1.0 < 6 v; 27 v is the first frequency above 5.0
    for (double width : {0.5, 2.0, 8.0}) {
        // Lines that keep more of the structure the narrower their smoothing.
        std::vector<double> line(n);
        for (int i = 0; i < n; i++) {
            const double x = s[static_cast<std::size_t>(i)];
            line[static_cast<std::size_t>(i)] =
                1000.0 * std::exp(-0.12 * x) + 60.0 * std::sin(2.0 * x) / x * std::exp(-width * 0.3);
        }
        const std::vector<double> PB = periodogram(line);
        auto range = [&](const std::vector<double>& q, int k1, int k2) {
            double sum = 0.0;
            for (int k = k1; k <= k2; k++)
                sum += (q[static_cast<std::size_t>(k - 1)] + q[static_cast<std::size_t>(k)]) * v / 2.0;
            return sum;
        };
        const int lo[3] = {1, f + 1, g + 1}, hi[3] = {f, g, m - 1};
        double rlo, rhi, db[3];
        ASSERT_EQ(PsdCompare(p, line.data(), &rlo, &rhi, &db[0], &db[1], &db[2], 0), 0);
        EXPECT_NEAR(rlo, f * v, 1e-13);
        EXPECT_NEAR(rhi, g * v, 1e-13);
        for (int r = 0; r < 3; r++) {
            const double want = 10.0 * std::log10(range(PB, lo[r], hi[r]) / range(PI, lo[r], hi[r]));
            // 1e-11 dB is 2.3e-12 relative in a power: in the noise range, 45 dB below
            // the intensity, the sequential direct sum itself is off by about 1e-12
            // (against a long-double sum), the library transform by less.
            EXPECT_NEAR(db[r], want, 1e-11) << width << " " << r;
        }
    }
    EXPECT_EQ(Logged(), "");
}

TEST_F(PsdTest, Failures)
{
    // The intensity's line is exactly 0 here, so a background of zeros keeps no power
    // where the intensity has some: the dB value would be a logarithm of 0.
    const double x[] = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0};
    const double yi[] = {1.0, -1.0, -1.0, 1.0, 1.0, -1.0, -1.0, 1.0};
    const double zero[8] = {};
    double rlo, rhi, db[3];
    EXPECT_EXIT(psd_analysis(x, yi, zero, 8, &rlo, &rhi, 0.5, 1.0, &db[0], &db[1], &db[2], 0),
                testing::ExitedWithCode(1),
                "psd_analysis> Zero power of the background line in the structural range");

    // Values whose spectrum leaves the double range.
    const double huge[] = {1e300, -1e300, 1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
    EXPECT_EXIT(psd_analysis(x, huge, yi, 8, &rlo, &rhi, 0.5, 1.0, &db[0], &db[1], &db[2], 0),
                testing::ExitedWithCode(1), "psd_analysis> Power spectrum beyond the range of doubles\\.");
    // A background far above a tiny intensity: the quotient would overflow.
    const double tiny[] = {1e-151, -1e-151, -1e-151, 1e-151, 1e-151, -1e-151, -1e-151, 1e-151};
    const double big[] = {1e5, -1e5, -1e5, 1e5, 1e5, -1e5, -1e5, 1e5};
    EXPECT_EXIT(psd_analysis(x, tiny, big, 8, &rlo, &rhi, 0.5, 1.0, &db[0], &db[1], &db[2], 0),
                testing::ExitedWithCode(1), "psd_analysis> Power of the background line in the .* range is too large");

    EXPECT_EXIT(psd_analysis(x, yi, yi, 1, &rlo, &rhi, 0.5, 1.0, &db[0], &db[1], &db[2], 0),
                testing::ExitedWithCode(1), "psd_analysis> Too few points \\(1\\)\\.");
    const double back[] = {3.0, 2.0, 1.0};
    EXPECT_EXIT(psd_analysis(back, yi, yi, 3, &rlo, &rhi, 0.5, 1.0, &db[0], &db[1], &db[2], 0),
                testing::ExitedWithCode(1), "psd_analysis> Invalid range of s \\(3\\.000000 to 1\\.000000\\)\\.");
}

TEST_F(PsdTest, StructuralRange)
{
    Case64 k;
    PutCurve(0, 0, k.s, k.yi, k.yb);
    // Settings that are given are taken as they are; values given on entry stay.
    Cfg.BglPSDStrRmin = 1.5;
    Cfg.BglPSDStrRmax = 6.0;
    double rmin = -1.0, rmax = -1.0;
    EXPECT_EQ(BglPsdRange(0, 0, &rmin, &rmax), 0);
    EXPECT_EQ(rmin, 1.5);
    EXPECT_EQ(rmax, 6.0);
    rmin = 0.0;
    rmax = 2.5;
    EXPECT_EQ(BglPsdRange(0, 0, &rmin, &rmax), 0);
    EXPECT_EQ(rmin, 0.0);
    EXPECT_EQ(rmax, 2.5);

    // Automatic ends need term distances of the molecules: none without molecules.
    Cfg.BglPSDStrRmin = -1.0;
    rmin = -1.0;
    rmax = -1.0;
    EXPECT_EQ(BglPsdRange(0, 0, &rmin, &rmax), 1);
    EXPECT_EQ(rmax, -1.0);  // the upper end is not looked at after the lower one failed
    Cfg.BglPSDStrRmin = 1.0;
    Cfg.BglPSDStrRmax = -1.0;
    EXPECT_EQ(BglPsdRange(0, 0, &rmin, &rmax), 1);
    EXPECT_EQ(rmin, 1.0);

    // With term distances: the shortest and the longest over the molecules, plus
    // their shifts (-0.2 and 1.0 by default). Molecule a: 1.1 and 2.0; b: 0.9 and 1.5.
    MolAllocAll(2);
    const double ra[2][2] = {{1.1, 2.0}, {1.5, 0.9}};
    for (int m = 0; m < 2; m++) {
        MolList[m].terms.terms.resize(2);
        for (int t = 0; t < 2; t++) MolList[m].terms.terms[t].ra = ra[m][t];
        MolList[m].terms.termFlags |= TermsRaReady;
    }
    Cfg.BglPSDStrRmin = -1.0;
    rmin = -1.0;
    rmax = -1.0;
    EXPECT_EQ(BglPsdRange(0, 0, &rmin, &rmax), 0);
    EXPECT_DOUBLE_EQ(rmin, 0.9 - 0.2);
    EXPECT_DOUBLE_EQ(rmax, 2.0 + 1.0);
    MolFreeAll();

    // A curve of a calibration standard takes its range from the standard alone, also
    // without molecules: CS2 has the distances 1.5581 and 3.1121.
    Curve(0, 0).Std = StdCS2;
    rmin = -1.0;
    rmax = -1.0;
    EXPECT_EQ(BglPsdRange(0, 0, &rmin, &rmax), 0);
    EXPECT_DOUBLE_EQ(rmin, 1.5581 - 0.2);
    EXPECT_DOUBLE_EQ(rmax, 3.1121 + 1.0);
    FreeStd();
    ScatTabFree();
    rmin = -1.0;
    EXPECT_EXIT(BglPsdRange(3, 0, &rmin, &rmax), testing::ExitedWithCode(1),
                "BglPsdRange> Data set 4-1 does not exist\\.");
}

TEST_F(PsdTest, RelativePowerOfACurve)
{
    Case64 k;
    GedCurve& c = PutCurve(0, 1, k.s, k.yi, k.yb);
    Cfg.BglPSDStrRmin = 1.2;
    Cfg.BglPSDStrRmax = 3.5;
    double rmin = -1.0, rmax = -1.0, db[3] = {0.0, 0.0, 0.0};
    EXPECT_EQ(BglRelPower(0, 1, &rmin, &rmax, &db[0], &db[1], &db[2], 0), 0);
    EXPECT_NEAR(rmin, 1.1967972013675403, 1e-13);
    EXPECT_NEAR(rmax, 3.5903916041026207, 1e-13);
    EXPECT_NEAR(db[1], -38.89142681881991, 1e-9);

    // Reduced: both curves divided by sector, t-factor and atomic intensity.
    Cfg.BglSmoothReduced = 1;
    c.IModel = ImodelMbgl;
    c.Tfac = 2.0;
    std::vector<double> ri(64), rb(64);
    for (std::size_t i = 0; i < 64; i++) {
        c.sec[i] = 1.0 + 0.01 * static_cast<double>(i);
        c.iat[i] = 50.0 / k.s[i];
        ri[i] = k.yi[i] / (c.sec[i] * 2.0 * c.iat[i]);
        rb[i] = k.yb[i] / (c.sec[i] * 2.0 * c.iat[i]);
    }
    double want[3], lo, hi;
    psd_analysis(k.s.data(), ri.data(), rb.data(), 64, &lo, &hi, 1.2, 3.5, &want[0], &want[1], &want[2], 0);
    rmin = rmax = -1.0;
    BglRelPower(0, 1, &rmin, &rmax, &db[0], &db[1], &db[2], 0);
    for (int r = 0; r < 3; r++) EXPECT_NEAR(db[r], want[r], 1e-12);

    c.sec[5] = 0.0;
    c.iat[5] = 0.0;
    EXPECT_EXIT(BglRelPower(0, 1, &rmin, &rmax, &db[0], &db[1], &db[2], 0), testing::ExitedWithCode(1),
                "BglRelPower: zero sector function!");
    c.sec[5] = 1.0;
    EXPECT_EXIT(BglRelPower(0, 1, &rmin, &rmax, &db[0], &db[1], &db[2], 0), testing::ExitedWithCode(1),
                "BglRelPower: zero atomic scattering!");
    c.iat[5] = 1.0;
    c.Tfac = 0.0;
    EXPECT_EXIT(BglRelPower(0, 1, &rmin, &rmax, &db[0], &db[1], &db[2], 0), testing::ExitedWithCode(1),
                "BglRelPower: cannot reduce point 1 \\(sector 1\\.000000e\\+00, t-factor 0\\.000000e\\+00");

    // Without a range nothing is written.
    Cfg.BglPSDStrRmin = -1.0;
    rmin = rmax = -1.0;
    db[0] = db[1] = db[2] = 7.0;
    EXPECT_EQ(BglRelPower(0, 1, &rmin, &rmax, &db[0], &db[1], &db[2], 0), 1);
    EXPECT_EQ(db[0] + db[1] + db[2], 21.0);
}
