// The Monte-Carlo range templates and the RESTRGEOM report on hand-made ranges:
// layouts, shared groups, warnings, ranges never varied, and ranges too wide to
// compute with.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../inputfile.h"
#include "../molecule/zmtest.h"
#include "molecule/gedterms.h"
#include "numerics/digest.h"
#include "numerics/machar.h"
#include "refine/prmstats.h"
#include "report/mctmpl.h"
#include "report/printjob.h"

namespace {
// Each test starts from a fresh run with no parameter statistics and the MC group counter at zero,
// so its first template numbers its groups from 1.
class McTemplates : public testing::Test {
protected:
    void SetUp() override
    {
        FreshRun();
        PrmStatsFree();
        // Group numbers run on from one template call to the next, even across the amplitude,
        // correction and z-matrix templates. Without this reset, group numbers would depend on
        // which tests ran before.
        McTmplGroupCount = 0;
    }
    void TearDown() override
    {
        // Frees the molecules and the statistics so that a later test starts without groups or
        // bases left over from this one.
        MolFreeAll();
        PrmStatsFree();
    }
};

// CCl2: terms C-Cl (twice, equal) and Cl-Cl with amplitudes ready.
Molecule& Ccl2()
{
    Molecule& m = ZmMolecule("CCl2");
    // Both C-Cl bonds use the one name rccl, so the z-matrix template shows a single row for them.
    // The angle 110.0 is a literal and gets no row.
    EXPECT_EQ(ZmFromText(m, "C\nCl 1 rccl\nCl 1 rccl 2 110.0\nrccl 1.77\n"), 0);
    InitTerms(&m);
    MolUpdateTerms(&m);
    // The two C-Cl amplitudes are equal, and in the templates below they share a group (1), while
    // Cl-Cl (0.07) gets the next one.
    const double ampl[3] = {0.05, 0.05, 0.07};
    for (int k = 0; k < 3; k++) {
        m.terms.terms[k].ampl = ampl[k];
        m.terms.terms[k].amplFactor = 1.0;
    }
    m.terms.termFlags |= TermsAmplReady;
    // Drops whatever building the molecule logged, so the tests compare only the report.
    TakeLog();
    return m;
}

// Sets the running amplitude range that the template widens.
void SetStat(GedTerm& t, double lo, double hi)
{
    t.amplStatMin = lo;
    t.amplStatMax = hi;
}
} // namespace

TEST_F(McTemplates, AmplitudeTemplate)
{
    Molecule& m = Ccl2();
    // [0.04, 0.06]: d = 0.02 and e = 0.02 * 0.15 = 0.003, which gives [0.037, 0.063] with d =
    // 0.026.
    SetStat(m.terms.terms[0], 0.04, 0.06);
    // [0.045, 0.055] widens by 0.0015 to [0.0435, 0.0565]. WarnG marks a bound that differs from
    // the first term of its group.
    SetStat(m.terms.terms[1], 0.045, 0.055);  // follows term 1 with other bounds
    // A zero-width range stays at 0.07 with d = 0 and gets no warning.
    SetStat(m.terms.terms[2], 0.07, 0.07);
    PrintJob(PrintAmplMcTmpl, &m, 0, nullptr);
    // Widening by 30 %: e = (max - min) * 0.15 on each side.
    EXPECT_EQ(TakeLog(), " \n"
                         " m> Template for TERMSMC (amplitudes):\n"
                         " Ranges are extended by 30.0%\n"
                         " ---------------------------------------------\n"
                         " A1  A2       MC group      Min         Max   \n"
                         " ---------------------------------------------\n"
                         " Cl2  C1           1     0.037000     0.063000    d=0.026000 WarnD! \n"
                         " Cl3  C1           1     0.043500     0.056500    d=0.013000 WarnD! WarnG! \n"
                         " Cl3  Cl2          2     0.070000     0.070000    d=0.000000 \n"
                         " ---------------------------------------------\n"
                         " \n");

    // Groups run on; a group listed by UPDPRMSTATS adds (or, as scales, multiplies by)
    // its reference value.
    m.terms.terms[2].amplGroup = 4;
    // Group 4 is listed with base 0.5. [0, 0.02] widens to [-0.003, 0.023], and adding 0.5 gives
    // [0.497, 0.523].
    PrmStatGroups = {4};
    PrmStatGroupBase = {0.5};
    SetStat(m.terms.terms[2], 0.0, 0.02);
    PrintJob(PrintAmplMcTmpl, &m, 0, nullptr);
    std::string log = TakeLog();
    EXPECT_NE(log.find(" Cl2  C1           3 "), std::string::npos) << log;
    EXPECT_NE(log.find(" Cl3  Cl2          4     0.497000     0.523000    d=0.026000 RG=4\n"),
              std::string::npos)
        << log;
    // As a scale, the base multiplies instead. [1.0, 1.2] widens by 0.03 to [0.97, 1.23], and
    // times 0.5 this gives [0.485, 0.615] with d = 0.13.
    Cfg.GedVarAmplScale = 1;
    SetStat(m.terms.terms[2], 1.0, 1.2);
    PrintJob(PrintAmplMcTmpl, &m, 0, nullptr);
    log = TakeLog();
    EXPECT_NE(log.find(" Cl3  Cl2          6     0.485000     0.615000    d=0.130000 WarnD! RG=4\n"),
              std::string::npos)
        << log;
}

