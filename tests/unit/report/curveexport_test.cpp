// Curve exports and agreement factors: the Pentolo profiles, the Poincare pairs and
// the R factors with the Durbin-Watson ratio, against values worked out from their
// definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/parser.h"
#include "intensity/curves.h"
#include "numerics/random.h"
#include "report/curveexport.h"
#include "tests/unit/intensity/curve_fixture.h"

namespace {
// Each test builds its curves in GedCurveSets: Categories adds the categories, Make allocates and
// fills a curve's points, and the export under test logs its text. Fresh returns only the part of
// the log that is new since its last call.
class CurveExports : public CurveTest {
protected:
    // The text goes through ParseLine, so the exports receive their curve references the same way
    // a PRINT command delivers them.
    static InpLine Line(const char* text)
    {
        InpLine line;
        ParseLine(text, line);
        return line;
    }
    // Each count adds one category holding that many default curves; Make can only address curves
    // created here first.
    static void Categories(std::initializer_list<int> counts)
    {
        for (int n : counts) {
            GedCurveSets.emplace_back();
            GedCurveSets.back().curves.resize(static_cast<std::size_t>(n));
        }
    }
    // IntAllocPoints sizes the curve's arrays for s.size() points before s is overwritten, so the
    // other arrays the tests assign must have the same length.
    GedCurve& Make(int cat, int curve, const std::vector<double>& s)
    {
        IntAllocPoints(cat, curve, static_cast<int>(s.size()));
        GedCurve& c = Curve(cat, curve);
        c.s = s;
        return c;
    }
    // seen_ is an offset into the growing log: with 10 characters logged and seen_ 4, this returns
    // the last 6 and moves seen_ to 10.
    std::string Fresh()
    {
        const std::string all = Logged();
        const std::string out = all.substr(seen_);
        seen_ = all.size();
        return out;
    }
    std::size_t seen_ = 0;
};

const std::string Equals78 = " " + std::string(78, '=') + "\n";
const std::string Dashes33 = " " + std::string(33, '-') + "\n";
const std::string Dashes62 = " " + std::string(62, '-') + "\n";
} // namespace

TEST_F(CurveExports, PentoloProfiles)
{
    Categories({4});
    // Radii 10.5 + 5k on the plate (tests/fixtures/curveexport_reference.py): a
    // shadow of 21 hides int(21/5) - 1 = 3 points.
    GedCurve& a = Make(0, 0,
                       {13.140522577532217, 19.3050654216452, 25.365762613898788, 31.294152032849485,
                        37.06548888902004, 42.65914220431399});
    // In the expected text each value is the curve's maximum minus I, from the outermost point
    // inward (5 − 0.5 = 4.5 first, 5 − 4 = 1 next), then the hidden points as zeros, then the same
    // values mirrored.
    a.I = {1.0, 3.0, 2.0, 5.0, 4.0, 0.5};
    // Uniform in s, so not in R.
    GedCurve& b = Make(0, 1, {1.0, 2.0, 3.0, 4.0, 5.0});
    // Radii 1, 4, 7: the shadow of 2 hides no point.
    std::vector<double> s3;
    // This inverts the plate radius NtoP·tan(2·asin(Lam·s/4π)), so with Lam 0.05 and NtoP 100 the
    // radii are exactly 1, 4 and 7.
    for (int k = 0; k < 3; k++)
        s3.push_back(4.0 * M_PI / 0.05 * std::sin(std::atan((1.0 + 3.0 * k) / 100.0) / 2.0));
    GedCurve& c = Make(0, 2, s3);
    // The maximum is 2, so the profile runs 2, 1, 0 from the outside in; with no hidden point it
    // mirrors straight back as 0, 1, 2.
    c.I = {2.0, 1.0, 0.0};
    // One point has no step.
    Make(0, 3, {2.0});
    for (GedCurve* g : {&a, &b, &c}) {
        g->Lam = 0.05;
        g->NtoP = 100.0;
    }
    PrintPentoloCurves();
    const std::string expected =
        " \n GED curves in format for the Pentolo program.\n" + Equals78 +
        " Curve: (1-1) NtoP=100.000000 Lam=0.050000 Shadow=21.000000 \n" + Equals78 +
        "    1    4.5000000000 \n    2    1.0000000000 \n    3    0.0000000000 \n    4    3.0000000000 \n"
        "    5    2.0000000000 \n    6    4.0000000000 \n"
        "    7    0.0000000000 \n    8    0.0000000000 \n    9    0.0000000000 \n"
        "   10    4.0000000000 \n   11    2.0000000000 \n   12    3.0000000000 \n   13    0.0000000000 \n"
        "   14    1.0000000000 \n   15    4.5000000000 \n" +
        Equals78 + " Curve: (1-2) NtoP=100.000000 Lam=0.050000 Shadow=1.591587 \n" + Equals78 +
        " dR step is not constant (diff=0.000567)! Skipping this curve.\n" + Equals78 +
        " Curve: (1-3) NtoP=100.000000 Lam=0.050000 Shadow=2.000000 \n" + Equals78 +
        "    1    2.0000000000 \n    2    1.0000000000 \n    3    0.0000000000 \n"
        "    4    0.0000000000 \n    5    1.0000000000 \n    6    2.0000000000 \n" +
        Equals78 + " Curve: (1-4) NtoP=0.000000 Lam=0.000000 Shadow=0.000000 \n" + Equals78 +
        " Too few points (1) for a radius step! Skipping this curve.\n" + Equals78;
    // In this expected text, Shadow is twice the first radius: 21 for 10.5 and 2 for 1. Every
    // curve block, skipped or written, closes with the Equals78 rule.
    EXPECT_EQ(Logged(), expected);

    // Without a wavelength every radius is 0: no step to divide by, so the curve is
    // skipped and the next one still written.
    b.Lam = 0.0;
    PrintPentoloCurves();
    const std::string skipped = Logged();
    const std::size_t at = skipped.find(" Curve: (1-2) NtoP=100.000000 Lam=0.000000 Shadow=0.000000 \n" +
                                        Equals78 +
                                        " dR step is zero (NtoP=100.000000, Lam=0.000000)! Skipping this curve.\n" +
                                        Equals78 + " Curve: (1-3)");
    EXPECT_NE(at, std::string::npos) << skipped;
    // Lam·s/4π first passes 1 at point 5: 3·4/4π ≈ 0.95, but 3·5/4π ≈ 1.19. The run exits with
    // code 1.
    b.Lam = 3.0;
    EXPECT_EXIT(PrintPentoloCurves(), testing::ExitedWithCode(1),
                Quoted("PENTOLO> 1-2: No radius on the plate for point 5 (s=5.000000, Lam=3.000000, "
                       "NtoP=100.000000)."));
}

