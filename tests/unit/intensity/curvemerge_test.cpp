// AVERAGE and COMBINE on curves built in the test: the scales, trimming, merged
// values and R-factors against tests/fixtures/curvemerge_reference.py (numpy and
// scipy), the result curve and its settings, and every refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/parser.h"
#include "intensity/average.h"
#include "intensity/combine.h"
#include "intensity/curvemerge.h"
#include "intensity/curves.h"
#include "tests/unit/intensity/curve_fixture.h"

namespace {
// A smooth test intensity: a decaying exponential, an oscillation and a constant offset, so Y(0) =
// 100 + 0 + 20 = 120.
double Y(double s)
{
    return 100.0 * std::exp(-s / 8.0) + 5.0 * std::sin(1.3 * s) + 20.0;
}
// Half of Y plus a faster sine of amplitude 0.3. Scaling Z onto Y therefore gives close to 2 but
// not exactly 2, which leaves the nonzero misfits, deviations and R-factors that the tests check.
double Z(double s)
{
    return Y(s) / 2.0 + 0.3 * std::sin(5.7 * s);
}
// s = a, a + 0.1, ..., b as the decimal texts "2.0", "2.1", ... read.
std::vector<double> Grid(int tenthsFrom, int tenthsTo)
{
    // Each point is k/10.0 rather than a sum of 0.1 steps, so no rounding builds up. Grid(20, 300)
    // gives 281 points, 2.0, 2.1, ..., 30.0.
    std::vector<double> s;
    for (int k = tenthsFrom; k <= tenthsTo; k++) s.push_back(k / 10.0);
    return s;
}

// Adds curves to the registry one at a time, growing the categories on demand, so each test builds
// only the curves it merges.
class CurveMerge : public CurveTest {
protected:
    // Appends a curve to category cat (from 0) with values f(s) as I and smsExp.
    GedCurve& Add(int cat, const std::vector<double>& s, double (*f)(double), double scale = 1.0)
    {
        // Categories missing up to cat are created empty. Add(2, ...) on an empty registry makes
        // three categories, and the first two hold no curves.
        if (GedCurveSetCount() <= cat) GedCurveSets.resize(static_cast<std::size_t>(cat) + 1);
        auto& curves = GedCurveSets[static_cast<std::size_t>(cat)].curves;
        curves.emplace_back();
        // The new curve's index from 0 within its category. It is used both to allocate the points
        // and to look the curve up.
        const int k = static_cast<int>(curves.size()) - 1;
        // The points are allocated before Curve looks the curve up, and the values are written
        // after that. Curve expects the lookup to succeed.
        IntAllocPoints(cat, k, static_cast<int>(s.size()));
        GedCurve& c = Curve(cat, k);
        c.s = s;
        // Both arrays get the same values, so a test can merge the curve as GEDInt (MergeInt) or
        // as sM(s) (MergeSms).
        for (std::size_t i = 0; i < s.size(); i++) c.I[i] = c.smsExp[i] = scale * f(s[i]);
        return c;
    }
    // Each call flushes the log and reads the whole file again, so it also sees text written
    // before the check.
    bool Has(const std::string& text) { return Logged().find(text) != std::string::npos; }
};

// Indices count from 0, while the log prints them from 1: C21 appears as 2-1.
const CurveRef C11{0, 0}, C12{0, 1}, C13{0, 2}, C21{1, 0};
} // namespace

