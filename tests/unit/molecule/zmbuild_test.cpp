// Z-matrix construction: parameters and shared variables, numbering, checks with
// their messages, coordinates against independently computed geometries, the lazy
// rebuild and the round trip through XyzToZm.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/settings.h"
#include "intensity/scatblock.h"
#include "molecule/atoms.h"
#include "molecule/geometry.h"
#include "molecule/molprm.h"
#include "molecule/zmatrix.h"
#include "molecule/zmbuild.h"
#include "molecule/zmxyz.h"
#include "zmtest.h"

namespace {
// Degrees to radians; M_PI comes from the math header's POSIX constants.
constexpr double ZmbuildDeg = M_PI / 180.0;

// All interatomic distances i < j in row order.
std::vector<double> Distances(const Molecule& m)
{
    std::vector<double> d;
    for (int i = 0; i < m.atoms.atomCount; i++)
        for (int j = i + 1; j < m.atoms.atomCount; j++) d.push_back(MolDist(i, j, m));
    return d;
}

// Reference distances from tests/fixtures/zmatrix_geometry.py.
const std::vector<double> WaterRef = {
        0.957200000000000, 0.957200000000000, 1.513900654527322,
};
// Four C-Cl bonds of 1.767, then six Cl-Cl distances of 1.767 * sqrt(8/3) = 2.8855 for a
// tetrahedron.
const std::vector<double> Ccl4Ref = {
        1.767000000000000, 1.767000000000000, 1.767000000000000, 1.767000000000000,
        2.885498916998584, 2.885498916998584, 2.885498916998584, 2.885498916998584,
        2.885498916998584, 2.885498916998584,
};
const std::vector<double> EthaneRef = {
        1.540000000000000, 1.090000000000000, 1.090000000000000, 1.090000000000000,
        2.182386968485077, 2.182386968485077, 2.182386968485077, 2.182386968485077,
        2.182386968485077, 2.182386968485077, 1.090000000000000, 1.090000000000000,
        1.090000000000000, 1.762539517493023, 1.762539517493023, 3.087106373357900,
        2.534498019273723, 2.534498019273723, 1.762539517493023, 2.534498019273723,
        2.534498019273723, 3.087106373357900, 2.534498019273723, 3.087106373357900,
        2.534498019273723, 1.762539517493023, 1.762539517493023, 1.762539517493023,
};
// Atoms H, H, H, X, N: H-X = 1.62 / sqrt(3) = 0.93531, H-N = sqrt(0.93531^2 + 0.38^2) = 1.00955,
// and X-N = 0.38.
const std::vector<double> CentroidRef = {
        1.620000000000000, 1.620000000000000, 0.935307436087194, 1.009554357129917,
        1.620000000000000, 0.935307436087194, 1.009554357129917, 0.935307436087194,
        1.009554357129917, 0.380000000000000,
};

// Cards come first, then variable lines "name value"; a variable line may add a sigma and a group
// number, as "rch 1.09 0.01 1" does.
const char* const ZmbuildWaterZm = "O\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.9572\nahoh 104.52\n";
// The last Cl uses -dih, the same parameter with factor -1; the angle is the tetrahedral one,
// acos(-1/3) in degrees.
const char* const Ccl4Zm = "C\nCl 1 r\nCl 1 r 2 a\nCl 1 r 2 a 3 dih\nCl 1 r 2 a 3 -dih\n"
                           "r 1.767\na 109.47122063449069\ndih 120.0\n";
const char* const EthaneZm = "C\nC 1 rcc\nH 1 rch 2 hcc\nH 1 rch 2 hcc 3 120.0\n"
                             "H 1 rch 2 hcc 3 -120.0\nH 2 rch 1 hcc 3 180.0\n"
                             "H 2 rch 1 hcc 6 120.0\nH 2 rch 1 hcc 6 -120.0\n"
                             "rcc 1.54\nrch 1.09 0.01 1\nhcc 111.0\n";
// X is the centroid of atoms 1 to 3; N sits at distance t from it, at 90 degrees to atoms 1 and 2,
// so on the triangle's normal.
const char* const CentroidZm =
    "H\nH 1 side\nH 1 side 2 60.0\nX centroid 1 2 3\nN 4 t 1 90.0 2 90.0\n"
    "side 1.62\nt 0.38\n";

// Same reset and cleanup as the coordinate-field fixture.
class ZmBuild : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};
} // namespace