TEST_F(CurveExports, PoincarePairs)
{
    // With no categories and no command line, nothing is logged, not even the heading.
    PrintPoincarePoints(nullptr, false);
    EXPECT_EQ(Logged(), "");
    Categories({2});
    GedCurve& a = Make(0, 0, {1.0, 2.0, 3.0, 4.0});
    Make(0, 1, {1.0});
    // Scale multiplies smsMod, which is why the deltas below subtract 2 smsMod.
    a.Scale = 2.0;
    a.smsExp = {1.0, 0.0, -1.0, 0.5};
    a.smsMod = {0.25, 0.5, 0.0, 0.0};
    const InpLine line = Line("PRINT DSMSPOINCARE 1-1");
    PrintPoincarePoints(&line, false);
    // d = smsExp - 2 smsMod = 0.5, -1, -1, 0.5: n - 1 pairs.
    EXPECT_EQ(Fresh(), " \n Poincare points for sM(s) deltas.\n" + Dashes33 +
                           " Set: 1-1\n"
                           "  5.00000000e-01 -1.00000000e+00\n"
                           " -1.00000000e+00 -1.00000000e+00\n"
                           " -1.00000000e+00  5.00000000e-01\n" +
                           Dashes33);
    // With no command line, set 1-2 is printed as well; its single point gives no pair, so its
    // block is only the set line between rules.
    PrintPoincarePoints(nullptr, false);
    EXPECT_NE(Fresh().find(Dashes33 + " Set: 1-2\n" + Dashes33), std::string::npos);
}

