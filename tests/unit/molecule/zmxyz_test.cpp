// Placement failures end the run with their messages (never a signal), the search
// for the z-matrix parameter of a distance, angle or dihedral, parameter access of
// dynamic molecules, and the bond graph.
#include <gtest/gtest.h>

#include <cmath>

#include "molecule/bondgraph.h"
#include "molecule/molprm.h"
#include "molecule/zmatrix.h"
#include "zmtest.h"

namespace {
class ZmXyz : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};

// Builds the z-matrix in a child process that must end with status 1 and the message.
void ExpectPlacementFatal(const char* formula, const char* zm, const std::string& message)
{
    EXPECT_EXIT(
        {
            LogFile = nullptr;  // the error block then goes to standard error
            Molecule& m = ZmMolecule(formula);
            ZmFromText(m, zm);
        },
        testing::ExitedWithCode(1), Literal(message))
        << zm;
}
} // namespace

TEST_F(ZmXyz, PlacementFailuresAreMessages)
{
    // A dihedral over three collinear atoms.
    ExpectPlacementFatal("C3H", "C\nC 1 1.0\nC 2 1.0 1 180.0\nH 3 1.0 2 90.0 1 90.0\n",
                         "CXYZ> Linear fragment 1-2-3 can't be used to define atom 4");
    // A third atom farther from the first than the triangle allows.
    ExpectPlacementFatal("H3", "H\nH 1 1.0\nH 1 3.0 2 1.0 3\n",
                         "Error in calculation of xyz coords (atom 3)");
    // Trilateration: distances that no point meets, and collinear reference atoms.
    ExpectPlacementFatal("H4", "H\nH 1 1.0\nH 1 1.0 2 60.0\nH 1 0.5 2 0.5 3 5.0 3\n",
                         "Error in calculation of xyz coords (atom 4)");
    ExpectPlacementFatal("C3H", "C\nC 1 1.0\nC 2 1.0 1 180.0\nH 1 1.0 2 1.0 3 1.0 3\n",
                         "Error in calculation of xyz coords (atom 4)");
    // Definition type 4 over a straight fragment, and with distances that do not close.
    ExpectPlacementFatal("C3H", "C\nC 1 1.0\nC 2 1.0 1 180.0\nH 3 1.0 2 1.0 1 90.0 4\n",
                         "Spesr> Linear fragment!");
    ExpectPlacementFatal("H4", "H\nH 1 1.0\nH 1 1.0 2 60.0\nH 3 1.0 2 5.0 1 90.0 -4\n",
                         "Error in calculation of xyz coords (atom 4)");
}

TEST_F(ZmXyz, FindTheParameterOfAQuantity)
{
    Molecule& m = ZmMolecule("C2H6");
    ASSERT_EQ(ZmFromText(m, "C\nC 1 rcc\nH 1 rch 2 hcc\nH 1 rch 2 hcc 3 120.0\n"
                            "H 1 rch 2 hcc 3 -120.0\nH 2 rch 1 hcc 3 180.0\n"
                            "H 2 rch 1 hcc 6 120.0\nH 2 rch 1 hcc 6 -120.0\n"
                            "rcc 1.54\nrch 1.09\nhcc 111.0\n"),
              0);
    EXPECT_EQ(MolFindZmPrm(&m, 1, 2, 0, 0), 0);
    EXPECT_EQ(MolFindZmPrm(&m, 2, 1, 0, 0), 0);
    EXPECT_EQ(MolFindZmPrm(&m, 3, 1, 0, 0), 1);
    EXPECT_EQ(MolFindZmPrm(&m, 8, 2, 0, 0), 1);
    EXPECT_EQ(MolFindZmPrm(&m, 3, 1, 2, 0), 0);
    EXPECT_EQ(MolFindZmPrm(&m, 2, 1, 3, 0), 0);
    EXPECT_EQ(MolFindZmPrm(&m, 6, 2, 1, 3), 2);  // the dihedral of card 6
    EXPECT_EQ(MolFindZmPrm(&m, 3, 1, 2, 6), 2);
    EXPECT_EQ(MolFindZmPrm(&m, 7, 2, 1, 6), 3);
    // Quantities the z-matrix does not define, and malformed requests.
    EXPECT_EQ(MolFindZmPrm(&m, 3, 4, 0, 0), -1);
    EXPECT_EQ(MolFindZmPrm(&m, 3, 1, 4, 0), -1);
    EXPECT_EQ(MolFindZmPrm(&m, 1, 1, 0, 0), -1);
    EXPECT_EQ(MolFindZmPrm(&m, 1, 2, 0, 3), -1);
    EXPECT_EQ(MolFindZmPrm(&m, 0, 2, 0, 0), -1);
    EXPECT_EQ(MolFindZmPrm(nullptr, 1, 2, 0, 0), -1);
}

