// Curve jobs of INT and SMS on curves built in the test: each job against a value
// worked out independently, the logs they write, and every refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/parser.h"
#include "intensity/curvejobs.h"
#include "intensity/curves.h"
#include "intensity/sector.h"
#include "tests/unit/intensity/curve_fixture.h"

namespace {
class CurveJobs : public CurveTest {
protected:
    void TearDown() override
    {
        SecFree(GedSector);
        CurveTest::TearDown();
    }
    // The curve table with that many curves per category, made before any curve is
    // filled so that references to curves stay valid.
    static void Categories(std::initializer_list<int> counts)
    {
        for (int n : counts) {
            GedCurveSets.emplace_back();
            GedCurveSets.back().curves.resize(static_cast<std::size_t>(n));
        }
    }
    // Gives curve cat-curve (from 0) the points s, with I when given (else zeros).
    GedCurve& Make(int cat, int curve, const std::vector<double>& s, const std::vector<double>& I)
    {
        IntAllocPoints(cat, curve, static_cast<int>(s.size()));
        GedCurve& c = Curve(cat, curve);
        c.s = s;
        if (!I.empty()) c.I = I;
        return c;
    }
    static void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tol)
    {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], tol) << "point " << i + 1;
    }
};

std::vector<CurveRef> Refs(std::initializer_list<CurveRef> r)
{
    return std::vector<CurveRef>(r);
}
} // namespace

TEST_F(CurveJobs, S4mltTouchesSigmaOnlyWhenGiven)
{
    Categories({1});
    GedCurve& a = Make(0, 0, {0.5, 1.0, 2.0}, {16.0, 3.0, 1.0});
    a.sigI = {2.0, 2.0, 2.0};
    IntTransform(0, 0, IntMultS4, 1);
    EXPECT_EQ(a.I, (std::vector<double>{1.0, 3.0, 16.0}));
    EXPECT_EQ(a.sigI, (std::vector<double>{2.0, 2.0, 2.0}));
    a.hasSigI = 1;
    IntTransform(0, 0, IntMultS4, 0);
    EXPECT_EQ(a.I, (std::vector<double>{0.0625, 3.0, 256.0}));
    EXPECT_EQ(a.sigI, (std::vector<double>{0.125, 2.0, 32.0}));
    EXPECT_EQ(Logged(), " Total intensity 1-1 multiplied by s^4.\n");
    // Types outside 1-3 do nothing.
    IntTransform(0, 0, 7, 1);
    EXPECT_EQ(a.I[2], 256.0);
}

TEST_F(CurveJobs, InormDividesByTheTrapezoidIntegral)
{
    // By hand: (2 + 4)/2 * 1 + (4 + 4)/2 * 2 = 11.
    Categories({1});
    GedCurve& a = Make(0, 0, {1.0, 2.0, 4.0}, {2.0, 4.0, 4.0});
    a.hasSigI = 1;
    a.sigI = {1.1, 2.2, 3.3};
    IntTransform(0, 0, IntNormInt, 1);
    ExpectNear(a.I, {2.0 / 11, 4.0 / 11, 4.0 / 11}, 1e-15);
    ExpectNear(a.sigI, {0.1, 0.2, 0.3}, 1e-15);
    EXPECT_EQ(Logged(), " Total intensity 1-1 normalized on integral value 11.000000.\n");
}

TEST_F(CurveJobs, RsecdivUsesTheSectorCorrectedRadius)
{
    // A straight reduced spline through (0, 1) and (200, 3): d(r) = 1 + r/100.
    SecAlloc(GedSector, 2);
    SetRedSec(GedSector, 0, SecSetR | SecSetRed, 0.0, 1.0, 0.0);
    SetRedSec(GedSector, 1, SecSetR | SecSetRed | SecSplineRed, 200.0, 3.0, 0.0);
    Categories({2});
    GedCurve& a = Make(0, 0, {5.0, 10.0, 20.0}, {2.0, 3.0, 4.0});
    a.Lam = 0.05;
    a.NtoP = 500.0;
    a.StoP = 100.0;
    a.hasSigI = 1;
    a.sigI = {0.1, 0.2, 0.3};
    IntTransform(0, 0, IntRedSecDiv, 1);
    // tests/fixtures/curvejobs_reference.py
    ExpectNear(a.I, {1.7252541381250293, 2.2743329476780136, 2.4349543590693647}, 1e-13);
    ExpectNear(a.sigI, {0.08626270690625147, 0.1516221965118676, 0.18262157693020234}, 1e-14);
    EXPECT_EQ(Logged(), " Total intensity 1-1 divided by reduced sector function.\n");

    // Without reduced points the function is 1 and nothing changes.
    SecFree(GedSector);
    GedCurve& b = Make(0, 1, {1.0, 2.0}, {5.0, 6.0});
    b.Lam = 0.05;
    b.NtoP = 500.0;
    IntTransform(0, 1, IntRedSecDiv, 0);
    EXPECT_EQ(b.I, (std::vector<double>{5.0, 6.0}));
}