// The value check that cards and SET share: the ranges' ends, and the complaint.
TEST(ZmValues, RangesOfEachKind)
{
    // Ends seen: a distance must be > 0 and at most 1e10, an angle in [0, 180], a dihedral above
    // -360 and below 360, a Cartesian value at most 1e10 in size; infinity and NaN fail every
    // kind.
    struct Case {
        ZmValueKind kind;
        double value;
        bool valid;
    };
    const Case cases[] = {
        {ZmValueKind::Distance, 1e-300, true},      {ZmValueKind::Distance, 0.0, false},
        {ZmValueKind::Distance, -1.0, false},       {ZmValueKind::Distance, 1e10, true},
        {ZmValueKind::Distance, 1.0000001e10, false}, {ZmValueKind::Angle, 0.0, true},
        {ZmValueKind::Angle, 180.0, true},          {ZmValueKind::Angle, -1e-9, false},
        {ZmValueKind::Angle, 720.0, false},         {ZmValueKind::Dihedral, -359.9, true},
        {ZmValueKind::Dihedral, -360.0, false},     {ZmValueKind::Dihedral, 720.0, false},
        {ZmValueKind::Cartesian, -1e10, true},      {ZmValueKind::Cartesian, 2e10, false},
        {ZmValueKind::Distance, INFINITY, false},   {ZmValueKind::Angle, NAN, false},
    };
    for (const Case& c : cases) {
        std::string fault;
        // Return 0 with an empty fault when valid, 1 with the message otherwise.
        EXPECT_EQ(ZmValueCheck(c.kind, "v", c.value, fault), c.valid ? 0 : 1) << c.value;
        EXPECT_EQ(fault.empty(), c.valid) << c.value;
    }
    std::string fault;
    ZmValueCheck(ZmValueKind::Dihedral, "tau", 720.0, fault);
    // The message is "Invalid <kind> <name>=<value>", the value in %.15e form; an empty name
    // leaves "=" right after the kind.
    EXPECT_EQ(fault, "Invalid dihedral angle tau=7.200000000000000e+02");
    ZmValueCheck(ZmValueKind::Distance, "", -1.0, fault);
    EXPECT_EQ(fault, "Invalid distance =-1.000000000000000e+00");
}

TEST_F(ZmBuild, CoordinatesAgreeWithIndependentGeometries)
{
    struct Case {
        const char* formula;
        const char* zm;
        const std::vector<double>* ref;
    } cases[] = {{"H2O", ZmbuildWaterZm, &WaterRef},
                 {"CCl4", Ccl4Zm, &Ccl4Ref},
                 {"C2H6", EthaneZm, &EthaneRef},
                 {"NH3", CentroidZm, &CentroidRef}};
    for (const Case& c : cases) {
        Molecule& m = ZmMolecule(c.formula);
        // After building, the coordinates are valid and ZmChanged is clear.
        ASSERT_EQ(ZmFromText(m, c.zm), 0) << c.formula;
        const std::vector<double> d = Distances(m);
        ASSERT_EQ(d.size(), c.ref->size()) << c.formula;
        for (std::size_t p = 0; p < d.size(); p++)
            EXPECT_NEAR(d[p], (*c.ref)[p], 1e-10) << c.formula << " pair " << p;
        EXPECT_TRUE(m.atoms.geomFlags & GeomXyzValid);
        EXPECT_FALSE(m.zm.zmFlags & ZmChanged);
    }
}