TEST_F(ZmXyz, DynamicMoleculesShiftEveryPseudoconformer)
{
    MolAllocAll(1);
    Molecule& dyn = MolList[0];
    dyn.kind = MolKindDynamic;
    dyn.pcnum = 3;
    dyn.children.resize(3);
    const double start[3] = {1.50, 1.52, 1.55};
    for (int c = 0; c < 3; c++) {
        Molecule& ch = dyn.children[c];
        MolInit(ch);
        ch.atoms.atomCount = 2;
        ZmAlloc(ch, 1, 0, 0, 0);
        ch.zm.nBond = 1;
        ch.zm.bond.values[0] = start[c];
    }
    EXPECT_EQ(MolQueryPrm(&dyn, PrmBond, 0), 1.50);
    EXPECT_EQ(MolSetPrm(&dyn, PrmBond, 0, 1.60), 1.50);
    EXPECT_NEAR(dyn.children[0].zm.bond.values[0], 1.60, 1e-15);
    EXPECT_NEAR(dyn.children[1].zm.bond.values[0], 1.62, 1e-15);
    EXPECT_NEAR(dyn.children[2].zm.bond.values[0], 1.65, 1e-15);
    EXPECT_TRUE(dyn.children[2].zm.zmFlags & ZmChanged);
    // The mole fraction belongs to the dynamic record itself.
    dyn.molx = 0.4;
    EXPECT_EQ(MolQueryPrm(&dyn, PrmMolx, 0), 0.4);
}

TEST_F(ZmXyz, ParameterTypesOfOtherRecordsEndTheRun)
{
    Molecule& m = ZmMolecule("H2");
    ASSERT_EQ(ZmFromText(m, "H\nH 1 0.74\n"), 0);
    EXPECT_EXIT(MolSetPrm(&m, PrmAmpl, 0, 0.1), testing::ExitedWithCode(1),
                Literal("MolSetPrm> Invalid index 1 of parameter type 6 for m."));
    EXPECT_EXIT(MolAddPrm(&m, PrmMolx, 0, 0.1), testing::ExitedWithCode(1),
                Literal("Add> Wrong mole fraction X=1.100000000000000e+00 for molecule [m]!"));
    EXPECT_EQ(MolSetPrm(&m, PrmScale, 0, 3.0), 0.0);
}

TEST_F(ZmXyz, BondGraph)
{
    // Two atoms beyond bonding distance are joined by their own contact.
    const std::int32_t Z2[2] = {6, 6};
    const double x2[2] = {0, 5}, y2[2] = {0, 0}, z2[2] = {0, 0};
    std::vector<GeomPrm> list;
    ASSERT_EQ(MolBondGraph(2, Z2, x2, y2, z2, 0, nullptr, nullptr, list), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].value, 5.0);

    // A straight triatomic: two bonds and one angle, no torsion or plane; a dummy
    // atom never appears.
    const std::int32_t Z3[4] = {8, 6, 8, -1};
    const double x3[4] = {-1.16, 0, 1.16, 0}, y3[4] = {0, 0, 0, 1}, z3[4] = {0, 0, 0, 0};
    ASSERT_EQ(MolBondGraph(4, Z3, x3, y3, z3, 0, nullptr, nullptr, list), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].type, GeomPrmAngle);
    EXPECT_EQ(list[2].atoms[1], 1);

    // Formaldehyde: a forced pair already bonded is listed once; every terminal atom
    // gets its out-of-plane angle of 0 over the plane of the others.
    const std::int32_t Z4[4] = {6, 8, 1, 1};
    const double x4[4] = {0, 1.2, -0.55, -0.55}, y4[4] = {0, 0, 0.94, -0.94}, z4[4] = {0, 0, 0, 0};
    const std::int32_t fa[1] = {1}, fb[1] = {0};
    ASSERT_EQ(MolBondGraph(4, Z4, x4, y4, z4, 1, fa, fb, list), 0);
    int dist = 0, oop = 0;
    for (const GeomPrm& g : list) {
        dist += g.type == GeomPrmDistance;
        if (g.type == GeomPrmOop) {
            oop++;
            EXPECT_EQ(g.atoms[1], 0);
            EXPECT_NEAR(g.value, 0.0, 1e-15);
        }
    }
    EXPECT_EQ(dist, 3);
    EXPECT_EQ(oop, 3);
    EXPECT_EQ(MolBondGraph(1, Z4, x4, y4, z4, 0, nullptr, nullptr, list), 1);
}
