// The curve registry: defaults, point arrays, release, and the checks of CheckInt.
#include "tests/unit/intensity/curve_fixture.h"

#include <cstring>

#include "core/parser.h"
#include "intensity/datasets.h"
#include "molecule/molecule.h"
#include "report/printcmd.h"

namespace {
// Puts one curve of n points with s = 0.1, 0.2, ... and unit intensities at cat-curve (from 0).
GedCurve& MakeCurve(int cat, int curve, int n)
{
    // Grows the category list only when index cat is missing and keeps the existing categories.
    // For example, cat 1 on an empty registry gives two sets, the first one empty, which
    // DefaultsAndPoints checks.
    if (GedCurveSetCount() <= cat) GedCurveSets.resize(static_cast<std::size_t>(cat) + 1);
    auto& curves = GedCurveSets[static_cast<std::size_t>(cat)].curves;
    // The curve slot must exist before IntAllocPoints runs, because allocation for a set that is
    // not in the registry ends the run (see the death test at the end of DefaultsAndPoints).
    if (static_cast<int>(curves.size()) <= curve) curves.resize(static_cast<std::size_t>(curve) + 1);
    IntAllocPoints(cat, curve, n);
    GedCurve& c = *CurveFind(cat, curve);
    for (int i = 0; i < n; i++) {
        // The s values rise strictly, so a fresh curve passes CheckInt's order check. With n = 3
        // they are 0.1, 0.2 and 0.3, the values the refusal messages quote as s=0.200000 and
        // s=0.300000.
        c.s[static_cast<std::size_t>(i)] = 0.1 * (i + 1);
        // Unit intensities pass CheckInt's non-negative intensity check, so each refusal case
        // needs only its one spoiled value.
        c.I[static_cast<std::size_t>(i)] = 1.0;
    }
    return c;
}
} // namespace

using CurveRegistry = CurveTest;

TEST_F(CurveRegistry, DefaultsAndPoints)
{
    GedCurve c;
    // A non-default Scale and a filled s are set first, so the test shows that GedCurveDefaults
    // overwrites the scalars and clears the point arrays.
    c.Scale = 7.0;
    c.s.assign(3, 1.0);
    GedCurveDefaults(c);
    EXPECT_EQ(c.Scale, 1.0);
    EXPECT_EQ(c.Tfac, 1.0);
    EXPECT_EQ(c.GStdev, 1.0);
    EXPECT_EQ(c.ReadStdev, 1);
    EXPECT_EQ(c.Std, -1);
    EXPECT_EQ(c.StdModBglPow, 3);
    EXPECT_EQ(c.NoiseSeed, -1);
    EXPECT_EQ(c.BglNinflThr, -1);
    EXPECT_EQ(c.BglPolPow, -1);
    EXPECT_EQ(c.RBPSDThr, 1.123456789e308);
    EXPECT_EQ(c.Lam + c.NewLam + c.NtoP + c.NewNtoP + c.StoP, 0.0);
    EXPECT_EQ(c.VarSc + c.IModel + c.loaded + c.hasSigI + c.npts, 0);
    EXPECT_TRUE(c.s.empty());

    // Index 1 is the second category, so this curve is data set 2-1 and category 0 stays empty.
    GedCurve& k = MakeCurve(1, 0, 4);
    EXPECT_EQ(GedCurveSetCount(), 2);
    EXPECT_EQ(GedCurveSets[0].n(), 0);
    EXPECT_EQ(k.npts, 4);
    // The model and work arrays are sized to npts and zero-filled; the last element is checked.
    for (const auto* a : {&k.Imod, &k.bgl, &k.smsMod, &k.smsExp, &k.iat, &k.sec}) {
        ASSERT_EQ(a->size(), 4u);
        EXPECT_EQ((*a)[3], 0.0);
    }
    // Both sigma arrays start at 1.0 rather than 0, so CheckInt's positive-sigma checks pass
    // without read data.
    EXPECT_EQ(k.sigI, std::vector<double>(4, 1.0));
    EXPECT_EQ(k.sigSM, std::vector<double>(4, 1.0));

    // Freeing the same curve twice, and freeing a set that does not exist, both leave the registry
    // as it is.
    IntFreePoints(1, 0);
    IntFreePoints(1, 0);
    IntFreePoints(5, 7);  // no such curve: nothing
    // k still refers to the slot, which stays in the registry with its arrays emptied.
    EXPECT_EQ(k.npts, 0);
    EXPECT_TRUE(k.s.empty() && k.sigI.empty() && k.sec.empty());
    // The second IntFreeAll and the IntFreePoints after it run on an empty registry and must do
    // nothing.
    IntFreeAll();
    IntFreeAll();
    EXPECT_EQ(GedCurveSetCount(), 0);
    IntFreePoints(0, 0);

    EXPECT_EXIT(MakeCurve(0, 0, 0), testing::ExitedWithCode(1), "Cannot init zero ED intensity points\\.");
    // Indices are 0-based but messages are 1-based: category index 3, curve 0 is reported as data
    // set 4-1.
    EXPECT_EXIT(IntAllocPoints(3, 0, 5), testing::ExitedWithCode(1), "IntAllocPoints> Data set 4-1 does not exist\\.");
}

