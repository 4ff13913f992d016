// Calibration on standard curves: the R-factor of sM(s), the background job of a
// standard curve and its smoothing criterion, the wavelength objective, SCANLAM and
// REFINELAM.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/settings.h"
#include "intensity/stdbgl.h"
#include "intensity/stdlam.h"
#include "tests/unit/intensity/std_fixture.h"

namespace {
class StdCalib : public StdCalibTest {
protected:
    // The CCl4 curve of tests/fixtures/stdlsq_reference.py, section 3: made at 0.05 A
    // on s = 2 ... 30 step 0.1 as 0.8 S Iat (1 + sM/s) plus a cubic background,
    // declared at the wavelength declared (the s values scaled to it), no deviations.
    static GedCurve& ScanCurve(double declared)
    {
        std::vector<double> s = Grid(2.0, 30.0, 0.1);
        GedCurve& c = AddStdCurve(0, s, StdCCl4, ImodelA2bgl, 0.05, 500.0);
        c.Tfac = 0.8;
        Models(0, 0);
        for (std::size_t i = 0; i < s.size(); i++) {
            c.I[i] = c.Imod[i] + Cubic(s[i]);
            c.s[i] = s[i] * 0.05 / declared;
        }
        c.Lam = declared;
        c.Tfac = 1.0;
        StdRebuildGrid(StdCCl4);
        return c;
    }

    // A background job of power 3 polynomials (BASE) as the calibration jobs run it.
    void PolynomialBackground()
    {
        Cfg.BglApproxType = 2;
        Cfg.BglPolPow = 3;
    }
};
} // namespace

TEST_F(StdCalib, RFactor)
{
    AddCurve(0, {1.0, 2.0, 3.0});
    GedCurve& c = GedCurveSets[0].curves[0];
    c.smsExp = {1.0, 2.0, -1.0};
    c.smsMod = {1.5, 1.0, 0.0};
    c.sigSM = {0.5, 1.0, 2.0};
    struct {
        int weighted;
        double k, want;  // by hand from the three points
    } cases[] = {
        {1, 1.0, 100.0 * std::sqrt(2.25 / 8.25)},
        {0, 1.0, 100.0 * std::sqrt(2.25 / 6.0)},
        {1, 0.0, 100.0},
        {0, 0.0, 100.0},
    };
    for (const auto& k : cases) EXPECT_NEAR(CalcRfactor(0, 0, k.weighted, k.k), k.want, 1e-12) << k.weighted << k.k;
    c.smsExp = {3.0, 2.0, 0.0};
    c.smsMod = {1.5, 1.0, 0.0};
    EXPECT_EQ(CalcRfactor(0, 0, 1, 2.0), 0.0);
    EXPECT_EQ(CalcRfactor(0, 0, 0, 2.0), 0.0);

    c.smsExp = {0.0, 0.0, 0.0};
    EXPECT_EXIT(CalcRfactor(0, 0, 1, 1.0), testing::ExitedWithCode(1),
                Literal("Cannot calculate R-factor for 1-1, sM(s) is not defined/calculated."));
    GedCurveSets[0].curves.emplace_back();
    EXPECT_EXIT(CalcRfactor(0, 1, 0, 1.0), testing::ExitedWithCode(1),
                Literal("Cannot calculate R-factor for 1-2, sM(s) is not defined/calculated."));
}

TEST_F(StdCalib, BackgroundCriteria)
{
    GedCurve& c = ScanCurve(0.05);
    // Spline with no criterion anywhere.
    Cfg.BglApproxType = 1;
    Cfg.BglNinflThr = -1;
    EXPECT_EQ(GstdCalcBgl(0, 0), 1);
    EXPECT_NE(TakeLog().find("GstdCalcBgl: cannot determine smoothing criteria.\n"), std::string::npos);
    // The curve's polynomial power before the BASE one: a straight line.
    PolynomialBackground();
    c.BglPolPow = 1;
    ASSERT_EQ(GstdCalcBgl(0, 0), 0);
    for (std::size_t i = 2; i < c.bgl.size(); i++) {
        const double h1 = c.s[i - 1] - c.s[i - 2], h2 = c.s[i] - c.s[i - 1];
        EXPECT_NEAR((c.bgl[i] - c.bgl[i - 1]) / h2, (c.bgl[i - 1] - c.bgl[i - 2]) / h1, 1e-9);
    }
    // The BASE power: the cubic of the data, with the t-factor refined to 0.8.
    c.BglPolPow = -1;
    ASSERT_EQ(GstdCalcBgl(0, 0), 0);
    EXPECT_NEAR(c.Tfac, 0.8, 1e-3);
    for (std::size_t i = 0; i < c.bgl.size(); i++) EXPECT_NEAR(c.bgl[i], Cubic(c.s[i]), 2e-3) << i;
}