TEST_F(CurveJobs, SpldivOfAConvexIntensityLeavesOnes)
{
    // The interpolating spline of exp(-s) has no inflection point, so the modifying
    // function with none allowed is the intensity itself.
    Categories({1});
    GedCurve& a = Make(0, 0, {1.0, 2.0, 3.0, 4.0, 5.0}, {});
    for (std::size_t k = 0; k < 5; k++) a.I[k] = std::exp(-a.s[k]);
    a.hasSigI = 1;
    a.sigI = a.I;
    IntSplDiv(0, 0, 0, 1);
    ExpectNear(a.I, {1, 1, 1, 1, 1}, 1e-12);
    ExpectNear(a.sigI, {1, 1, 1, 1, 1}, 1e-12);
    const std::string log = Logged();
    const std::string rule = " " + std::string(78, '-') + "\n";
    EXPECT_EQ(log.rfind(rule + " Smoothing and modifying 1-1 intensity....\n", 0), 0u) << log;
    EXPECT_NE(log.find("  Cubic spline, number of inflection points: 0 (0 points requested).\n" + rule),
              std::string::npos)
        << log;
    EXPECT_EQ(log.size() - log.rfind(rule), rule.size());
}

TEST_F(CurveJobs, SmoothingKeepsLinesAndFollowsTheWeights)
{
    // A line lies in the null space of the curvature penalty: every smoothing keeps it.
    Categories({1, 3});
    GedCurve& a = Make(0, 0, {1.0, 2.0, 3.0, 4.0}, {1.0, 3.0, 5.0, 7.0});
    IntSmooth(0, 0, 1);
    ExpectNear(a.I, {1.0, 3.0, 5.0, 7.0}, 1e-9);
    std::string log = Logged();
    EXPECT_EQ(log.rfind(" Smoothing 1-1 experimental intensity curve....\n Ndata=4\n wk[0]=", 0), 0u) << log;
    EXPECT_NE(log.find(" wk[4]="), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 58), " " + std::string(56, '-') + "\n");

    // The same noisy values on sM(s): a uniform change of the deviations changes
    // nothing; one point with a tiny deviation is kept while the others move.
    const std::vector<double> s = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<double> y = {0.1, 0.9, 0.2, 1.1, 0.0, 1.0, 0.1, 0.8, 0.3, 1.2};
    GedCurve& b = Make(1, 0, s, {});
    GedCurve& c = Make(1, 1, s, {});
    b.smsExp = c.smsExp = y;
    c.sigSM.assign(10, 3.0);
    SmsSmooth(1, 0, 0);
    SmsSmooth(1, 1, 0);
    ExpectNear(c.smsExp, b.smsExp, 1e-7);
    EXPECT_GT(std::fabs(b.smsExp[4] - y[4]), 0.1);
    GedCurve& d = Make(1, 2, s, {});
    d.smsExp = y;
    d.sigSM[4] = 1e-4;
    SmsSmooth(1, 2, 0);
    EXPECT_NEAR(d.smsExp[4], y[4], 1e-6);
    EXPECT_GT(std::fabs(d.smsExp[3] - y[3]), 0.05);
}

