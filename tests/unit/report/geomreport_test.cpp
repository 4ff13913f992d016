// Geometry reports: coordinates, z-matrix parameters, internal parameters and the
// z-matrix report, whose output the ZMATRIX command reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../molecule/zmtest.h"
#include "core/parser.h"
#include "core/settings.h"
#include "molecule/gedterms.h"
#include "molecule/geometry.h"
#include "report/geomreport.h"
#include "report/printcmd.h"
#include "report/printjob.h"

namespace {
// Each test starts after FreshRun and ends with MolFreeAll, so molecules made by ZmMolecule in one
// test are released before the next test runs.
class GeomReports : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};

// A blank, then 58 dashes and a newline: the rule printed above and below the z-matrix report.
const std::string Rule58 = " " + std::string(58, '-') + "\n";

// Every kind of card line: numbered and unnamed quantities, a mass, the third atom
// from two distances, a dihedral with a minus sign, a definition type, a centroid and
// a Cartesian atom with a shared, signed parameter.
const char* const MixedZm = "C\nC 1 rcc\nC 1 1.4 2 1.3 3\nH 2.014 1 rch 2 120.0 3 -dh\n"
                            "H 2 1.1 1 105.0 3 108.0 1\nX centroid 1 2 3\nH cx -cx 0.5\n"
                            "rcc 1.5\nrch 1.1 0.01 2\ndh 65.0\ncx 0.8\n";

// Collects the distance of every atom pair i < j in the order (0,1), (0,2), ..., (1,2), ..., so n
// atoms give n(n-1)/2 values, e.g. 7 atoms give 21. Distances do not change when the frame is
// rotated or shifted, so comparing these vectors checks the geometry whatever orientation the
// coordinates are in.
std::vector<double> GeomreportDistances(const Molecule& m)
{
    std::vector<double> d;
    for (int i = 0; i < m.atoms.atomCount; i++)
        for (int j = i + 1; j < m.atoms.atomCount; j++) d.push_back(MolDist(i, j, m));
    return d;
}
} // namespace

TEST_F(GeomReports, AtomNumberWidth)
{
    // Each n is checked against the width at the same index in w; the last pair expects 1 for
    // 1000000, not 7.
    const long n[] = {1, 9, 10, 99, 100, 999, 1000, 999999, 1000000};
    const int w[] = {1, 1, 2, 2, 3, 3, 4, 6, 1};
    for (int i = 0; i < 9; i++) EXPECT_EQ(AtomNumberWidth(n[i]), w[i]) << n[i];
}

TEST_F(GeomReports, ZmatrixLayout)
{
    Molecule& m = ZmMolecule("C3H3");
    ASSERT_EQ(ZmFromText(m, MixedZm), 0);
    // Drops whatever is already in the log, so the next TakeLog returns only the report.
    TakeLog();
    // The expected text shows the layout: names right-aligned in the numeric columns, a signed
    // name kept with its minus sign, the mass written after the element, then a blank line and the
    // named parameters. The group number (2 for rch) appears only where one was given. The
    // parameters are not printed in the order they were declared.
    PrintJob(PrintVornZm, &m, 0, nullptr);
    EXPECT_EQ(TakeLog(), " \n"
                         " m> VORN Z-Matrix\n" +
                             Rule58 +
                             " 1 C \n"
                             " 2 C  1            rcc\n"
                             " 3 C  1   1.40000000 2   1.30000000                   3\n"
                             " 4 H  2.0140000000 1            rch 2 120.00000000 3            -dh\n"
                             " 5 H  2   1.10000000 1 105.00000000 3 108.00000000  1\n"
                             " 6 X  centroid 1 2 3\n"
                             " 7 H                cx              -cx     0.50000000\n"
                             " \n"
                             "  cx        0.800000000000\n"
                             " rcc        1.500000000000\n"
                             " rch        1.100000000000         2\n"
                             "  dh       65.000000000000\n" +
                             Rule58 + " \n");
    // With PrintEsdZMatrix the deviations that are not 0 are shown, in degrees for
    // angles; a z-matrix without names ends after its card lines.
    Cfg.PrintEsdZMatrix = 1;
    // No TakeLog is needed first, because the previous check already emptied the log. Only the rch
    // row is checked: its 0.01 deviation is printed between the value and the group.
    PrintJob(PrintVornZm, &m, 0, nullptr);
    EXPECT_NE(TakeLog().find(" rch        1.100000000000   0.01000000         2\n"),
              std::string::npos);
    // Only literal numbers are used here, so neither the blank line nor the parameter block is
    // printed before the closing rule.
    Molecule& plain = ZmMolecule("H2");
    ASSERT_EQ(ZmFromText(plain, "H\nH 1 0.74\n"), 0);
    TakeLog();
    PrintJob(PrintVornZm, &plain, 0, nullptr);
    EXPECT_EQ(TakeLog(),
              " \n m> VORN Z-Matrix\n" + Rule58 + " 1 H \n 2 H  1   0.74000000\n" + Rule58 + " \n");
}