TEST_F(CurveMerge, AverageScalesTrimsAndReportsRFactors)
{
    // 1-1 spans s = 2.0 to 30.0 (281 points) and 1-2 spans 3.0 to 20.0 (171 points). Averaging
    // keeps only the shared range, which trims 281 - 171 = 110 points.
    GedCurve& a = Add(0, Grid(20, 300), Y);
    a.NtoP = 500.0;
    a.Lam = 0.05;
    GedCurve& b = Add(0, Grid(30, 200), Z);
    b.NtoP = 250.0;
    b.Lam = 0.06;
    const CurveRef src[] = {C11, C12};
    // No target is given, so the result goes to a new category after the last one, here 2-1.
    EXPECT_EQ(IntAverage(2, src, 0, nullptr, MergeInt, 1), 0);

    const std::string log = Logged();
    for (const char* line : {
             " Trying to average experimental GEDInt curves. \n"
             "  Weights will be calculated based on data samples.\n"
             "  Scaling 1-2 curve with respect to 1-1 curve: Scale=2.000180 (Stdev=0.424072)\n"
             " Trimming original data on 110 point(s)\n"
             "  Creating new curve 2-1 for averaged GEDInt.\n"
             "   New curve 2-1 has been initialized with averaged settings.\n"
             "  Experimental GEDInt-based R-factors...\n"
             "   1-1: Scale=0.999983 (Stdev=0.212189)   Rexp=0.414789  wRexp=0.088906\n"
             "   1-2: Scale=2.000180 (Stdev=0.212036)   Rexp=0.414792  wRexp=0.089310\n"
             "   Average  Rexp=0.414790  wRexp=0.089108\n"
             "   Total    Rexp=0.414790  wRexp=0.089108\n",
         })
        EXPECT_NE(log.find(line), std::string::npos) << log;

    const GedCurve& t = Curve(1, 0);
    ASSERT_EQ(t.npts, 171);
    EXPECT_EQ(t.s.front(), 3.0);
    EXPECT_EQ(t.s.back(), 20.0);
    // Averaged settings: NtoP = (500 + 250)/2 = 375 and Lam = (0.05 + 0.06)/2 = 0.055.
    EXPECT_DOUBLE_EQ(t.NtoP, 375.0);
    EXPECT_DOUBLE_EQ(t.Lam, 0.055);
    EXPECT_EQ(t.Std, StdNone);
    EXPECT_EQ(t.loaded, 1);
    EXPECT_EQ(t.hasSigI, 1);
    // The ends from the reference script; every point from k = 2.00017969.
    EXPECT_NEAR(t.I.front(), 8.499868248952e+01, 1e-9);
    EXPECT_NEAR(t.sigI.front(), 4.121224706261e-01, 1e-9);
    EXPECT_NEAR(t.I.back(), 3.225824586105e+01, 1e-9);
    EXPECT_NEAR(t.sigI.back(), 3.351032016211e-01, 1e-9);
    // With two curves and equal weights, the mean is (Y + kZ)/2 and the sample deviation is
    // sqrt(((Y - m)^2 + (kZ - m)^2)/1) = |Y - kZ|/sqrt(2).
    for (int p = 0; p < t.npts; p++) {
        const double s = t.s[static_cast<std::size_t>(p)], kz = 2.00017969 * Z(s);
        EXPECT_NEAR(t.I[static_cast<std::size_t>(p)], (Y(s) + kz) / 2.0, 1e-6) << s;
        EXPECT_NEAR(t.sigI[static_cast<std::size_t>(p)], std::fabs(Y(s) - kz) / std::sqrt(2.0), 1e-6) << s;
    }
    // The sources are left as they were.
    EXPECT_EQ(Curve(0, 1).I[0], Z(3.0));
}

// Grid(20, 40) is 21 points, 2.0 to 4.0. This is the npts expected for every new curve in this
// test.
TEST_F(CurveMerge, AverageTargets)
{
    // Three categories, no target: the result opens category 4.
    Add(0, Grid(20, 40), Y);
    Add(0, Grid(20, 40), Y);
    Add(1, Grid(20, 40), Y);
    Add(2, Grid(20, 40), Y);
    const CurveRef src[] = {C11, C12};
    IntAverage(2, src, 0, nullptr, MergeInt, 0);
    EXPECT_TRUE(Has(" Creating new curve 4-1 for averaged GEDInt.\n")) << Logged();
    ASSERT_EQ(GedCurveSetCount(), 4);
    EXPECT_EQ(Curve(3, 0).npts, 21);
    EXPECT_EQ(Curve(3, 0).hasSigI, 0);  // INT keeps the deviations of a fresh curve, 1.0
    EXPECT_EQ(Curve(3, 0).sigI[0], 1.0);

    // A target beyond the registry: the categories and curves on the way are added
    // with the defaults of a new curve; a shared Std carries over.
    Curve(0, 0).Std = Curve(0, 1).Std = StdCS2;
    // Index {5, 1} is printed as 6-2. Categories 5 and 6 are created: 5 stays empty and 6 gets a
    // default 6-1 before 6-2.
    const CurveRef far[] = {{5, 1}};
    IntAverage(2, src, 1, far, MergeSms, 1);
    EXPECT_TRUE(Has(" Trying to copy averaged sM(s) to the user defined curve 6-2...\n"));
    EXPECT_TRUE(Has("   New curve 6-2 has been initialized with averaged settings.\n"));
    ASSERT_EQ(GedCurveSetCount(), 6);
    EXPECT_EQ(GedCurveSets[4].n(), 0);
    EXPECT_EQ(Curve(5, 0).npts, 0);
    EXPECT_EQ(Curve(5, 0).Std, StdNone);
    EXPECT_EQ(Curve(5, 0).Scale, 1.0);
    EXPECT_EQ(Curve(5, 1).Std, StdCS2);
    EXPECT_EQ(Curve(5, 1).hasSigSM, 1);
    EXPECT_EQ(Curve(5, 1).loaded, 0);

    // Different Std values leave the new curve without one.
    Curve(0, 1).Std = StdCO2;
    // The registry now holds six categories, so this result opens category 7 (index 6).
    IntAverage(2, src, 0, nullptr, MergeInt, 0);
    EXPECT_EQ(Curve(6, 0).Std, StdNone);

    // An existing target keeps its settings; its points become the average.
    Curve(0, 0).NtoP = 123.0;
    // 1-1 is both a source and the target. Both sources are the same Y on the same grid, so the
    // average equals Y exactly.
    const CurveRef self[] = {C11};
    IntAverage(2, src, 1, self, MergeSms, 1);
    EXPECT_EQ(Curve(0, 0).NtoP, 123.0);
    EXPECT_EQ(Curve(0, 0).hasSigSM, 1);
    EXPECT_EQ(Curve(0, 0).loaded, 0);
    EXPECT_EQ(Curve(0, 0).smsExp[3], Y(2.3));
}

