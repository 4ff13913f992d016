// The bond graph of known molecules against counts made by hand: bonds, bond
// angles (pairs of bonds at an atom), torsions (chains of three bonds, each once) and
// out-of-plane angles of terminal atoms at planar centres; fragments joined by their
// shortest contact; MolBonds on a molecule's own coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "molecule/atoms.h"
#include "molecule/bondgraph.h"
#include "molecule/zmatrix.h"
#include "molecule/molprm.h"
#include "zmtest.h"

namespace {
struct Atoms {
    std::vector<std::int32_t> Z;
    std::vector<double> x, y, z;
    void add(int zn, double x0, double y0, double z0)
    {
        Z.push_back(zn);
        x.push_back(x0);
        y.push_back(y0);
        z.push_back(z0);
    }
};

struct Counts {
    int dist = 0, angle = 0, torsion = 0, oop = 0;
};

Counts Count(const std::vector<GeomPrm>& list)
{
    Counts c;
    for (const GeomPrm& g : list) {
        c.dist += g.type == GeomPrmDistance;
        c.angle += g.type == GeomPrmAngle;
        c.torsion += g.type == GeomPrmTorsion;
        c.oop += g.type == GeomPrmOop;
    }
    return c;
}

Counts BondgraphGraph(const Atoms& a, std::vector<GeomPrm>& list)
{
    EXPECT_EQ(MolBondGraph(static_cast<std::int64_t>(a.Z.size()), a.Z.data(), a.x.data(),
                           a.y.data(), a.z.data(), 0, nullptr, nullptr, list),
              0);
    return Count(list);
}

Atoms BondgraphWater(double dx = 0.0)
{
    const double r = 0.9572, t = 104.52 / DegPerRad;
    Atoms a;
    a.add(8, dx, 0, 0);
    a.add(1, dx + r, 0, 0);
    a.add(1, dx + r * std::cos(t), r * std::sin(t), 0);
    return a;
}

class BondGraph : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};
} // namespace

TEST_F(BondGraph, CountsOfKnownMolecules)
{
    std::vector<GeomPrm> list;
    // Water: two O-H bonds, one angle.
    Counts w = BondgraphGraph(BondgraphWater(), list);
    EXPECT_EQ(w.dist, 2);
    EXPECT_EQ(w.angle, 1);
    EXPECT_EQ(w.torsion + w.oop, 0);

    // Ethane (Gaussian 09 input orientation of tests/data/gaussian/C2H6_hess_g09.log):
    // 7 bonds; 6 angles at each carbon; 3 x 3 H-C-C-H torsions; no planar centre.
    Atoms e;
    e.add(6, 0.752492, -0.063140, 0.082258);
    e.add(6, -0.752238, 0.063256, -0.082097);
    e.add(1, 1.250579, -0.252894, -0.881375);
    e.add(1, 1.192477, 0.854575, 0.502865);
    e.add(1, 1.018133, -0.892365, 0.756531);
    e.add(1, -1.018255, 0.892312, -0.756423);
    e.add(1, -1.250900, 0.252547, 0.881378);
    e.add(1, -1.192188, -0.854392, -0.503036);
    Counts c = BondgraphGraph(e, list);
    EXPECT_EQ(c.dist, 7);
    EXPECT_EQ(c.angle, 12);
    EXPECT_EQ(c.torsion, 9);
    EXPECT_EQ(c.oop, 0);
    for (const GeomPrm& g : list)
        if (g.type == GeomPrmTorsion) {
            EXPECT_EQ(e.Z[g.atoms[0]] + e.Z[g.atoms[3]], 2) << "H-C-C-H only";
            EXPECT_EQ(e.Z[g.atoms[1]] + e.Z[g.atoms[2]], 12);
        }

    // Benzene (r(CC) 1.397, r(CH) 1.084): 12 bonds; 3 angles at each carbon; 6 C-C-C-C,
    // 12 H-C-C-C and 6 H-C-C-H torsions; one out-of-plane angle per hydrogen (over
    // the C-C-C angle at its carbon).
    Atoms b;
    for (int k = 0; k < 6; k++) {
        const double t = k * M_PI / 3.0;
        b.add(6, 1.397 * std::cos(t), 1.397 * std::sin(t), 0.0);
    }
    for (int k = 0; k < 6; k++) {
        const double t = k * M_PI / 3.0;
        b.add(1, 2.481 * std::cos(t), 2.481 * std::sin(t), 0.0);
    }
    c = BondgraphGraph(b, list);
    EXPECT_EQ(c.dist, 12);
    EXPECT_EQ(c.angle, 18);
    EXPECT_EQ(c.torsion, 24);
    EXPECT_EQ(c.oop, 6);
    for (const GeomPrm& g : list)
        if (g.type == GeomPrmOop) {
            EXPECT_EQ(b.Z[g.atoms[0]], 1);
            EXPECT_NEAR(g.value, 0.0, 1e-12);
        }
}

TEST_F(BondGraph, FragmentsAreJoinedByTheirShortestContact)
{
    // Two waters 5 Angstrom apart: their own bonds and the shortest contact between
    // them (found here by a plain search over the pairs) join them.
    Atoms a = BondgraphWater(), far = BondgraphWater(5.0);
    for (std::size_t k = 0; k < 3; k++) a.add(far.Z[k], far.x[k], far.y[k], far.z[k]);
    double best = 1e300;
    int bi = -1, bj = -1;
    for (int i = 0; i < 3; i++)
        for (int j = 3; j < 6; j++) {
            const double d = std::hypot(a.x[j] - a.x[i], a.y[j] - a.y[i]);
            if (d < best) best = d, bi = i, bj = j;
        }
    std::vector<GeomPrm> list;
    Counts c = BondgraphGraph(a, list);
    EXPECT_EQ(c.dist, 5);
    const GeomPrm& join = list[4];
    EXPECT_EQ(join.atoms[0], bi);
    EXPECT_EQ(join.atoms[1], bj);
    EXPECT_NEAR(join.value, best, 1e-12);
}

TEST_F(BondGraph, MolBondsUsesTheMoleculesCoordinates)
{
    std::vector<GeomPrm> list;
    EXPECT_EQ(MolBonds(nullptr, list), 1);
    Molecule& dry = ZmMolecule("H2O");
    EXPECT_EQ(MolBonds(&dry, list), 1);

    // A changed parameter is built first. At 3 Angstrom the forced pair H...H is the
    // only bond, and both O...H contacts, equally short, join the oxygen.
    Molecule& m = ZmMolecule("H2O");
    ASSERT_EQ(ZmFromText(m, "O\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.9572\nahoh 104.52\n"), 0);
    MolSetPrm(&m, PrmBond, 0, 3.0);
    m.lists.genBondsA = {1};
    m.lists.genBondsB = {2};
    ASSERT_EQ(MolBonds(&m, list), 0);
    Counts c = Count(list);
    EXPECT_EQ(c.dist, 3);
    EXPECT_EQ(c.angle, 3);
    EXPECT_EQ(list[0].atoms[0], 1);
    EXPECT_EQ(list[0].atoms[1], 2);
    EXPECT_NEAR(list[0].value, 2.0 * 3.0 * std::sin(104.52 / DegPerRad / 2.0), 1e-12);
    EXPECT_NEAR(list[1].value, 3.0, 1e-12);
    EXPECT_NEAR(list[2].value, 3.0, 1e-12);
}