TEST_F(CurveRegistry, NoiseSeedsAndCloseness)
{
    MakeCurve(0, 0, 3);
    // A curve whose seed is already set keeps it and does not use up a number in the sequence.
    MakeCurve(0, 1, 3).NoiseSeed = 17;  // a seed already given stays
    MakeCurve(2, 0, 3);
    GedCurve& close = MakeCurve(2, 1, 3);
    // The second point lies only 5e-8 above the first. CheckInt logs a warning for this but still
    // returns 0.
    close.s[1] = close.s[0] + 5e-8;
    // Seeds go to the curves without one in registry order: 1-1 gets 3330, 3-1 gets 3331 and 3-2
    // gets 3332, while 2-1 keeps 17.
    EXPECT_EQ(CheckInt(), 0);
    EXPECT_EQ(Curve(0, 0).NoiseSeed, 3330);
    EXPECT_EQ(Curve(0, 1).NoiseSeed, 17);
    EXPECT_EQ(Curve(2, 0).NoiseSeed, 3331);
    EXPECT_EQ(Curve(2, 1).NoiseSeed, 3332);
    // The warning names data set 3-2 (category 2, curve 1) and prints the later point's s first,
    // with 15 decimals.
    EXPECT_NE(Logged().find(" CheckInt> 3-2: Warning! s=0.100000050000000 and s=0.100000000000000 points "
                            "are too close to each other.\n"),
              std::string::npos)
        << Logged();
}

TEST_F(CurveRegistry, CheckIntRefusals)
{
    struct {
        const char* what;
        void (*spoil)(GedCurve&);
        const char* message;
    } cases[] = {
        {"no points", [](GedCurve& c) { IntFreePoints(1, 1); (void)c; },
         "No intensity points found for the data set 2-2"},
        {"negative scale", [](GedCurve& c) { c.Scale = -1.0; }, "CheckInt> 2-2 curve Scale = -1.000000\n"},
        {"negative s", [](GedCurve& c) { c.s[0] = -0.1; }, "CheckInt> 2-2: Invalid s value (-0.100000) for point 1\n"},
        {"zero sigma", [](GedCurve& c) { c.sigI[1] = 0.0; },
         "CheckInt> 2-2: Invalid intensity standard deviation (0.000000) for point 2 (s=0.200000)\n"},
        {"negative sM sigma", [](GedCurve& c) { c.sigSM[2] = -2.0; },
         "CheckInt> 2-2: Invalid sM standard deviation (-2.000000) for point 3 (s=0.300000)\n"},
        {"negative intensity", [](GedCurve& c) { c.I[2] = -1.0; },
         "CheckInt> 2-2: Invalid intensity (-1.000000) for point 3 (s=0.300000)\n"},
        {"first s zero", [](GedCurve& c) { c.s[0] = 0.0; },
         "CheckInt> 2-2: Point 1: s value smaller or equal than in previous point (s=0.000000)\n"},
        {"s decreasing", [](GedCurve& c) { c.s[2] = 0.15; },
         "CheckInt> 2-2: Point 3: s value smaller or equal than in previous point (s=0.200000)\n"},
        {"scale group of a molecule", [](GedCurve& c) {
             // Group 3 is used both by a molecule and by the curve's VarSc, which CheckInt
             // refuses; its message begins with "ChkInt" as written.
             MolAllocAll(1);
             MolList[0].varx = 3;
             c.VarSc = 3;
         },
         "ChkInt> 2-2 group (3) conflict."},
    };
    // Each case rebuilds data sets 1-1, 2-2 and 2-1 and spoils only 2-2, so the message must name
    // that set and not the first curve checked.
    for (const auto& k : cases) {
        IntFreeAll();
        MakeCurve(0, 0, 3);
        GedCurve& c = MakeCurve(1, 1, 3);
        MakeCurve(1, 0, 3);
        k.spoil(c);
        EXPECT_EXIT(CheckInt(), testing::ExitedWithCode(1), Quoted(k.message)) << k.what;
    }
    IntFreeAll();
    // An empty registry is refused as a whole, before any single set is checked.
    EXPECT_EXIT(CheckInt(), testing::ExitedWithCode(1), "No ED intensity data found!");
}