TEST_F(ZmBuild, XyzToZmReturnsTheParameters)
{
    // Every variant, a dihedral with a minus sign, Cartesian and centroid lines.
    const char* zm = "C\n"
                     "C 1 1.5\n"
                     "O 1 1.4 2 1.3 3\n"      // third atom from two distances
                     "H 1 1.1 2 110.0 3 -dh\n"
                     "H 2 1.1 1 105.0 3 108.0 1\n"
                     "H 2 2.14 1 1.1 3 83.54 -2\n"
                     "H 3 0.96 1 1.94 2 2.19 3\n"
                     "H 3 1.5 2 1.61 1 70.0 4\n"
                     "X centroid 1 2 3\n"
                     "H 0.5 cx 2.5\n"
                     "dh 65.0\ncx -0.7\n";
    Molecule& m = ZmMolecule("C2OH6");
    ASSERT_EQ(ZmFromText(m, zm), 0);
    // The saved copy is compared after every value is zeroed, so each one must come back from the
    // coordinates alone.
    const MolZmatrix saved = m.zm;
    for (ZmFamily* f : {&m.zm.bond, &m.zm.angle, &m.zm.dihedral, &m.zm.cart})
        for (double& v : f->values) v = 0.0;
    XyzToZm(m);
    const ZmFamily* now[4] = {&m.zm.bond, &m.zm.angle, &m.zm.dihedral, &m.zm.cart};
    const ZmFamily* was[4] = {&saved.bond, &saved.angle, &saved.dihedral, &saved.cart};
    for (int f = 0; f < 4; f++) {
        ASSERT_EQ(now[f]->values.size(), was[f]->values.size());
        for (std::size_t i = 0; i < now[f]->values.size(); i++)
            EXPECT_NEAR(now[f]->values[i], was[f]->values[i], 1e-12) << f << " " << i;
    }
    // -dh on a dihedral stores dh with factor -1 on the line, while the parameter keeps +65
    // degrees, in radians.
    EXPECT_EQ(m.zm.zmLines[3].mult1, -1.0);
    EXPECT_NEAR(m.zm.dihedral.values[0], 65.0 * ZmbuildDeg, 1e-12);
}

TEST_F(ZmBuild, VariantsPlaceWhatTheyDefine)
{
    Molecule& m = ZmMolecule("C2OH5");
    // The last number on a card selects how the atom is placed; the card "O 1 1.4 2 1.3 3" places
    // the third atom from two distances.
    ASSERT_EQ(ZmFromText(m, "C\nC 1 1.5\nO 1 1.4 2 1.3 3\nH 1 1.1 2 110.0 3 65.0\n"
                            "H 2 1.1 1 105.0 3 108.0 1\nH 2 2.14 1 1.1 3 83.54 -2\n"
                            "H 3 0.96 1 1.94 2 2.19 3\nH 3 1.5 2 1.61 1 70.0 4\n"),
              0);
    // Atoms counted from 0: 4 has the angles 4-1-0 and 4-1-2, 5 two distances and
    // the angle 5-0-2, 6 three distances, 7 two distances and the torsion 7-2-1-0.
    EXPECT_NEAR(MolDist(2, 1, m), 1.3, 1e-12);
    EXPECT_NEAR(MolDist(4, 1, m), 1.1, 1e-12);
    EXPECT_NEAR(MolAngle(4, 1, 0, m), 105.0 * ZmbuildDeg, 1e-12);
    EXPECT_NEAR(MolAngle(4, 1, 2, m), 108.0 * ZmbuildDeg, 1e-12);
    EXPECT_NEAR(MolDist(5, 1, m), 2.14, 1e-12);
    EXPECT_NEAR(MolDist(5, 0, m), 1.1, 1e-12);
    EXPECT_NEAR(MolAngle(5, 0, 2, m), 83.54 * ZmbuildDeg, 1e-12);
    EXPECT_NEAR(MolDist(6, 2, m), 0.96, 1e-12);
    EXPECT_NEAR(MolDist(6, 0, m), 1.94, 1e-12);
    EXPECT_NEAR(MolDist(6, 1, m), 2.19, 1e-12);
    EXPECT_NEAR(MolDist(7, 2, m), 1.5, 1e-12);
    EXPECT_NEAR(MolDist(7, 1, m), 1.61, 1e-12);
    EXPECT_NEAR(MolTorsion(7, 2, 1, 0, m), 70.0 * ZmbuildDeg, 1e-12);
    // The signs of the variants: torsion ref1-ref2-ref3-atom >= 0 for positive types.
    EXPECT_GE(MolTorsion(2, 0, 1, 4, m), 0.0);
    EXPECT_LE(MolTorsion(2, 0, 1, 5, m), 0.0);
}