TEST_F(CurveExports, RFactorsFromTheirDefinitions)
{
    // With no curves, only the three total lines appear, and every factor is 0.
    PrintRFactors(nullptr, false);
    const std::string none = " Comparison of model and experimental ED molecular intensities:\n" + Dashes62 +
                             "  sM   total: Rf=0.00e+00  wRd=0.00e+00\n"
                             "   M   total: Rf=0.00e+00  wRd=0.00e+00\n"
                             " s4I   total: Rf=0.00e+00  wRd=0.00e+00\n" +
                             Dashes62;
    EXPECT_EQ(Fresh(), none);

    // tests/fixtures/curveexport_reference.py
    Categories({2, 1});
    // For sM: Rf = 100·sqrt((1+9)/(4+16)) = 70.7; weighted by 1/sig², wRd =
    // 100·sqrt((1+2.25)/(4+4)) = 63.7; DW = (3−1)²/(1+9) = 0.4. The M row divides by s, giving
    // 100·sqrt(3.25/8) = 63.7.
    GedCurve& a = Make(0, 0, {1.0, 2.0});
    a.smsExp = {2.0, 4.0};
    a.smsMod = {1.0, 1.0};
    a.hasSigSM = 1;
    a.sigSM = {1.0, 2.0};
    a.iat = {1.0, 0.5};
    // With no sM sigmas, this curve weighs 1 per point, so the sM total is 100·sqrt(10/21) = 69.0
    // and 100·sqrt(3.25/9) = 60.1.
    GedCurve& b = Make(0, 1, {1.0});
    b.smsExp = {1.0};
    b.smsMod = {1.0};
    b.iat = {1.0};
    // 2-1 is not selected.
    GedCurve& c = Make(1, 0, {1.0});
    c.smsExp = {5.0};
    const InpLine line = Line("PRINT RFACTOR 1-1 1-2");
    PrintRFactors(&line, false);
    EXPECT_EQ(Fresh(),
              " Comparison of model and experimental ED molecular intensities:\n" + Dashes62 +
                  "  sM     1-1: Rf=7.07e+01  wRd=6.37e+01  DW=4.00e-01  Abs=(3.0000e+00,4.0000e+00)  "
                  "AbsD=(2.0000e+00,3.0000e+00)\n"
                  "   M     1-1: Rf=6.37e+01  wRd=6.37e+01\n"
                  " s4I     1-1: Rf=7.47e+01  wRd=6.37e+01\n"
                  "  sM     1-2: Rf=0.00e+00  wRd=0.00e+00  DW=2.00e+00  Abs=(1.0000e+00,1.0000e+00)  "
                  "AbsD=(0.0000e+00,0.0000e+00)\n"
                  "   M     1-2: Rf=0.00e+00  wRd=0.00e+00\n"
                  " s4I     1-2: Rf=0.00e+00  wRd=0.00e+00\n"
                  "  sM   total: Rf=6.90e+01  wRd=6.01e+01\n"
                  "   M   total: Rf=6.01e+01  wRd=6.01e+01\n"
                  " s4I   total: Rf=7.45e+01  wRd=6.01e+01\n" +
                  Dashes62);

    // A perfect model: Rf 0 and DW 2; without sM(s) deviations wRd equals Rf; without
    // atomic intensity the s4I representation has no weight and gives 0.
    GedCurve& d = Curve(1, 0);
    // 0.5 × 3.0 equals the 1.5 measured, so every residual is 0.
    d.Scale = 0.5;
    d.smsExp = {1.5};
    d.smsMod = {3.0};
    const InpLine one = Line("PRINT RFACTOR 2-1");
    PrintRFactors(&one, false);
    const std::string log = Fresh();
    EXPECT_NE(log.find("  sM     2-1: Rf=0.00e+00  wRd=0.00e+00  DW=2.00e+00  Abs=(1.5000e+00,1.5000e+00)  "
                       "AbsD=(0.0000e+00,0.0000e+00)\n"
                       "   M     2-1: Rf=0.00e+00  wRd=0.00e+00\n"
                       " s4I     2-1: Rf=0.00e+00  wRd=0.00e+00\n"),
              std::string::npos)
        << log;
    d.smsMod = {1.0};
    // One point has no successive differences, so the single residual of 1 gives DW 0, where a
    // zero residual gave 2.
    PrintRFactors(&one, false);
    // x = 1.5, y = 0.5: 100 sqrt(1/2.25) = 66.67 in sM and M, weights 1.
    EXPECT_NE(Fresh().find("  sM     2-1: Rf=6.67e+01  wRd=6.67e+01  DW=0.00e+00  "), std::string::npos);
}

TEST_F(CurveExports, DurbinWatson)
{
    // (-2)^2 + 3^2 + (-1.5)^2 = 15.25 over 1 + 1 + 4 + 0.25 = 6.25.
    const double d[] = {1.0, -1.0, 2.0, 0.5};
    EXPECT_DOUBLE_EQ(DurbinWatson(d, 4), 2.44);
    // Residuals of a perfect model, and none at all.
    const double zero[] = {0.0, 0.0, 0.0};
    // Zero and empty residuals give 2 instead of dividing by a zero sum of squares.
    EXPECT_EQ(DurbinWatson(zero, 3), 2.0);
    EXPECT_EQ(DurbinWatson(nullptr, 0), 2.0);
    // A residual that alternates in sign: 4 (n - 1) / n.
    const double alt[] = {1.0, -1.0, 1.0, -1.0};
    EXPECT_DOUBLE_EQ(DurbinWatson(alt, 4), 3.0);

    // White noise: DW is 2 with a standard error of about 2/sqrt(n).
    const int n = 20000;
    std::vector<double> w(static_cast<std::size_t>(n));
    RanState rs;
    // The fixed seed makes the noise, and so the tested ratio, the same on every run.
    ran_init(rs, RanMinStd, 12345);
    for (double& v : w) {
        double g2;
        // gasdev2 yields two normal deviates per call; only the first is kept.
        gasdev2(rs, v, g2);
    }
    // The tolerance is six standard errors: 6·2/sqrt(20000) ≈ 0.085.
    EXPECT_NEAR(DurbinWatson(w.data(), n), 2.0, 6 * 2.0 / std::sqrt(n));
}