// Scale groups are checked against the molecules only: curves may share a group, and
// a group no molecule uses passes.
TEST_F(CurveRegistry, CheckIntScaleGroups)
{
    // The molecule uses group 4 and both curves use group 3; curves sharing a group with each
    // other pass.
    MolAllocAll(1);
    MolList[0].varx = 4;
    MakeCurve(0, 0, 3).VarSc = 3;
    MakeCurve(0, 1, 3).VarSc = 3;
    EXPECT_EQ(CheckInt(), 0);
    MolFreeAll();
}

TEST_F(CurveRegistry, DataSetLists)
{
    // Two categories of three curves each.
    for (int cat = 0; cat < 2; cat++)
        for (int k = 0; k < 3; k++) MakeCurve(cat, k, 2);
    InpLine line;
    // There are two categories of three curves. Of the ranges, 1-3 and 2-1 exist; 3-1 names a
    // missing category and 2-4 a missing curve.
    ParseLine("PRINT INT 1-3 2-1 3-1 2-4", line);
    // With 0 or 2 as the first argument nothing is logged; with 4, both missing sets (the third
    // and fourth ranges) are reported.
    EXPECT_EQ(CheckDataSets(0, line.ranges.data(), 1, 1, line), 0);
    EXPECT_EQ(CheckDataSets(2, line.ranges.data(), 1, 1, line), 0);
    EXPECT_EQ(Logged(), "");
    // With a last argument of 0 the missing sets are logged and counted (2). With 1 the run ends
    // instead.
    EXPECT_EQ(CheckDataSets(4, line.ranges.data(), 1, 0, line), 2);
    EXPECT_EQ(Logged(), " PRINT: Data set 3-1 does not exist. PRINT: Data set 2-4 does not exist.");
    EXPECT_EQ(CheckDataSets(4, line.ranges.data(), 0, 0, line), 2);
    EXPECT_EXIT(CheckDataSets(4, line.ranges.data(), 1, 1, line), testing::ExitedWithCode(1),
                "Error in ED data set.");
    // PRINT checks the curves of its curve reports before it prints.
    for (const char* text : {"PRINT RFACTOR 1-1 3-1", "PRINT DSMSPOINCARE 2-4", "PRINT INT 1-9"}) {
        InpLine print;
        ParseLine(text, print);
        EXPECT_EXIT(PrintCommand(print), testing::ExitedWithCode(1), "Error in ED data set.") << text;
    }
}

TEST_F(CurveRegistry, GroupsOfMoleculesAndCurves)
{
    MolAllocAll(1);
    MolList[0].varx = 2;
    MakeCurve(0, 0, 2).VarSc = 3;
    // A molecule's varx counts as a use of its group at once.
    EXPECT_EQ(PrmGroupUsed(2), 1);
    // The curves count only once experimental data are present.
    EXPECT_EQ(PrmGroupUsed(3), 0);
    EXPECT_EQ(PrmMaxGroup(), 2);
    // Once GedDataReady is set, the curve's VarSc 3 counts as used and raises the highest group
    // from 2 to 3.
    GedDataReady = 1;
    EXPECT_EQ(PrmGroupUsed(3), 1);
    EXPECT_EQ(PrmGroupUsed(4), 0);
    EXPECT_EQ(PrmMaxGroup(), 3);
    MolFreeAll();
    // After the molecules are freed, the highest group stays 3 because the curve still holds it.
    EXPECT_EQ(PrmMaxGroup(), 3);
}