TEST_F(GeomReports, ZmatrixReadsBack)
{
    Molecule& m = ZmMolecule("C3H3");
    ASSERT_EQ(ZmFromText(m, MixedZm), 0);
    const std::vector<double> before = GeomreportDistances(m);
    TakeLog();
    // The whole report, including its title and rules, is fed back to ZmFromText. The reader must
    // therefore skip those lines for the round trip to succeed.
    PrintJob(PrintVornZm, &m, 0, nullptr);
    const std::string printed = TakeLog();
    Molecule& again = ZmMolecule("C3H3");
    ASSERT_EQ(ZmFromText(again, printed), 0);
    const std::vector<double> after = GeomreportDistances(again);
    ASSERT_EQ(after.size(), before.size());
    // A tolerance of 1e-7 allows for the eight decimals of the card lines and the twelve of the
    // parameter block.
    for (std::size_t p = 0; p < after.size(); p++) EXPECT_NEAR(after[p], before[p], 1e-7) << p;
    // Index 3 is the fourth card line, the H with mass 2.014, whose bond names rch in group 2; the
    // name, group and mass must all survive the round trip.
    EXPECT_EQ(again.zm.bond.names[3], "rch");
    EXPECT_EQ(again.zm.bond.groups[3], 2);
    EXPECT_EQ(again.atoms.masses[3], 2.014);
}

TEST_F(GeomReports, ZmParams)
{
    Molecule& m = ZmMolecule("H2O");
    ASSERT_EQ(ZmFromText(
                  m, "O\nH 1 longname\nH 1 longname 2 a 0\nlongname 0.9572 0.002 4\na 104.5 0.5\n"),
              0);
    TakeLog();
    PrintJob(PrintParams, &m, 0, nullptr);
    // This table uses a 55-dash rule, not Rule58.
    const std::string rule = " " + std::string(55, '-') + "\n";
    // Names are right-aligned to the Name column. The group column is printed only for longname,
    // which gave one (4); a has no group.
    EXPECT_EQ(TakeLog(), " \n m> Z-matrix parameters (Angstroms, degrees):\n" + rule +
                             "    Name |       Value     |      St.Dev     |    Group    \n" +
                             rule +
                             " longname        0.95720000        0.00200000         4\n"
                             "        a      104.50000000        0.50000000\n" +
                             rule + " \n");
}

TEST_F(GeomReports, XyzInZmatrixOrientation)
{
    // Turning PrintMainInertXYZ off keeps the z-matrix frame. The first atom is at the origin, the
    // second on x and the third in the xy plane, so 1.0 A bonds at 90 degrees put the H atoms at
    // (1,0,0) and (0,1,0).
    Cfg.PrintMainInertXYZ = 0;
    Molecule& m = ZmMolecule("H2O");
    ASSERT_EQ(ZmFromText(m, "O\nH 1 1.0\nH 1 1.0 2 90.0\n"), 0);
    TakeLog();
    PrintJob(PrintXyz, &m, 0, nullptr);
    const std::string rule = " " + std::string(82, '-') + "\n";
    EXPECT_EQ(
        TakeLog(),
        "\n m> Cartesian coordinates of all atoms (Angstroms) in z-matrix orientation:\n" + rule +
            " N | At | An |    Mass    |        X        |        Y        |         Z      \n" +
            rule +
            " 1  O     8   15.99491462    0.000000000000    0.000000000000    0.000000000000\n"
            " 2  H     1    1.00782503    1.000000000000    0.000000000000    0.000000000000\n"
            " 3  H     1    1.00782503    0.000000000000    1.000000000000    0.000000000000\n" +
            rule + "\n");
}

TEST_F(GeomReports, XyzInPrincipalAxes)
{
    // PrintMainInertXYZ is left as FreshRun leaves it. The log then reports principal axes, and
    // the checks below show that PrintJob also rewrote m's coordinates and filled m.rot.
    Molecule& m = ZmMolecule("H2O");
    ASSERT_EQ(ZmFromText(m, "O\nH 1 0.9572\nH 1 0.9572 2 90.0\n"), 0);
    const std::vector<double> before = GeomreportDistances(m);
    TakeLog();
    PrintJob(PrintXyz, &m, 0, nullptr);
    const std::string log = TakeLog();
    EXPECT_NE(log.find(" m> Cartesian coordinates of all atoms (Angstroms) in principal axes:\n"),
              std::string::npos);
    // Reference constants: tests/fixtures/zmatrix_geometry.py.
    EXPECT_NEAR(m.rot.rotA.rrpatm, 616271.496991239, 1e-6);
    EXPECT_NEAR(m.rot.rotB.rrpatm, 547301.550511998, 1e-6);
    EXPECT_NEAR(m.rot.rotC.rrpatm, 289871.226016618, 1e-6);
    // The log prints the constant to five decimals, so only that prefix is matched.
    EXPECT_NE(log.find(" Rot. const. (RRPATM, MHz):  616271.49699"), std::string::npos) << log;
    // The frame moved, the molecule did not; a planar molecule lies in z = 0.
    const std::vector<double> after = GeomreportDistances(m);
    for (std::size_t p = 0; p < after.size(); p++) EXPECT_NEAR(after[p], before[p], 1e-12);
    for (double z : m.atoms.z) EXPECT_NEAR(z, 0.0, 1e-12);
    // The sha1 line is added only with PrintRotCHash; only its prefix is checked.
    Cfg.PrintRotCHash = 1;
    PrintJob(PrintXyz, &m, 0, nullptr);
    EXPECT_NE(TakeLog().find(" Rot. const. sha1="), std::string::npos);
}