TEST_F(CurveMerge, IdenticalCurvesHaveNoMisfitAndZeroDeviationsWeighNothing)
{
    // The two curves are equal, so every scale is 1, every residual is 0 and every R-factor prints
    // as 0.
    Add(0, Grid(20, 60), Y);
    Add(0, Grid(20, 60), Y);
    const CurveRef src[] = {C11, C12};
    // SMSS: every sample deviation is 0, so every weight is 0 and wRexp has a zero
    // denominator.
    IntAverage(2, src, 0, nullptr, MergeSms, 1);
    EXPECT_EQ(Curve(1, 0).sigSM[5], 0.0);
    const std::string log = Logged();
    EXPECT_NE(log.find("   1-1: Scale=1.000000 (Stdev=0.000000)   Rexp=0.000000  wRexp=0.000000\n"
                       "   1-2: Scale=1.000000 (Stdev=0.000000)   Rexp=0.000000  wRexp=0.000000\n"
                       "   Average  Rexp=0.000000  wRexp=0.000000\n"
                       "   Total    Rexp=0.000000  wRexp=0.000000\n"
                       " ---------------------------------------------------------------------------------------\n\n"),
              std::string::npos)
        << log;
}

// 1-1 spans 2.0 to 15.0 and 2-1 spans 10.0 to 35.0. They overlap on 10.0 to 15.0, and the union
// gives 331 points, 2.0 to 35.0.
TEST_F(CurveMerge, CombineJoinsOverlappingCurves)
{
    GedCurve& a = Add(0, Grid(20, 150), Y);
    // The curve's own deviations are not used, so weights come from the data samples, as the log
    // line confirms.
    a.hasSigI = 0;
    Add(1, Grid(100, 350), Z);
    const CurveRef src[] = {C11, C21};
    EXPECT_EQ(IntCombine(2, src, 0, nullptr, MergeInt, 1), 0);
    const std::string log = Logged();
    EXPECT_NE(log.find(" Trying to combine experimental GEDInt curves. \n"
                       "  Weights will be calculated based on data samples.\n"
                       "  Scaling curves...\n"
                       "   2-1/1-1: Scale=1.998102 (Stdev=0.420011)\n"
                       "   1-1:  Scale=1.000000\n"
                       "   2-1:  2<-1  D=0.044186  Scale=1.998102\n"
                       "  Creating new curve 3-1 for combined GEDInt.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("   1-1:  Scale=1.000007 (Stdev=0.130289)   Rexp=0.215498  wRexp=0.276975\n"
                       "   2-1:  Scale=1.998102 (Stdev=0.094852)   Rexp=0.313890  wRexp=0.276889\n"
                       "   Average  Rexp=0.264694  wRexp=0.276932\n"
                       "   Total    Rexp=0.251247  wRexp=0.276932\n"),
              std::string::npos)
        << log;

    const GedCurve& t = Curve(2, 0);
    ASSERT_EQ(t.npts, 331);
    EXPECT_EQ(t.hasSigI, 1);
    EXPECT_EQ(t.loaded, 1);
    // The 2-1/1-1 scale printed in the log, to more digits.
    const double k = 1.99810209;
    for (int p = 0; p < t.npts; p++) {
        const std::size_t i = static_cast<std::size_t>(p);
        const double s = t.s[i];
        // Outside the overlap only one curve supplies the point. It keeps its value, and its
        // deviation is set to 1e99.
        if (s < 10.0) {
            EXPECT_EQ(t.I[i], Y(s)) << s;
            EXPECT_EQ(t.sigI[i], 1e99) << s;
        } else if (s > 15.0) {
            EXPECT_NEAR(t.I[i], k * Z(s), 1e-6) << s;
            EXPECT_EQ(t.sigI[i], 1e99) << s;
        } else {
            // Unit weights: the mean and the sample deviation of the two values.
            EXPECT_NEAR(t.I[i], (Y(s) + k * Z(s)) / 2.0, 1e-6) << s;
            EXPECT_NEAR(t.sigI[i], std::fabs(Y(s) - k * Z(s)) / std::sqrt(2.0), 1e-6) << s;
        }
    }
}

