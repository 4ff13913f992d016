// The detector response function: its table reader, the correction of curves by a
// table and by a series, the refusals of tables a spline cannot take, and the
// calibration from curves of one pattern at several exposures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/parser.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/respfunc.h"
#include "numerics/chebyshev.h"
#include "tests/unit/intensity/scat_fixture.h"

namespace {
// Every test starts and ends with the response function released and its kind set back to
// RespNone, because GedRespFunc is global and RespFree alone keeps the kind, as SeriesCorrection
// shows.
class RespTest : public ScatTest {
protected:
    void SetUp() override
    {
        ScatTest::SetUp();
        RespFree();
        GedRespFunc.kind = RespNone;
    }
    void TearDown() override
    {
        RespFree();
        GedRespFunc.kind = RespNone;
        ScatTest::TearDown();
    }
    // Reads the table from the field <R> ... </R> of a fresh input file.
    static int Read(const std::string& field)
    {
        // The field follows a STOP line, and RespRead finds it by its two tags; it returns 0 when
        // the table is read and 1 when it is refused.
        UseInput("STOP\n<R>\n" + field + "</R>\n");
        return RespRead(InpPath, "<R>", "</R>");
    }
    // A curve of the given intensities (and deviations, when given) in category 1.
    static GedCurve& Curve(const std::vector<double>& I, const std::vector<double>& sig = {})
    {
        std::vector<double> s;
        for (std::size_t i = 0; i < I.size(); i++) s.push_back(1.0 + 0.5 * static_cast<double>(i));
        AddCurve(0, s);
        GedCurve& c = GedCurveSets[0].curves.back();
        c.I = I;
        if (!sig.empty()) {
            c.sigI = sig;
            // Without this flag RespCorr leaves sigI untouched, which the second curve of
            // TableOfAStraightLine checks.
            c.hasSigI = 1;
        }
        return c;
    }
    // F(s) = 200 + 91 sin(s) on s = 1 ... 10 step 0.1; curve k = t_k F, or x/(1 + x/5000)
    // of it: a detector that saturates.
    static void Exposures(const std::vector<double>& t, bool saturated)
    {
        for (std::size_t k = 0; k < t.size(); k++) {
            std::vector<double> s, I;
            for (int i = 0; i <= 90; i++) {
                s.push_back(1.0 + 0.1 * i);
                const double x = t[k] * (200.0 + 91.0 * std::sin(s.back()));
                // For example, at the brightest point, F = 291 and t = 4 gives x = 1164 and I =
                // 1164/1.2328 ≈ 944.2, while t = 1 gives 291/1.0582 ≈ 275.0.
                I.push_back(saturated ? x / (1.0 + x / 5000.0) : x);
            }
            AddCurve(0, s);
            GedCurve& c = GedCurveSets[0].curves.back();
            c.I = I;
            // CalcIds compares the curves through this exposure factor; its log row for a curve
            // shows it, as in 4.000000 for (1-3).
            c.Tfac = t[k];
        }
    }
};
} // namespace

TEST_F(RespTest, TableOfAStraightLine)
{
    // y = 2x + 1: the natural spline through points of a line is the line, also
    // beyond its ends.
    ASSERT_EQ(Read("# signal, relative intensity\n0.0 1.0\n10.0 21.0\n20.0 41.0\n30.0 61.0 text after\n"), 0);
    EXPECT_EQ(GedRespFunc.kind, RespTable);
    ASSERT_EQ(GedRespFunc.n, 4);
    // The table is indexed from 1, so the last of the four points sits at x[4]; text after the two
    // numbers of a row is ignored.
    EXPECT_EQ(GedRespFunc.x[4], 30.0);
    EXPECT_NE(TakeLog().find(" Reading response function for ED detector.\n ...Ok\n"), std::string::npos);
    Curve({1.5, 7.25, 29.0, 35.0}, {0.1, 0.2, 0.3, 0.4});
    Curve({3.0, 12.0});
    const GedCurve& a = GedCurveSets[0].curves[0];
    const GedCurve& b = GedCurveSets[0].curves[1];
    // Category and curve are counted from 0 here and from 1 in the log, so RespCorr(0, 1) writes
    // "1-2".
    ASSERT_EQ(RespCorr(0, 0), 0);
    ASSERT_EQ(RespCorr(0, 1), 0);
    // Each intensity goes through y = 2x + 1, so 7.25 becomes 15.5, and 35, past the last point at
    // 30, becomes 71 by the line's continuation; each deviation is scaled by the slope 2.
    const double I[] = {4.0, 15.5, 59.0, 71.0}, sig[] = {0.2, 0.4, 0.6, 0.8};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(a.I[static_cast<std::size_t>(i)], I[i], 1e-12) << i;
        EXPECT_NEAR(a.sigI[static_cast<std::size_t>(i)], sig[i], 1e-13) << i;
    }
    EXPECT_NEAR(b.I[0], 7.0, 1e-12);
    EXPECT_NEAR(b.I[1], 25.0, 1e-12);
    EXPECT_EQ(b.sigI[0], 1.0);  // no deviations given: left alone
    EXPECT_NE(TakeLog().find(" Applying response correction to experimental intensity 1-2\n"), std::string::npos);
}