TEST_F(ZmBuild, PlusAndMinusThreeAreMirrorImages)
{
    // The fourth card uses three distances 1.2, 1.3 and 1.4 to atoms 1 to 3, with the type
    // appended.
    const std::string base = "C\nC 1 1.5\nC 1 1.5 2 60.0\nH 1 1.2 2 1.3 3 1.4 ";
    Molecule& m = ZmMolecule("C3H");
    ASSERT_EQ(ZmFromText(m, base + "3\n"), 0);
    const std::vector<double> plus = Distances(m);
    const double tPlus = MolTorsion(2, 1, 0, 3, m);
    ASSERT_EQ(ZmFromText(m, base + "-3\n"), 0);
    const std::vector<double> minus = Distances(m);
    // Mirror images share every distance, so the two lists agree and only the torsion's sign
    // flips.
    for (std::size_t p = 0; p < plus.size(); p++) EXPECT_NEAR(plus[p], minus[p], 1e-12);
    EXPECT_GT(tPlus, 0.0);
    EXPECT_NEAR(MolTorsion(2, 1, 0, 3, m), -tPlus, 1e-12);
    EXPECT_NEAR(MolDist(3, 0, m), 1.2, 1e-12);
    EXPECT_NEAR(MolDist(3, 1, m), 1.3, 1e-12);
    EXPECT_NEAR(MolDist(3, 2, m), 1.4, 1e-12);
}

TEST_F(ZmBuild, SharedVariablesAreOneParameter)
{
    Molecule& m = ZmMolecule("CH3");
    // r is used on three cards and a on two, yet each is one parameter; the literal 120.0 becomes
    // an unnamed dihedral parameter.
    ASSERT_EQ(ZmFromText(m, "C\nH 1 r\nH 1 r 2 a\nH 1 r 2 a 3 120.0\nr 1.09 0.02 3\na 90.0\n"), 0);
    const MolZmatrix& zm = m.zm;
    EXPECT_EQ(zm.nBond, 1);
    EXPECT_EQ(zm.nAngle, 1);
    EXPECT_EQ(zm.nDihedral, 1);
    EXPECT_EQ(zm.nCart, 0);
    EXPECT_EQ(zm.bond.names[0], "r");
    EXPECT_EQ(zm.bond.groups[0], 3);
    EXPECT_EQ(zm.bond.sigma[0], 0.02);
    EXPECT_NEAR(zm.angle.values[0], M_PI / 2, 1e-15);
    EXPECT_EQ(zm.dihedral.names[0], "");
    EXPECT_NEAR(zm.dihedral.values[0], 120.0 * ZmbuildDeg, 1e-15);
    for (int a = 1; a <= 3; a++) EXPECT_NEAR(MolDist(0, a, m), 1.09, 1e-12);
    // A refined parameter's running range starts empty, a fixed one's at its value.
    EXPECT_GT(zm.bond.runMin[0], zm.bond.runMax[0]);
    EXPECT_EQ(zm.angle.runMin[0], zm.angle.values[0]);
    // The atoms and their masses.
    EXPECT_EQ(m.atoms.atomicNumbers, (std::vector<std::int32_t>{6, 1, 1, 1}));
    // Masses come from the atoms; carbon is 12.0.
    EXPECT_DOUBLE_EQ(m.atoms.masses[0], 12.0);
}