TEST_F(StdCalib, WavelengthObjectiveAgainstNumpy)
{
    GedCurve& c = ScanCurve(0.051);
    PolynomialBackground();
    ASSERT_EQ(GstdCalcBgl(0, 0), 0);
    InpLine line = Line("STANDARD SCANLAM 1-1");
    StdLamCtx ctx;
    ctx.line = &line;
    ctx.k = c.Scale;
    // numpy (background and t search at the declared wavelength): 20.42, 0.3243, 19.86.
    EXPECT_NEAR(StdLamCb(&ctx, 0.049), 20.42, 0.2);
    EXPECT_NEAR(StdLamCb(&ctx, 0.050), 0.3243, 0.01);
    EXPECT_NEAR(StdLamCb(&ctx, 0.051), 19.86, 0.2);
    // The curve stays at the last wavelength, its s scale with it.
    EXPECT_EQ(c.Lam, 0.051);
    EXPECT_NEAR(c.s.front(), 2.0 * 0.05 / 0.051, 1e-12);
}

TEST_F(StdCalib, ScanFindsTheWavelength)
{
    GedCurve& c = ScanCurve(0.051);
    PolynomialBackground();
    Cfg.StdScanIter = 20;
    Cfg.StdScanLamMin = 0.040;
    Cfg.StdScanLamMax = 0.060;
    InpLine line = Line("STANDARD SCANLAM 1-1");
    EXPECT_EQ(ScanLam(line, 1), 0);
    EXPECT_NEAR(c.Lam, 0.05, 1e-15);
    EXPECT_NEAR(c.s.front(), 2.0, 1e-9);
    EXPECT_NEAR(c.s.back(), 30.0, 1e-9);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("   Number of scanning points: 20\n   1-1 (StdCCl4):\n    Found minima:\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("     lambda=0.050000 A, QQ=3.2"), std::string::npos) << log;
    EXPECT_NE(log.find("    Best lambda=0.05000000 A, wRd="), std::string::npos) << log;
}

TEST_F(StdCalib, ScanEdges)
{
    PolynomialBackground();
    InpLine line = Line("STANDARD SCANLAM 1-1");
    // No scan points: nothing changes.
    {
        GedCurve& c = ScanCurve(0.051);
        const std::vector<double> s = c.s;
        Cfg.StdScanIter = 0;
        EXPECT_EQ(ScanLam(line, 1), 0);
        EXPECT_EQ(c.Lam, 0.051);
        EXPECT_EQ(c.s, s);
        EXPECT_NE(TakeLog().find(" StdScanIter is zero!\n"), std::string::npos);
        IntFreeAll();
    }
    // Two grid points: the lower or the upper one is the minimum; a curve without a
    // standard is scanned as the default standard and keeps it.
    struct {
        double lo, hi, want;
    } cases[] = {{0.045, 0.050, 0.050}, {0.050, 0.055, 0.050}, {0.047, 0.049, 0.049}};
    Cfg.StdScanIter = 1;
    for (const auto& k : cases) {
        GedCurve& c = ScanCurve(0.051);
        c.Std = StdNone;
        Cfg.StdScanLamMin = k.lo;
        Cfg.StdScanLamMax = k.hi;
        EXPECT_EQ(ScanLam(line, 1), 0);
        EXPECT_NEAR(c.Lam, k.want, 1e-15) << k.lo;
        EXPECT_EQ(c.Std, StdCCl4);
        const std::string log = TakeLog();
        EXPECT_NE(log.find(" Warning! Unknown standard type for 1-1 curve.\n"
                           "          Default standard type 'StdCCl4' will be used.\n"),
                  std::string::npos)
            << log;
        IntFreeAll();
    }
}

TEST_F(StdCalib, RefineFindsTheWavelength)
{
    GedCurve& c = ScanCurve(0.051);
    PolynomialBackground();
    InpLine line = Line("STANDARD REFINELAM 1-1");
    EXPECT_EQ(RefineLam(line, 1), 0);
    // numpy: 0.0500006 in two rounds.
    EXPECT_NEAR(c.Lam, 0.05, 2e-5);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("     Converged, Tol=1.000000e-04\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Final info for each curve:\n"), std::string::npos);
    EXPECT_NE(log.find("\n 1-1        StdCCl4    500.0   0.0"), std::string::npos) << log;

    // No round: the curves stay, and there is no final table.
    IntFreeAll();
    GedCurve& d = ScanCurve(0.051);
    Cfg.StdRefLamMaxIter = 0;
    EXPECT_EQ(RefineLam(line, 1), 0);
    EXPECT_EQ(d.Lam, 0.051);
    EXPECT_EQ(TakeLog().find("Final info"), std::string::npos);
}