TEST_F(McTemplates, CorrectionTemplate)
{
    Molecule& m = Ccl2();
    m.terms.terms[2].corr = 0.01;
    // Terms 0 and 1 get a zero-width correction range at their current value.
    for (GedTerm& t : m.terms.terms) {
        t.corrStatMin = t.corr;
        t.corrStatMax = t.corr;
    }
    // [-0.01, 0.01] at 50 %: e = 0.02 * 0.25 = 0.005, which gives [-0.015, 0.015] with d = 0.03.
    m.terms.terms[2].corrStatMin = -0.01;
    m.terms.terms[2].corrStatMax = 0.01;
    Cfg.MCCorrTmplExr = 50.0;
    PrintJob(PrintCorrMcTmpl, &m, 0, nullptr);
    EXPECT_EQ(TakeLog(), " \n"
                         " m> Template for TERMSMC (corrections):\n"
                         " Ranges are extended by 50.0%\n"
                         " ---------------------------------------------\n"
                         " A1  A2       MC group      Min         Max   \n"
                         " ---------------------------------------------\n"
                         " Cl2  C1           1     0.000000     0.000000    d=0.000000\n"
                         " Cl3  C1           1     0.000000     0.000000    d=0.000000\n"
                         " Cl3  Cl2          2    -0.015000     0.015000    d=0.030000 WarnD!\n"
                         " ---------------------------------------------\n"
                         " \n");
}