TEST_F(ZmBuild, SignsNumbersAndIgnoredPositions)
{
    Molecule& m = ZmMolecule("C2H3");
    // The first card's and the second card's unused parameters are never looked up;
    // -r names the variable -r, while -dh on a dihedral is dh with the factor -1.
    ASSERT_EQ(ZmFromText(m, "C 2 pp 3 qq 4 ss\nC 1 1.5 3 tt\nH 1 -r 2 100.0\n"
                            "H 2 1.1 1 100.0 3 -dh\nH x1 -x1 1.0\n"
                            "-r 1.1\ndh 60.0\nx1 0.5\nunused 1.0\n"),
              0);
    const MolZmatrix& zm = m.zm;
    EXPECT_EQ(zm.bond.names[1], "-r");
    EXPECT_EQ(zm.dihedral.names[0], "dh");
    EXPECT_EQ(zm.zmLines[3].mult1, -1.0);
    EXPECT_NEAR(MolTorsion(3, 1, 0, 2, m), -60.0 * ZmbuildDeg, 1e-12);
    // Cartesian: x and y share one parameter, y with the factor -1; z is new.
    EXPECT_EQ(zm.nCart, 2);
    EXPECT_EQ(zm.zmLines[4].kind, ZmLineCartesian);
    // x and y point to one parameter slot, y with factor -1, while the literal 1.0 for z adds the
    // second Cartesian parameter: x = 0.5, y = -0.5, z = 1.0.
    EXPECT_EQ(zm.zmLines[4].slotPrm3, zm.zmLines[4].slotPrm2);
    EXPECT_EQ(zm.zmLines[4].mult2, -1.0);
    EXPECT_EQ(m.atoms.x[4], 0.5);
    EXPECT_EQ(m.atoms.y[4], -0.5);
    EXPECT_EQ(m.atoms.z[4], 1.0);
    // Unused references are not kept on the first two cards.
    EXPECT_EQ(zm.zmLines[1].ref2, -1);
    EXPECT_EQ(zm.zmLines[0].ref3, -1);
    EXPECT_NE(TakeLog().find("  Warning! Variable \"unused\" not used in Zm. (Ignored) \n"),
              std::string::npos);
}

TEST_F(ZmBuild, ExplicitNumbering)
{
    Molecule& m = ZmMolecule("CH3");
    // With a number on the first card, each card goes to its numbered atom and references use
    // those numbers: "1 H 2 1.1" binds to the C of card "2 C", so zmOrder is {1, 0, 2, 3} in
    // 0-based form.
    ASSERT_EQ(ZmFromText(m, "2 C\n1 H 2 1.1\n3 H 2 1.1 1 100.0\n4 H 2 1.1 1 100.0 3 120.0\n"), 0);
    EXPECT_EQ(m.zm.zmOrder, (std::vector<std::int32_t>{1, 0, 2, 3}));
    EXPECT_EQ(m.atoms.atomicNumbers, (std::vector<std::int32_t>{1, 6, 1, 1}));
    EXPECT_NEAR(MolDist(0, 1, m), 1.1, 1e-12);
    // Without a number on the first card the other numbers are ignored.
    Molecule& s = ZmMolecule("CH");
    // The first card has no number, so "7 H" is placed in card order without complaint.
    ASSERT_EQ(ZmFromText(s, "C\n7 H 1 1.1\n"), 0);
    EXPECT_EQ(s.zm.zmOrder, (std::vector<std::int32_t>{0, 1}));
}

TEST_F(ZmBuild, RepeatedElementsInTheFormula)
{
    Molecule& m = ZmMolecule("CH3CH2Cl");
    // C and H occur twice in the formula and are summed: 2 C, 5 H and 1 Cl give 8 atoms.
    ASSERT_EQ(ZmFromText(m, "C\nC 1 1.52\nCl 2 1.80 1 110.0\nH 1 1.09 2 110.0 3 180.0\n"
                            "H 1 1.09 2 110.0 4 120.0\nH 1 1.09 2 110.0 4 -120.0\n"
                            "H 2 1.09 1 110.0 3 120.0\nH 2 1.09 1 110.0 3 -120.0\n"),
              0);
    EXPECT_EQ(m.atoms.atomCount, 8);
}