// 1-1 spans 2 to 12, 1-2 spans 10 to 22, and 1-3 spans 20 to 30 at three times Y. Only 1-2
// overlaps both others, and the union gives 281 points, 2.0 to 30.0.
TEST_F(CurveMerge, CombineScalesAlongTheChainOfOverlaps)
{
    Add(0, Grid(20, 120), Y);
    Add(0, Grid(100, 220), Z);
    Add(0, Grid(200, 300), Y, 3.0);
    const CurveRef src[] = {C11, C12, C13};
    IntCombine(3, src, 0, nullptr, MergeSms, 0);
    // No overlap of 1-1 and 1-3: the pair line shows the zeros and the path goes
    // through 1-2, with the product of the two pair scales.
    EXPECT_TRUE(Has("   1-3/1-1: Scale=0.000000 (Stdev=0.000000)\n")) << Logged();
    // 1-3 is about 3Y and 1-1 is Y, so its scale onto 1-1 is close to 1/3. It is reached as 1-2
    // onto 1-1 (about 2) times 1-3 onto 1-2 (about 1/6).
    EXPECT_TRUE(Has("   1-3:  3<-2<-1  D=1.731260  Scale=0.333247\n")) << Logged();
    EXPECT_EQ(Curve(1, 0).npts, 281);
}

TEST_F(CurveMerge, Refusals)
{
    struct Case {
        const char* name;
        void (*run)();
        const char* message;
    };
    // The sources are 1-1 and 1-2, with one target given by value. combine picks IntCombine over
    // IntAverage.
    auto two = [](int kind, int ntgt, CurveRef tgt, bool combine) {
        const CurveRef src[] = {C11, C12};
        if (combine)
            IntCombine(2, src, ntgt, &tgt, kind, 0);
        else
            IntAverage(2, src, ntgt, &tgt, kind, 0);
    };
    // A static copy can be used inside the captureless lambdas below without capturing anything.
    // Those lambdas can then still convert to the plain function pointer in Case.
    static decltype(two) Two = two;
    const Case cases[] = {
        {"one source", [] { IntAverage(1, &C11, 0, nullptr, MergeInt, 0); },
         "Data for averaging have not been found."},
        {"one source", [] { IntCombine(1, &C11, 0, nullptr, MergeInt, 0); },
         "Data for combining have not been found."},
        {"two categories",
         [] {
             const CurveRef src[] = {C11, C21};
             IntAverage(2, src, 0, nullptr, MergeInt, 0);
         },
         "AVERAGE> Averaging can be perfomred only for one category of curves."},
        {"target 0-1", [] { Two(MergeInt, 1, CurveRef{-1, 0}, false); }, "AVERAGE> Invalid target curve 0-1."},
        {"target 1-0", [] { Two(MergeInt, 1, CurveRef{0, -1}, true); }, "COMBINE> Invalid target curve 1-0."},
        {"target too large", [] { Two(MergeSms, 1, CurveRef{0, 10000}, false); },
         "AVERAGE> Target curve 1-10001 is too large! Max allowed number is 10000."},
    };
    // Each case starts from the same registry: 1-1 (Y), 1-2 (Z) and 2-1 (Y).
    for (const Case& c : cases) {
        IntFreeAll();
        Add(0, Grid(20, 60), Y);
        Add(0, Grid(20, 60), Z);
        Add(1, Grid(20, 60), Y);
        EXPECT_EXIT(c.run(), testing::ExitedWithCode(1), Quoted(c.message)) << c.name;
    }
}