TEST_F(CurveJobs, ScaleToTheFirstCurve)
{
    // Curves 2 and 3 are the first one's straight line times 2 and times -4, on
    // other grids; the natural spline reproduces a line exactly.
    Categories({2, 1});
    GedCurve& a = Make(0, 0, {1.5, 2.5, 3.5}, {6.0, 8.0, 10.0});
    GedCurve& b = Make(0, 1, {1.0, 2.0, 3.0, 4.0}, {10.0, 14.0, 18.0, 22.0});
    GedCurve& c = Make(1, 0, {1.0, 4.0}, {-20.0, -44.0});
    b.hasSigI = 1;
    b.sigI = {1.0, 1.0, 2.0, 2.0};
    const std::vector<CurveRef> refs = Refs({{0, 0}, {0, 1}, {1, 0}});
    IntScale(3, refs.data(), 1);
    ExpectNear(a.I, {6.0, 8.0, 10.0}, 0.0);
    ExpectNear(b.I, {5.0, 7.0, 9.0, 11.0}, 1e-12);
    ExpectNear(b.sigI, {0.5, 0.5, 1.0, 1.0}, 1e-12);
    ExpectNear(c.I, {5.0, 11.0}, 1e-12);
    const std::string rule = " " + std::string(74, '-') + "\n";
    const std::string log = Logged();
    EXPECT_EQ(log.substr(0, rule.size()), rule);
    EXPECT_NE(log.find(" Scaling experimental intensity curves with respect to curve 1-1\n"
                       "  1-2: Scale=0.500000 Stdev="),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("   Standard deviations of intensity 1-2 have been modified.\n"
                       "  2-1: Scale=-0.250000 Stdev="),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Standard deviations of intensity 2-1"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - rule.size()), rule);
}

TEST_F(CurveJobs, TscaleDividesByTheTfactor)
{
    Categories({2});
    GedCurve& a = Make(0, 0, {1.0, 2.0}, {4.0, 6.0});
    GedCurve& b = Make(0, 1, {1.0, 2.0}, {4.0, 6.0});
    a.Tfac = 2.0;
    a.hasSigI = 1;
    a.sigI = {1.0, 3.0};
    const std::vector<CurveRef> refs = Refs({{0, 0}, {0, 1}});
    IntTscale(2, refs.data(), 1);
    EXPECT_EQ(a.I, (std::vector<double>{2.0, 3.0}));
    EXPECT_EQ(a.sigI, (std::vector<double>{0.5, 1.5}));
    EXPECT_EQ(b.I, (std::vector<double>{4.0, 6.0}));
    EXPECT_EQ(a.Tfac, 1.0);
    EXPECT_EQ(b.Tfac, 1.0);
    const std::string rule = " " + std::string(74, '-') + "\n";
    EXPECT_EQ(Logged(), rule +
                            " Scaling experimental intensity curves with t-factors.\n"
                            "  1-1: original t=2.000000, after scaling t=1.0\n"
                            "   Standard deviations of intensity 1-1 have been modified.\n"
                            "  1-2: original t=1.000000, after scaling t=1.0\n" +
                            rule);
}

TEST_F(CurveJobs, NoiseIsReproducibleWithTheRequestedSpread)
{
    // The first deviates of seed 3330, the first of each pair
    // (tests/fixtures/curvejobs_reference.py).
    const double first[] = {0.6205041072577071, -0.8743987910566455, -0.7306150047791581,
                            0.18813305353173812};
    const int n = 20000;
    Categories({1, 2});
    std::vector<double> s(n), zero(n, 0.0);
    for (int k = 0; k < n; k++) s[static_cast<std::size_t>(k)] = 0.001 * (k + 1);
    GedCurve& a = Make(0, 0, s, zero);
    a.NoiseSeed = 3330;
    a.hasSigI = 1;
    a.sigI.assign(n, 0.5);
    IntAddNoise(0, 0, NoiseOnInt, NoiseGauss);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(a.I[static_cast<std::size_t>(k)], 0.5 * first[k], 1e-15);
    double sum = 0.0, sq = 0.0;
    for (double v : a.I) {
        sum += v;
        sq += v * v;
    }
    const double mean = sum / n, sd = std::sqrt((sq - n * mean * mean) / (n - 1));
    // Six standard errors: 0.5/sqrt(n) for the mean, 0.5/sqrt(2n) for the deviation.
    EXPECT_NEAR(mean, 0.0, 6 * 0.5 / std::sqrt(n));
    EXPECT_NEAR(sd, 0.5, 6 * 0.5 / std::sqrt(2.0 * n));

    // Every call starts from the seed again: twice the noise after two calls.
    const std::vector<double> once = a.I;
    IntAddNoise(0, 0, NoiseOnInt, NoiseGauss);
    for (std::size_t k = 0; k < 100; k++) EXPECT_DOUBLE_EQ(a.I[k], 2.0 * once[k]);

    // sM(s) noise: per-point deviations when given (or when sMesd is 0), else sMesd.
    GedCurve& b = Make(1, 0, {1.0, 2.0, 3.0, 4.0}, {});
    GedCurve& c = Make(1, 1, {1.0, 2.0, 3.0, 4.0}, {});
    b.NoiseSeed = c.NoiseSeed = 3330;
    b.sMesd = c.sMesd = 0.02;
    c.hasSigSM = 1;
    c.sigSM = {1.0, 2.0, 3.0, 4.0};
    IntAddNoise(1, 0, NoiseOnSms, NoiseGauss);
    IntAddNoise(1, 1, NoiseOnSms, NoiseGauss);
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(b.smsExp[static_cast<std::size_t>(k)], 0.02 * first[k], 1e-15);
        EXPECT_NEAR(c.smsExp[static_cast<std::size_t>(k)], (k + 1) * first[k], 1e-14);
    }
    b.sMesd = 0.0;
    b.smsExp.assign(4, 0.0);
    IntAddNoise(1, 0, NoiseOnSms, NoiseGauss);
    EXPECT_NEAR(b.smsExp[0], first[0], 1e-15);
    EXPECT_EQ(Logged(), "");

    b.NoiseSeed = 0;
    IntAddNoise(1, 0, NoiseOnSms, NoiseGauss);
    EXPECT_EQ(Logged(), " Warning! Zero seed in noise generation for 2-1!\n");
}