TEST_F(ZmBuild, RebuiltOnlyAfterAParameterChanged)
{
    Molecule& m = ZmMolecule("H2O");
    ASSERT_EQ(ZmFromText(m, ZmbuildWaterZm), 0);
    // termFlags is cleared so that any work done by MolXyzRefresh shows up in it.
    m.terms.termFlags = 0;
    const std::vector<double> x = m.atoms.x;
    MolXyzRefresh(m);
    EXPECT_EQ(m.terms.termFlags, 0);  // nothing changed: nothing done
    // MolSetPrm returns the old value, marks ZmChanged, and leaves the coordinates untouched until
    // MolXyzRefresh.
    const double old = MolSetPrm(&m, PrmAngle, 0, 90.0 * ZmbuildDeg);
    EXPECT_NEAR(old, 104.52 * ZmbuildDeg, 1e-15);
    EXPECT_TRUE(m.zm.zmFlags & ZmChanged);
    EXPECT_EQ(m.atoms.x, x);  // not yet rebuilt
    MolXyzRefresh(m);
    EXPECT_FALSE(m.zm.zmFlags & ZmChanged);
    EXPECT_EQ(m.terms.termFlags, TermsGeomChanged);
    // At 90 degrees, H-H = 0.9572 * sqrt(2).
    EXPECT_NEAR(MolDist(1, 2, m), 0.9572 * std::sqrt(2.0), 1e-12);
}