TEST_F(RespTest, ReaderFailures)
{
    struct {
        const char* field;
        const char* log;
    } cases[] = {
        {"1.0 2.0\nabc\n", " Invalid format of string `abc`\n"},
        {"1.0 2.0\n\n3.0 4.0\n", " Invalid format of string ``\n"},
        {"1.0\n", " Invalid format of string `1.0`\n"},
        {"1.0 1e999\n", " Invalid format of string `1.0 1e999`\n"},
    };
    // A row is refused when it is not text, is blank inside the table, holds one number or holds a
    // number out of double range; the log quotes the whole row.
    for (const auto& k : cases) {
        EXPECT_EQ(Read(k.field), 1) << k.field;
        EXPECT_NE(TakeLog().find(k.log), std::string::npos) << k.field;
    }
    // An input with no <R> field at all also fails.
    UseInput("STOP\n");
    EXPECT_EQ(RespRead(InpPath, "<R>", "</R>"), 1);
    // An empty field is a table of no points, which corrects nothing.
    ASSERT_EQ(Read(""), 0);
    EXPECT_EQ(GedRespFunc.kind, RespTable);
    EXPECT_EQ(GedRespFunc.n, 0);
    Curve({1.0, 2.0});
    // A table of no points reads with result 0, but RespCorr then returns 1 instead of correcting.
    EXPECT_EQ(RespCorr(0, 0), 1);
    // No function at all.
    GedRespFunc.kind = RespNone;
    EXPECT_EQ(RespCorr(0, 0), 1);
    EXPECT_NE(TakeLog().find(" Response function is not defined.\n"), std::string::npos);
}

TEST_F(RespTest, TablesASplineCannotTake)
{
    Curve({1.0, 2.0});
    ASSERT_EQ(Read("1.0 2.0\n"), 0);
    // A one-point table is accepted by the reader and refused only when a spline is needed, and
    // the refusal ends the process with code 1.
    EXPECT_EXIT(RespCorr(0, 0), testing::ExitedWithCode(1),
                Literal("RespCorr> The response function table has 1 point; at least two are required."));
    // Signals must rise strictly: a repeated 3.0 is refused, and the message counts points from 1.
    ASSERT_EQ(Read("1.0 2.0\n3.0 4.0\n3.0 5.0\n"), 0);
    EXPECT_EXIT(RespCorr(0, 0), testing::ExitedWithCode(1),
                Literal("RespCorr> Signal of the response function table does not increase at point 3 "
                        "(3.000000 after 3.000000)."));
}

TEST_F(RespTest, SeriesCorrection)
{
    // f = 10/2 + 4 T1 on [0, 10] = 1 + 0.8 x, f' = 0.8.
    RespInit(RespCheb, 3);
    GedRespFunc.min = 0.0;
    GedRespFunc.max = 10.0;
    GedRespFunc.coef = {10.0, 4.0, 0.0};
    Curve({0.0, 2.5, 10.0}, {1.0, 0.5, 2.0});
    ASSERT_EQ(RespCorr(0, 0), 0);
    const GedCurve& c = GedCurveSets[0].curves[0];
    // x = 2.5 maps to −0.5 on [−1, 1], so f = 5 + 4·(−0.5) = 3; each deviation is multiplied by f′
    // = 0.8, so 0.5 becomes 0.4.
    const double I[] = {1.0, 3.0, 9.0}, sig[] = {0.8, 0.4, 1.6};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(c.I[static_cast<std::size_t>(i)], I[i], 1e-14);
        EXPECT_NEAR(c.sigI[static_cast<std::size_t>(i)], sig[i], 1e-14);
    }
    Curve({5.0, 10.5});
    // Unlike the table, the series is not extended past [min, max]: a signal of 10.5 ends the
    // process.
    EXPECT_EXIT(RespCorr(0, 1), testing::ExitedWithCode(1),
                Literal("chebev> x=1.050000e+01 not in range (0.000000e+00,1.000000e+01)"));
    // RespFree keeps the kind; a series of no coefficients corrects nothing.
    RespFree();
    // A second RespFree is harmless.
    RespFree();
    EXPECT_EQ(GedRespFunc.kind, RespCheb);
    EXPECT_EQ(GedRespFunc.ncoef, 0);
    EXPECT_EQ(RespCorr(0, 0), 1);
    // An unknown kind leaves no function defined.
    RespInit(7, 3);
    EXPECT_EQ(GedRespFunc.kind, RespNone);
}

namespace {
// Curves 0, 1 and 2 of category 0; CalcIds takes the first n of them.
const CurveRef Three[] = {{0, 0}, {0, 1}, {0, 2}};
} // namespace