TEST_F(CurveMerge, CombineRefusesWhatItCannotScale)
{
    // 1-1 of zeros: the scale of 1-2 onto it is zero.
    Add(0, Grid(20, 60), [](double) { return 0.0; });
    Add(0, Grid(20, 60), Y);
    const CurveRef pair[] = {C11, C12};
    EXPECT_EXIT(IntCombine(2, pair, 0, nullptr, MergeInt, 0), testing::ExitedWithCode(1),
                Quoted("COMBINE> Cannot scale curve 1-2 with respect to 1-1: scale is zero!"));

    // A curve that overlaps neither of the others has no path to the first.
    IntFreeAll();
    Add(0, Grid(20, 60), Y);
    // 1-1 (2 to 6) and 1-2 (5 to 9) overlap, but 1-3 (20 to 25) overlaps neither.
    Add(0, Grid(50, 90), Y);
    Add(0, Grid(200, 250), Y);
    const CurveRef three[] = {C11, C12, C13};
    EXPECT_EXIT(IntCombine(3, three, 0, nullptr, MergeInt, 0), testing::ExitedWithCode(1),
                Quoted("COMBINE> Curve 1-3 is linked to 1-1 by no chain of overlapping curves: its "
                       "scale cannot be found."));

    // Own deviations of 0 where two curves overlap leave the weights undefined.
    IntFreeAll();
    Add(0, Grid(20, 60), Y);
    // 1-2 spans 4.0 to 8.0 and its overlap with 1-1 begins at s = 4.0, the point the message
    // names.
    GedCurve& b = Add(0, Grid(40, 80), Y);
    b.hasSigI = 1;
    b.sigI.assign(b.sigI.size(), 0.0);
    EXPECT_EXIT(IntCombine(2, pair, 0, nullptr, MergeInt, 0), testing::ExitedWithCode(1),
                Quoted("COMBINE> Curve 1-2: standard deviation 0.000000e+00 at s=4.000000 cannot "
                       "weigh the overlapping curves."));
}

// The command lines of AVERAGE and COMBINE through whole runs.
TEST(CurveMergeCommands, LineChecks)
{
    // The field defines 1-1 and 1-2 (three points each, the second twice the first) and 2-1 (two
    // points). No curve 1-3 exists.
    const std::string fields = "STOP\n<d>\nINT1\n1.0 1.0\n2.0 2.0\n3.0 3.0\nINT1\n1.0 2.0\n2.0 4.0\n"
                               "3.0 6.0\nINT2\n1.0 1.0\n2.0 1.0\n</d>\n";
    struct {
        const char* commands;
        const char* message;  // what follows "Error!\n" on standard error
    } cases[] = {
        {"AVERAGE\n", "AVERAGE: invalid syntax.\n"},
        {"COMBINE\n", "COMBINE: invalid syntax.\n"},
        {"AVERAGE INT 1-1 1-3\n", "Error in ED data set."},
        {"COMBINE FOO 1-1 1-2\n", "COMBINE: invalid mode, job or format type 'FOO'"},
        {"AVERAGE int 1-1 1-2\n", "AVERAGE: invalid mode, job or format type 'int'"},
        {"AVERAGE INT 1-1\n", "Data for averaging have not been found."},
        {"AVERAGE INTS 1-1 2-1\n", "AVERAGE> Averaging can be perfomred only for one category of curves."},
        {"COMBINE SMS 1-1 1-2 > 0-1\n", "COMBINE> Invalid target curve 0-1."},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Every case first reads the field, so the curves exist before the checked command runs.
        WriteFile(dir.file("run.inp"), std::string("INT READ <d> </d>\n") + c.commands + fields);
        ProcResult r = RunVorn({"-t", "1", "run.inp"}, dir.path());
        EXPECT_EQ(r.signal, 0) << c.commands;
        EXPECT_EQ(r.status, 1) << c.commands;
        EXPECT_EQ(r.err, std::string("Error!\n") + c.message + "\n") << c.commands;
    }
    // A target names the curve that receives the result.
    TempDir dir;
    // Category 2 holds only 2-1, so 2-2 is created as a new curve.
    WriteFile(dir.file("run.inp"), "INT READ <d> </d>\nCOMBINE INT 1-1 1-2 > 2-2\n" + fields);
    ProcResult r = RunVorn({"-t", "1", "run.inp"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string log = ReadFile(dir.file("run_1.log"));
    EXPECT_NE(log.find("  Trying to copy combined GEDInt to the user defined curve 2-2...\n"
                       "   New curve 2-2 has been initialized with averaged settings.\n"),
              std::string::npos)
        << log;
}