// Each bad field ends with its message, " Z-matrix error." and result 1, and leaves
// the molecule without z-matrix.
TEST_F(ZmBuild, ConstructionErrors)
{
    // The two tables (element, expected, found) compare the formula with the cards. The codes in
    // parentheses after "not found" are shown as logged. Reference numbers beyond the 32-bit range
    // are clamped before the message: 99999999999 appears as 2147483647.
    struct Case {
        const char* formula;
        const char* zm;
        const char* message;
    } cases[] = {
        {"H2O", "# nothing\nr 1.0\n", "  No atoms found in Zm.\n"},
        {"H2O", "O\nH 1 r\nH 1 r 2 a\nr 1.0\na 100.0\nr 1.1\n",
         "  Name 'r' is not unique. (1,3 lines in the second part of Zm)\n"},
        {"H2O", "O\nH 1 1.0\nO 1 1.0 2 100.0\n",
         " \n   Invalid number of atoms in Z-matrix.\n   AtSymb/Expected/Found \n"
         "    H       2       1 \n    O       1       2 \n"},
        {"CH3CH2Cl", "C\nC 1 1.5\nCl 1 1.8 2 100.0\n",
         "    C       2       2 \n    H       5       0 \n    Cl      1       1 \n"},
        {"H2", "2 H\n5 H 2 1.0\n", "  Atom in line 2 has invalid number 5\n"},
        {"H2", "1 H 0.0 0.0 0.0\n1 H 0.0 0.0 1.0\n", "  Unknown Z-matrix atom "},
        {"H4", "H\nH 1 1.0\nH 1 1.0 2 90.0\nH 1 1.0 2 90.0 3 90.0 5\n",
         "  String 4 in Z-matrix has invalid type 5\n"},
        {"H3", "H\nH 1 1.0\nH 1 1.0 2 1.0 1\n",
         "  Invalid definition type 1 for the third atom.\n"},
        {"H2", "H\nH 1 r\n", "  Parameter (r) in 2 line of Zm not found(1').\n"},
        {"H3", "H\nH 1 1.0\nH 1 r 2 a\nr 1.0\n",
         "  Parameter (a) in 3 line of Zm not found(3').\n"},
        {"H4", "H\nH 1 1.0\nH 1 1.0 2 90.0\nH 1 1.0 2 90.0 3 -dh\n",
         "  Parameter (dh) in 4 line of Zm not found(8').\n"},
        {"H4", "H\nH 1 1.0\nH 1 1.0 2 90.0\nH 1 1.0 2 1.0 3 -d 4\n",
         "  Parameter (-d) in 4 line of Zm not found(20').\n"},
        {"H", "H -x 0.0 0.0\n", "  Parameter [x] in Z-matrix was not found.\n"},
        {"H3", "H\nH 1 r\nH 1 1.0 2 r\nr 1.0\n",
         "  Variable 'r' is used for parameters of different types.\n"},
        {"H2O", "O\nH 1 0.0\nH 1 1.0 2 181.0\n",
         "  Invalid distance =0.000000000000000e+00\n   Invalid angle =1.810000000000000e+02\n"},
        {"H4", "H\nH 1 1.0\nH 1 1.0 2 90.0\nH 1 1.0 2 90.0 3 dh\ndh 360.0\n",
         "  Invalid dihedral angle dh=3.600000000000000e+02\n"},
        {"H2", "H\nH 1 r\nr 2.0e10\n", "  Invalid distance r=2.000000000000000e+10\n"},
        {"H2", "H\nHe 1 1.0\nH 1 1.0 2 90.0\n", "  Incorrect number of real atoms.\n"},
        {"H2", "H\nH 1 1.0\nno 1 1.0 2 90.0\n", "  Unknown Z-matrix atom no "},
        {"H3", "H\nH 1 1.0\nH 1 1.0 2 90.0\nX centroid 1 4\n",
         "  Invalid definition of centroid 4, reference atom 4 cannot be used.\n"},
        {"H3", "H\nH 1 1.0\nH 1 1.0 2 90.0\nX centroid 1 0\n",
         "  Invalid definition of centroid 4, reference atom 0 cannot be used.\n"},
        {"H2", "1 H\n3 X centroid 1 2\n2 H 1 1.0 3 90.0\n",
         "  Invalid definition of centroid 3, reference atom 2 cannot be used.\n"},
        // Reference atoms: missing, out of range, not yet placed, repeated.
        {"H2", "H\nH\n", "  Atom in line 2 has no reference atom 1.\n"},
        {"H3", "H\nH 1 1.0\nH 1 1.0\n", "  Atom in line 3 has no reference atom 2.\n"},
        {"H2", "H\nH 7 1.0\n", "  Atom in line 2 has invalid reference atom 7.\n"},
        {"H2", "H\nH -3 1.0\n", "  Atom in line 2 has invalid reference atom -3.\n"},
        {"H2", "H\nH 99999999999 1.0\n",
         "  Atom in line 2 has invalid reference atom 2147483647.\n"},
        // The lowest 32-bit number, one below the lowest kept.
        {"H2", "H\nH -2147483648 1.0\n",
         "  Atom in line 2 has invalid reference atom -2147483647.\n"},
        {"H3", "H\nH 1 1.0\nH 1 1.0 2 90.0\nX centroid 1 -2147483648\n",
         "  Invalid definition of centroid 4, reference atom -2147483647 cannot be used.\n"},
        {"H3", "H\nH 3 1.0\nH 1 1.0 2 90.0\n",
         "  Atom in line 2 refers to atom 3, which is not placed before it.\n"},
        {"H2", "H\nH 2 1.0\n",
         "  Atom in line 2 refers to atom 2, which is not placed before it.\n"},
        {"H4", "H\nH 1 1.0\nH 1 1.0 2 90.0\nH 1 1.0 2 90.0 2 90.0\n",
         "  Atom in line 4 refers to atom 2 more than once.\n"},
        {"H3", "H\nH 1 1.0\nH 1 1.0 1 90.0\n",
         "  Atom in line 3 refers to atom 1 more than once.\n"},
    };
    for (const Case& c : cases) {
        Molecule& m = ZmMolecule(c.formula);
        // Earlier messages are dropped so only this construction's log is searched.
        TakeLog();
        EXPECT_EQ(ZmFromText(m, c.zm), 1) << c.zm;
        const std::string log = TakeLog();
        EXPECT_NE(log.find(c.message), std::string::npos) << c.zm << "\n" << log;
        EXPECT_NE(log.find(" Z-matrix error.\n"), std::string::npos) << c.zm;
        // Both flag words at 0 show the failed construction left neither a z-matrix nor
        // coordinates.
        EXPECT_EQ(m.zm.zmFlags, 0) << c.zm;
        EXPECT_EQ(m.atoms.geomFlags, 0) << c.zm;
    }
}