TEST_F(GeomReports, AllGeomOverTheBondGraph)
{
    Molecule& m = ZmMolecule("H2O");
    // The parameters come from the bond graph: two O-H distances and the H-O-H angle, with 1-based
    // atom numbers.
    ASSERT_EQ(ZmFromText(m, "O\nH 1 0.9572\nH 1 0.9572 2 104.52\n"), 0);
    TakeLog();
    PrintJob(PrintAllGeomCode, &m, 0, nullptr);
    const std::string rule = " " + std::string(73, '-') + "\n";
    // With no amplitudes the a, g and c values are equal, and the warning says so. An angle fills
    // only the c-value column, and the errors are 0 because no deviations were given.
    EXPECT_EQ(TakeLog(),
              " \n m> Internal geometrical parameters.\n"
              " Warning: amplitudes/corrections were not initialized so r_c = r_a = r_g\n"
              " Errors are 1.000000 times standard deviations.\n" +
                  rule +
                  "  No.  Type      i    j    k    l    a-Value   g-Value   c-Value    Error \n" +
                  rule +
                  "    1 dist       1    2              0.95720   0.95720   0.95720   0.00000\n"
                  "    2 dist       1    3              0.95720   0.95720   0.95720   0.00000\n"
                  "    3 angle      2    1    3                           104.52000   0.00000\n" +
                  rule + " \n");
    // Without a molecule, a z-matrix or coordinates nothing is written.
    Molecule& dry = ZmMolecule("H2O");
    // dry has a name but no z-matrix or coordinates, and the second call passes no molecule at
    // all; the empty log shows that none of the four reports writes even its header in these
    // cases.
    for (int code : {PrintXyz, PrintParams, PrintVornZm, PrintAllGeomCode}) {
        PrintJob(code, &dry, 0, nullptr);
        PrintJob(code, nullptr, 0, nullptr);
    }
    EXPECT_EQ(TakeLog(), "");
}

// With amplitudes ready, distances show r_a = r_c - corr and r_g = r_a + l^2/r_c with
// l the amplitude times its factor: here r_c = 1, l = 0.05 x 1.2, corr = 0.002, so
// r_a = 0.998 and r_g = 0.998 + 0.0036 = 1.0016.
TEST_F(GeomReports, DistancesWithAmplitudes)
{
    Molecule& m = ZmMolecule("H2O");
    ASSERT_EQ(ZmFromText(m, "O\nH 1 1.0\nH 1 1.0 2 90.0\n"), 0);
    InitTerms(&m);
    MolUpdateTerms(&m);
    // Atoms are 0-based here: 0 and 1 are the O and the first H, which the report numbers 1 and 2.
    GedTerm* t = MolFindTerm(&m, 0, 1);
    ASSERT_NE(t, nullptr);
    t->ampl = 0.05;
    t->amplFactor = 1.2;
    t->corr = 0.002;
    // Without this flag the table prints the warning and equal a, g and c values, as in
    // AllGeomOverTheBondGraph.
    m.terms.termFlags |= TermsAmplReady;
    m.lists.prtGeom.resize(1);
    m.lists.prtGeom[0].type = GeomPrmDistance;
    m.lists.prtGeom[0].atoms[1] = 1;
    TakeLog();
    InpLine line;
    // PRINT BOND takes 1-based atom numbers and writes its Distance line at once, before the
    // table.
    ParseLine("PRINT BOND m 1 2", line);
    PrintCommand(line);
    PrintJob(PrintAllGeomCode, &m, 0, nullptr);
    const std::string log = TakeLog();
    EXPECT_NE(log.find(" m> Distance(1,2): r_c=1.0000000000  r_a=0.9980000000  r_g=1.0016000000"),
              std::string::npos)
        << log;
    // In the table the columns run a, g, c, so r_a = 0.998 comes first, then r_g = 1.0016, then
    // r_c = 1.
    EXPECT_NE(log.find("    1 dist       1    2              0.99800   1.00160   1.00000   "),
              std::string::npos)
        << log;
}