// After RESTERMSTATS, and for refined z-matrix parameters before any UPDPRMSTATS,
// the running range is empty (the largest double and its negative): the template
// proposes the current value instead of overflowing.
TEST_F(McTemplates, RangesNeverVaried)
{
    // Sets min to the largest double and max to its negative, the empty range that the comment
    // above describes.
    Molecule& m = Ccl2();
    for (GedTerm& t : m.terms.terms) {
        t.amplStatMin = t.corrStatMin = MathInfo.xmax;
        t.amplStatMax = t.corrStatMax = -MathInfo.xmax;
    }
    m.zm.bond.runMin[0] = MathInfo.xmax;
    m.zm.bond.runMax[0] = -MathInfo.xmax;
    // The order matters for the checked group numbers. Amplitudes take groups 1 and 2, corrections
    // 3 and 4, so rccl gets 5.
    PrintJob(PrintAmplMcTmpl, &m, 0, nullptr);
    PrintJob(PrintCorrMcTmpl, &m, 0, nullptr);
    PrintJob(PrintZmMcTmpl, &m, 0, nullptr);
    const std::string log = TakeLog();
    EXPECT_NE(log.find(" Cl3  Cl2          2     0.070000     0.070000    d=0.000000 \n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" rccl        5          1.770000000     1.770000000    d=0.000000 \n"),
              std::string::npos)
        << log;
}

TEST_F(McTemplates, RangesTooWideEndTheRun)
{
    Molecule& m = Ccl2();
    // With this range, and at the default 30 % that the message reports, the template ends the
    // process with exit code 1. The message names the bond by its z-matrix name.
    m.zm.bond.runMin[0] = -1e300;
    m.zm.bond.runMax[0] = 1e300;
    EXPECT_EXIT(PrintJob(PrintZmMcTmpl, &m, 0, nullptr), testing::ExitedWithCode(1),
                Literal("ZMATMCTMPL> Range [-1.000000e+300, 1.000000e+300] of bond 'rccl' cannot be "
                        "extended by 3.000000e+01%."));
    // All terms get a normal range, so only the extension of 1e300 % can stop the amplitude
    // template. The message names the first term, Cl2 C1.
    for (GedTerm& t : m.terms.terms) SetStat(t, 0.04, 0.06);
    Cfg.MCAmplTmplExr = 1e300;
    EXPECT_EXIT(PrintJob(PrintAmplMcTmpl, &m, 0, nullptr), testing::ExitedWithCode(1),
                Literal("AMPLMCTMPL> Range [4.000000e-02, 6.000000e-02] of term Cl2  C1 cannot be "
                        "extended by 1.000000e+300%."));
}

TEST_F(McTemplates, ZmatrixTemplateGroupsAndLayout)
{
    // Equal values share the group of their first occurrence, family by family.
    Molecule& m = ZmMolecule("C2H2");
    // rch and rch2 both hold 1.06, so they share group 2, the group of rch, which comes first. a
    // then takes group 3.
    ASSERT_EQ(ZmFromText(m, "C\nC 1 rcc\nH 1 rch 2 a\nH 2 rch2 1 a 3 180.0\n"
                            "rcc 1.20 1\nrch 1.06\nrch2 1.06 1\na 120.0\n"),
              0);
    // Literal parameters have no name and are left out.
    TakeLog();
    // [1.19, 1.21] widens by 0.003 to [1.187, 1.213].
    m.zm.bond.runMin[0] = 1.19;
    m.zm.bond.runMax[0] = 1.21;
    PrintJob(PrintZmMcTmpl, &m, 0, nullptr);
    EXPECT_EQ(TakeLog(), " \n"
                         " m> Template for ZMATMC.\n"
                         " Ranges are extended by: 30.0% Crt, 30.0% R, 30.0% Ang, 30.0% F\n"
                         " -------------------------------------------------------\n"
                         " Name |    MC Group    |      Min     |      Max     \n"
                         " -------------------------------------------------------\n"
                         "  rcc        1          1.187000000     1.213000000    d=0.026000 \n"
                         "  rch        2          1.060000000     1.060000000    d=0.000000 \n"
                         " rch2        2          1.060000000     1.060000000    d=0.000000 \n"
                         "    a        3        120.000000000   120.000000000    d=0.000000 \n"
                         " -------------------------------------------------------\n"
                         " \n");
    // A bond range wider than 0.05 Angstrom is flagged.
    m.zm.bond.runMax[0] = 1.30;
    // d = 0.11 and e = 0.0165, which gives [1.1735, 1.3165] with d = 0.143, above 0.05. The group
    // is 4 because the counter goes on from 3.
    PrintJob(PrintZmMcTmpl, &m, 0, nullptr);
    EXPECT_NE(TakeLog().find("  rcc        4          1.173500000     1.316500000    d=0.143000 "
                             "Warning! \n"),
              std::string::npos);
    // No z-matrix: nothing at all.
    MolAllocAll(1);
    // A molecule that has no z-matrix yields no header, no rules and no rows from either template.
    PrintJob(PrintZmMcTmpl, &MolList[0], 0, nullptr);
    PrintJob(PrintAmplMcTmpl, &MolList[0], 0, nullptr);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(McTemplates, RestraintsWithOnlyDistances)
{
    Molecule& m = ZmMolecule("H2O");
    ASSERT_EQ(ZmFromText(m, "O\nH 1 1.0\nH 1 1.0 2 90.0\n"), 0);
    // The atom indices are stored from zero, and the listing prints them as 1 and 2. The O-H bond
    // is 1.0 against 0.9, a deviation of 0.1 at weight 1/0.01^2 = 1e4.
    GeomPrm b;
    b.type = GeomPrmDistance;
    b.atoms[1] = 1;
    b.inValue = 0.9;   // d = 0.1, weight 1/0.01^2
    b.inSigma = 0.01;
    m.lists.restrGeom.push_back(b);
    b.atoms[0] = 1;
    b.atoms[1] = 2;
    // The H-H distance is sqrt(2), because both bonds are 1.0 at a right angle, so d = -0.3. A
    // sigma of zero counts as weight 1.
    b.inValue = std::sqrt(2.0) + 0.3;  // d = -0.3, no sigma: weight 1
    b.inSigma = 0.0;
    m.lists.restrGeom.push_back(b);
    // Adds the sha1 line of the WRMSD values to the report.
    Cfg.PrintRestrGHash = 1;
    TakeLog();
    PrintJob(PrintRestrGeomCode, &m, 0, nullptr);
    // RMSD = sqrt((0.01 + 0.09) / 2); WRMSD = sqrt((1e4 * 0.01 + 0.09) / (1e4 + 1)).
    const double rmsd = std::sqrt(0.05), wrmsd = std::sqrt(100.09 / 10001.0);
    // The first column is the largest |d|, 0.3. rmsd ≈ 2.24e-01 and wrmsd ≈ 1.00e-01. Both
    // restraints are distances, so the angle row is all zeros with counts 0.
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  " Total (Angstroms/radians):  3.00e-01   %.2e   %.2e        2       2\n"
                  " Distances (Angstroms):      3.00e-01   %.2e   %.2e        2       2\n"
                  " Angles (degrees):           0.00e+00   0.00e+00   0.00e+00        0       0\n",
                  rmsd, wrmsd, rmsd, wrmsd);
    const std::string log = TakeLog();
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_NE(log.find("    1 dist       1    2                0.900000  1.00e-02    1.000000    "
                       "0.100000\n"),
              std::string::npos)
        << log;
    // The hash covers six values: the total and distance WRMSD, then four zeros. The eps of 1e-6
    // is echoed in the line.
    const double w[6] = {wrmsd, wrmsd, 0, 0, 0, 0};
    char sha[Sha1TextSize];
    sha1_doubles_eps(w, 6, sha, 1e-6);
    EXPECT_NE(log.find(std::string(" RestrG WRMSD sha1=") + sha + " (eps=1.000000e-06)\n\n"),
              std::string::npos)
        << log;
    // Without a list: nothing.
    m.lists.restrGeom.clear();
    PrintJob(PrintRestrGeomCode, &m, 0, nullptr);
    EXPECT_EQ(TakeLog(), "");
}