TEST_F(ZmBuild, ANewZmatrixMustKeepTheAtoms)
{
    Molecule& m = ZmMolecule("H2O");
    ASSERT_EQ(ZmFromText(m, ZmbuildWaterZm), 0);
    const std::vector<double> x = m.atoms.x;
    TakeLog();
    // Swapped elements on a molecule that already has atoms are refused, with one message per
    // mismatching atom, and the old coordinates and parameters stay.
    EXPECT_EQ(ZmFromText(m, "H\nO 1 1.0\nH 2 1.0 1 100.0\n"), 1);
    const std::string log = TakeLog();
    EXPECT_NE(
        log.find("  Atom 1 type in Z-matrix (H ) is not the same as initialized before (O ).\n"
                 " "
                 "  Atom 2 type in Z-matrix (O ) is not the same as initialized before (H ).\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(m.atoms.x, x);
    EXPECT_EQ(m.zm.bond.names[0], "roh");
    // The added X makes 4 atoms against the 3 already set, which is refused too.
    EXPECT_EQ(ZmFromText(m, "O\nH 1 1.0\nH 1 1.0 2 100.0\nX 1 1.0 2 90.0 3 90.0\n"), 1);
    EXPECT_NE(TakeLog().find("  Number of atoms 4 in Z-matrix does not correspond to the "
                             "initialized earlier number 3\n"),
              std::string::npos);
    // The same elements in the same order replace the parameters.
    ASSERT_EQ(ZmFromText(m, "O\nH 1 r\nH 1 1.0 2 100.0\nr 1.0 0.01 2\n"), 0);
    EXPECT_EQ(m.zm.bond.names[0], "r");
    EXPECT_EQ(m.zm.bond.groups[0], 2);
}

TEST_F(ZmBuild, UnrecognisedLinesAreWarnings)
{
    Molecule& m = ZmMolecule("H2");
    TakeLog();
    // " # H 1 r" has a leading space and is warned about; the blank line and "# H 1 r" at the
    // start of a line are passed silently. The card "H 1 r" after the variable line still places
    // the second atom at distance 1.0.
    ASSERT_EQ(ZmFromText(m, "H\n # H 1 r\n \t \n# H 1 r\nr 1.0\nH 1 r\n"), 0);
    const std::string log = TakeLog();
    EXPECT_NE(log.find(" Warning, unrecognized string in Z-matrix:\n    # H 1 r\n"),
              std::string::npos)
        << log;
    // find and rfind giving the same position means exactly one warning was logged.
    EXPECT_EQ(log.find("Warning, unrecognized"), log.rfind("Warning, unrecognized"));
    EXPECT_NEAR(MolDist(0, 1, m), 1.0, 1e-15);
}

TEST_F(ZmBuild, DebugCounts)
{
    // With debug on, construction also logs its counts of cards, variable lines and parameters.
    Cfg.debug = 1;
    Molecule& m = ZmMolecule("CH3");
    TakeLog();
    ASSERT_EQ(ZmFromText(m, "C\nH 1 r\nH 1 r 2 a\nH 1 r 2 a 3 120.0\nr 1.09\na 90.0\n"), 0);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("   4 strings in base field of Zm. \n   2 strings in var  field of Zm. \n"),
              std::string::npos)
        << log;
    // One bond is expected per atom after the first, so 3, but the shared r makes 1 bond
    // parameter.
    EXPECT_NE(log.find("   Expected number of bonds:                3\n"), std::string::npos);
    EXPECT_NE(log.find("   Number of bonds:                     1\n"), std::string::npos);
}

TEST_F(ZmBuild, FieldNotFound)
{
    Molecule& m = ZmMolecule("H2");
    // The input holds no <z> field, so ZmRead returns 1 and logs the missing tag.
    UseInput("nothing\n");
    EXPECT_EQ(ZmRead(m, "<z>", "</z>"), 1);
    EXPECT_NE(TakeLog().find("Opening tag '<z>' has not been found.\n"), std::string::npos);
}

TEST_F(ZmBuild, ScatteringFactorsBeforeTheAtomsGetTheirPairTable)
{
    // Hooks for freeing scattering data and building the pair table are set before the atoms
    // exist.
    SetMolScatHooks(MolFreeScat, GfMatrix);
    Molecule& m = ZmMolecule("H2O");
    m.scat.scatReady = 1;  // as GF leaves a molecule that has no atoms yet
    ASSERT_EQ(ZmFromText(m, ZmbuildWaterZm), 0);
    // Nine entries are the 3 x 3 atom pairs of water, and the table records the 3 atoms it was
    // built for.
    EXPECT_EQ(m.scat.Ngfi.size(), 9u);
    EXPECT_EQ(m.scat.ngfiAtoms, 3);
}