TEST_F(RespTest, CalibrationOfALinearDetector)
{
    Exposures({1.0, 2.0, 4.0}, false);
    // CalcIds fits an 11-term series on the range of all intensities of the given curves and
    // stores it in GedRespFunc.
    ASSERT_EQ(CalcIds(3, Three), 0);
    double lo = 1e300, hi = -1e300;
    for (const GedCurve& c : GedCurveSets[0].curves)
        for (double v : c.I) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    const RespFunction& f = GedRespFunc;
    ASSERT_EQ(f.kind, RespCheb);
    ASSERT_EQ(f.ncoef, 11);
    EXPECT_EQ(f.min, lo);
    EXPECT_EQ(f.max, hi);
    // f(x) = x: (min + max)/2 + (max - min)/2 T1.
    EXPECT_EQ(f.coef[0], lo + hi);
    EXPECT_NEAR(f.coef[1], (hi - lo) / 2.0, 1e-6);
    for (int j = 2; j < 11; j++) EXPECT_NEAR(f.coef[static_cast<std::size_t>(j)], 0.0, 1e-6) << j;
    const std::string log = TakeLog();
    EXPECT_NE(log.find("   (1-3)         91           4.000000 \n"), std::string::npos) << log;
    char row[80];
    // A row pairing the top signal with the same value shows the fitted function is the identity
    // at the top of its range.
    std::snprintf(row, sizeof row, "  %12.8f         %12.8f \n", hi, hi);
    EXPECT_NE(log.find(row), std::string::npos) << log;
}

TEST_F(RespTest, CalibrationOfASaturatedDetector)
{
    Exposures({1.0, 2.0, 4.0}, true);
    // Before: I_k / t_k differ by 16.5 % at the brightest point.
    const auto spread = [](const std::vector<double>& v) {
        return (*std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end())) /
               *std::min_element(v.begin(), v.end());
    };
    double raw = 0.0, corrected = 0.0;
    for (std::size_t i = 0; i < 91; i++) {
        std::vector<double> r;
        for (const GedCurve& c : GedCurveSets[0].curves) r.push_back(c.I[i] / c.Tfac);
        raw = std::max(raw, spread(r));
    }
    EXPECT_NEAR(raw, 0.165, 1e-3);
    ASSERT_EQ(CalcIds(3, Three), 0);
    // The intensities lie inside [min, max] because the series was fitted on these very curves;
    // after correction, I/t agrees across exposures to 1e-6.
    for (int k = 0; k < 3; k++) ASSERT_EQ(RespCorr(0, k), 0);
    for (std::size_t i = 0; i < 91; i++) {
        std::vector<double> r;
        for (const GedCurve& c : GedCurveSets[0].curves) r.push_back(c.I[i] / c.Tfac);
        corrected = std::max(corrected, spread(r));
    }
    EXPECT_LT(corrected, 1e-6);
}

TEST_F(RespTest, CalibrationRefusals)
{
    struct {
        std::vector<double> t;
        int n;
        const char* log;
    } cases[] = {
        {{1.0, 2.0}, 1, " Error: at least two experimental intensity data sets are required.\n"},
        {{1.0, 0.0}, 2, "  (1-2): Invalid t-factor 0.000000e+00\n"},
    };
    for (const auto& k : cases) {
        Exposures(k.t, false);
        // Fewer than two curves, or a t-factor of 0, refuses the fit with result 1; IntFreeAll
        // clears the curves before the next case.
        EXPECT_EQ(CalcIds(k.n, Three), 1);
        EXPECT_NE(TakeLog().find(k.log), std::string::npos) << k.log;
        IntFreeAll();
    }
    // Points of different s, and curves of different lengths.
    Exposures({1.0, 2.0}, false);
    // A shift of 2e-7 is already refused, though both values print as 1.500000; point index 5 is
    // reported as point 6.
    GedCurveSets[0].curves[1].s[5] += 2e-7;
    EXPECT_EQ(CalcIds(2, Three), 1);
    EXPECT_NE(TakeLog().find("  Different s-values in point 6: 1.500000 in (1-1) vs. 1.500000 in (1-2)\n"),
              std::string::npos);
    AddCurve(0, {1.0, 2.0});
    const CurveRef two[] = {{0, 0}, {0, 2}};
    // Curves 0 and 2 are compared; the third curve has 2 points against 91.
    EXPECT_EQ(CalcIds(2, two), 1);
    EXPECT_NE(TakeLog().find("  Different number of points: 91 in (1-1) vs. 2 in (1-3)\n"), std::string::npos);
    // All intensities equal: no interval to map the polynomials onto.
    IntFreeAll();
    AddCurve(0, {1.0, 2.0, 3.0});
    AddCurve(0, {1.0, 2.0, 3.0});
    // With min equal to max, the interval that maps the polynomials onto [−1, 1] has zero width.
    for (GedCurve& c : GedCurveSets[0].curves) c.I = {5.0, 5.0, 5.0};
    EXPECT_EQ(CalcIds(2, Three), 1);
    EXPECT_NE(TakeLog().find(" Error: all intensities are equal, the signal range is empty.\n"), std::string::npos);
}