TEST_F(CurveJobs, Refusals)
{
    struct Case {
        void (*run)();
        const char* message;
    };
    // Curves: 1-1 of two points without own deviations; 1-2 of three points with
    // them; 1-3 whose s^4 leaves the double range; 1-4 with t = 0, no distance and
    // an intensity that integrates to 0; 1-5 with a wavelength too long for its s.
    const Case cases[] = {
        {[] { IntSplDiv(0, 0, 0, 1); }, "SPLDIV> 1-1: Number of points=2 \n"},
        {[] { IntSplDiv(0, 1, -1, 1); }, "Invalid requirements for approximating cubic spline."},
        {[] { IntSmooth(0, 1, 1); }, "INTSMOOTH> 1-2: Number of points=3 \n"},
        {[] { SmsSmooth(0, 1, 1); }, "SMSMOOTH> 1-2: Number of points=3 \n"},
        {[] { IntScale(1, nullptr, 1); }, "More then one intensity data sets are required."},
        {[] {
             const CurveRef r[] = {{0, 0}, {0, 5}};
             IntScale(2, r, 1);
         },
         "Curve 1-6 cannot be scaled (ret=2)."},
        {[] { IntAddNoise(0, 0, NoiseOnInt, NoiseGauss); },
         "No standard deviations have been defined for the experimental total intensity 1-1!\n"},
        {[] { IntAddNoise(0, 1, 2, NoiseGauss); }, "Invalid data type."},
        {[] { IntAddNoise(0, 1, NoiseOnInt, 2); }, "Invalid type of noise."},
        // Checks of this build: zero divisors and values beyond the double range.
        {[] { IntTransform(0, 2, IntMultS4, 1); }, "S4MLT> 1-3: Result out of range at point 2 (s="},
        {[] { IntTransform(0, 3, IntNormInt, 1); }, "INORM> 1-4: Zero integral of intensity (0.000000)."},
        {[] { IntTransform(0, 3, IntRedSecDiv, 1); },
         "RSECDIV> 1-4: Nozzle-to-plate distance is not defined (NtoP=0.000000)."},
        {[] { IntTransform(0, 4, IntRedSecDiv, 1); },
         "RSECDIV> 1-5: No radius on the plate for point 2 (s=30.000000, Lam=0.500000, NtoP=100.000000)."},
        {[] {
             CurveFind(0, 4)->Lam = 0.0;
             IntTransform(0, 4, IntRedSecDiv, 1);
         },
         "RSECDIV> 1-5: Wavelength is not defined (Lam=0.000000)."},
        {[] {
             const CurveRef r[] = {{0, 3}};
             IntTscale(1, r, 1);
         },
         "TSCALE> 1-4: Zero t-factor (0.000000)."},
        {[] {
             CurveFind(0, 3)->sigI[2] = 0.0;
             IntSmooth(0, 3, 1);
         },
         "INTSMOOTH> 1-4: Invalid standard deviation (0.000000e+00) for point 3."},
    };
    Categories({6});
    Make(0, 0, {1.0, 2.0}, {1.0, 1.0});
    GedCurve& b = Make(0, 1, {1.0, 2.0, 3.0}, {-1.0, 0.2, 2.0});
    b.hasSigI = 1;
    Make(0, 2, {1.0, 1e80, 2e80}, {1.0, 1.0, 1.0});
    GedCurve& d = Make(0, 3, {1.0, 2.0, 3.0, 4.0}, {1.0, -1.0, 1.0, -1.0});
    d.Tfac = 0.0;
    GedCurve& e = Make(0, 4, {1.0, 30.0}, {1.0, 1.0});
    e.Lam = 0.5;
    e.NtoP = 100.0;
    Make(0, 5, {10.0, 20.0}, {1.0, 1.0});
    for (const Case& k : cases)
        EXPECT_EXIT(k.run(), testing::ExitedWithCode(1), Quoted(k.message)) << k.message;

    // The modifying function of an intensity that crosses zero is not positive.
    EXPECT_EXIT(IntSplDiv(0, 1, 0, 1), testing::ExitedWithCode(1),
                "Invalid value of modifying function: -1\\.000000 \\(at s=1\\.000000\\)!");
}
