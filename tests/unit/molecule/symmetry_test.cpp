// Point groups of known molecules, from exact geometries and under a random
// rotation and translation; the element search and its failures; the point-group
// table with its character tables; classes and character columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <random>
#include <string>
#include <tuple>

#include "../inputfile.h"
#include "molecule/atoms.h"
#include "molecule/pointgroups.h"
#include "molecule/symclasses.h"
#include "molecule/symelem.h"
#include "molecule/symmetry.h"
#include "molecule/symsearch.h"
#include "sym_molecules.h"

using namespace symtest;

namespace {
double Dot3(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double Norm3(const double a[3])
{
    return std::sqrt(Dot3(a, a));
}
} // namespace

class Symmetry : public testing::Test {
protected:
    static void SetUpTestSuite() { InitPointGroupTables(); }
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFree(&mol); }

    // The determination of a geometry; returns the point-group row.
    std::int64_t Determine(const Geometry& g, const char* name = "mol")
    {
        MolFree(&mol);
        SetAtoms(mol, name, g);
        SymDetermine(&mol);
        return mol.sym.pointGroupRow;
    }

    // Number of primary elements of a type (and order, when given).
    int CountPrimary(std::int64_t type, std::int64_t order = -1) const
    {
        int n = 0;
        for (const SymElement& el : mol.sym.primary)
            if (el.type == type && (order < 0 || el.order == order)) n++;
        return n;
    }

    Molecule mol;
};

struct GroupCase {
    const char* molecule;
    Geometry (*build)();
    int row;
    const char* name;
};

Geometry WaterG() { return Water(); }
Geometry Ch4G() { return Tetrahedral("C", "H", 0.629); }
Geometry Ccl4G() { return Tetrahedral("C", "Cl", 1.021); }
Geometry StaggeredG() { return Ethane(true); }
Geometry EclipsedG() { return Ethane(false); }
Geometry AtomG() { return {{"Ar", 0.3, -1.2, 2.0}}; }
Geometry H2G() { return {{"H", 0.37, 0, 0}, {"H", -0.37, 0, 0}}; }

const GroupCase GroupCases[] = {
    {"H2O", WaterG, 18, "C2v"},      {"NH3", Ammonia, 20, "C3v"},   {"CH4", Ch4G, 67, "Td"},
    {"CCl4", Ccl4G, 67, "Td"},       {"SF6", Sf6, 69, "Oh"},         {"C6H6", Benzene, 44, "D6h"},
    {"C2H6 staggered", StaggeredG, 55, "D3d"},
    {"C2H6 eclipsed", EclipsedG, 48, "D3h"},
    {"C3H4", Allene, 54, "D2d"},     {"C2H4", Ethylene, 40, "D2h"},  {"BF3", Bf3, 41, "D3h"},
    {"HOCl", Hocl, 2, "Cs"},         {"H2O2", H2o2, 4, "C2"},        {"CO2", Co2, 71, "Dinfh"},
    {"HCN", Hcn, 70, "Cinfv"},       {"CHFClBr", Chfclbr, 0, "C1"},  {"CH2Cl2", Ch2cl2, 19, "C2v"},
    {"Ar", AtomG, 74, "Kh"},         {"H2", H2G, 71, "Dinfh"},       {"C60", C60, 73, "Ih"},
};

// The group of each molecule, found from its exact geometry and from three random
// placements of it: the group cannot depend on where the molecule lies. A planar
// molecule tilted out of the coordinate planes keeps its molecular plane.
TEST_F(Symmetry, PointGroupsOfKnownMolecules)
{
    std::uint32_t seed = 1;
    for (const GroupCase& c : GroupCases) {
        const Geometry exact = c.build();
        for (int placement = 0; placement < 4; placement++) {
            Geometry g = placement == 0 ? exact : Moved(exact, seed++);
            std::int64_t row = Determine(g, c.molecule);
            EXPECT_EQ(row, c.row) << c.molecule << " placement " << placement;
            EXPECT_STREQ(PointGroupTable[row].name, c.name) << c.molecule;
            int total = 0;
            for (int k = 0; k < PointGroupTable[c.row].kindCount; k++)
                total += PointGroupTable[c.row].kindCounts[k];
            EXPECT_EQ(mol.sym.primaryCount(), total) << c.molecule << " placement " << placement;
        }
    }
    EXPECT_EQ(TakeLog(), "");
}

// Water lying in neither coordinate plane: the plane holding all atoms is still the
// molecular plane, so water stays C2v with a molecular plane and HOCl Cs.
TEST_F(Symmetry, TiltedPlanarMoleculesKeepTheirPlane)
{
    const double c = std::cos(Rad(30.0)), s = std::sin(Rad(30.0));
    Geometry water;
    for (const AtomSpec& a : Water()) water.push_back({a.symbol, a.x, c * a.y, s * a.y});
    EXPECT_EQ(Determine(water), 18);
    EXPECT_EQ(CountPrimary(SymMolPlane), 1);
    ASSERT_TRUE(mol.sym.molPlane.has_value());
    EXPECT_NEAR(std::fabs(mol.sym.molPlane->normal[1]), s, 1e-12);
    EXPECT_NEAR(std::fabs(mol.sym.molPlane->normal[2]), c, 1e-12);

    Geometry hocl;
    // Turned by 30 degrees about z, then tilted by 30 degrees about x.
    for (const AtomSpec& a : Hocl()) {
        double x = c * a.x - s * a.y, y = s * a.x + c * a.y;
        hocl.push_back({a.symbol, x, c * y, s * y});
    }
    EXPECT_EQ(Determine(hocl), 2);
    EXPECT_EQ(CountPrimary(SymMolPlane), 1);
}

// Elements of methane and benzene, and their completion by powers and inverses.
TEST_F(Symmetry, ElementListsOfMethaneAndBenzene)
{
    ASSERT_EQ(Determine(Tetrahedral("C", "H", 0.629)), 67);
    const SymState& st = mol.sym;
    ASSERT_EQ(st.primaryCount(), 17);
    // The order of the search: identity, planes, two-fold axes, C3, S4.
    const std::int64_t types[] = {SymIdentity, SymPlane, SymPlane, SymPlane, SymPlane, SymPlane,
                                  SymPlane, SymC2Axis, SymC2Axis, SymC2Axis, SymProperAxis,
                                  SymProperAxis, SymProperAxis, SymProperAxis, SymImproperAxis,
                                  SymImproperAxis, SymImproperAxis};
    for (int k = 0; k < 17; k++) EXPECT_EQ(st.primary[static_cast<std::size_t>(k)].type, types[k]) << k;
    ASSERT_EQ(st.secondaryCount(), 7);
    for (int k = 0; k < 7; k++) {
        const SymElement& el = st.secondary[static_cast<std::size_t>(k)];
        EXPECT_EQ(el.type, k < 4 ? SymProperAxis : SymImproperAxis);
        EXPECT_EQ(el.power, -1);
        EXPECT_EQ(el.secondary, 1);
    }

    ASSERT_EQ(Determine(Benzene()), 44);
    EXPECT_EQ(st.primaryCount(), 20);
    EXPECT_EQ(CountPrimary(SymInversion), 1);
    EXPECT_EQ(CountPrimary(SymMolPlane), 1);
    EXPECT_EQ(CountPrimary(SymPlane), 6);
    EXPECT_EQ(CountPrimary(SymC2Axis), 7);
    EXPECT_EQ(CountPrimary(SymProperAxis, 6), 1);
    EXPECT_EQ(CountPrimary(SymProperAxis, 3), 1);
    EXPECT_EQ(CountPrimary(SymImproperAxis, 6), 1);
    EXPECT_EQ(CountPrimary(SymImproperAxis, 3), 1);
    ASSERT_EQ(st.secondaryCount(), 4);
    const std::int64_t orders[] = {6, 3, 6, 3};
    const std::int64_t kinds[] = {SymProperAxis, SymProperAxis, SymImproperAxis, SymImproperAxis};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(st.secondary[static_cast<std::size_t>(k)].type, kinds[k]);
        EXPECT_EQ(st.secondary[static_cast<std::size_t>(k)].order, orders[k]);
        EXPECT_EQ(st.secondary[static_cast<std::size_t>(k)].power, -1);
    }
}

// The group of C60 has 120 operations: 64 found by the search, the rest their
// powers and inverses (C5^2, C5^3, S10^3, S10^7 and the inverses).
TEST_F(Symmetry, IcosahedralGroupIsComplete)
{
    ASSERT_EQ(Determine(C60()), 73);
    EXPECT_EQ(mol.sym.primaryCount(), 64);
    EXPECT_EQ(mol.sym.primaryCount() + mol.sym.secondaryCount(), 120);
    // Every product of two operations is an operation of the lists.
    std::vector<const SymElement*> all;
    for (const SymElement& el : mol.sym.primary) all.push_back(&el);
    for (const SymElement& el : mol.sym.secondary) all.push_back(&el);
    for (std::size_t a = 0; a < all.size(); a += 7) {
        for (const SymElement* b : all) {
            std::vector<std::int64_t> p(b->perm.size());
            for (std::size_t k = 0; k < p.size(); k++)
                p[k] = all[a]->perm[static_cast<std::size_t>(b->perm[k])];
            EXPECT_TRUE(SymFindSamePerm(mol.sym.primary, p) >= 0 ||
                        SymFindSamePerm(mol.sym.secondary, p) >= 0);
        }
    }
    // Ten classes, sized as in the group's character table.
    std::map<std::int64_t, int> sizes;
    for (const SymElement* el : all) sizes[el->classIndex]++;
    std::multiset<int> got;
    for (const auto& [cls, n] : sizes) got.insert(n);
    EXPECT_EQ(got, (std::multiset<int>{1, 12, 12, 20, 15, 1, 12, 12, 20, 15}));
}

// The permutation of an element by the plain rule, over all atoms for every image:
// the nearest unused atom of the same mass closer than twice the primary tolerance,
// the first on equal distances, no farther than the tolerance; empty when none.
std::vector<std::int64_t> PlainPermutation(const SymState& st, const SymElement& el)
{
    const std::size_t n = st.atoms.size();
    std::vector<std::int64_t> perm(n, -1);
    std::vector<char> used(n, 0);
    for (std::size_t i = 0; i < n; i++) {
        SymAtom img;
        el.transform(el, st.atoms[i], img);
        std::size_t best = n;
        double bestD2 = 4.0 * st.primaryTol * st.primaryTol;
        for (std::size_t j = 0; j < n; j++) {
            if (used[j] || st.atoms[j].mass != img.mass) continue;
            const double dx = img.x - st.atoms[j].x, dy = img.y - st.atoms[j].y, dz = img.z - st.atoms[j].z;
            const double d2 = dx * dx + dy * dy + dz * dz;
            if (d2 < bestD2) {
                bestD2 = d2;
                best = j;
            }
        }
        if (best == n || bestD2 > st.primaryTol * st.primaryTol) return {};
        perm[i] = static_cast<std::int64_t>(best);
        used[best] = 1;
    }
    return perm;
}

// Fifty molecules of random atoms in orbits of known groups, each turned and moved at
// random: the group, the number of elements of each kind that the group holds, and
// for every element found the permutation that the plain all-pairs rule gives.
TEST_F(Symmetry, RandomMoleculesOfKnownGroups)
{
    struct Case {
        const char* group;
        int seeds;
    };
    const Case cases[] = {{"C1", 6}, {"Cs", 4},  {"Ci", 4},  {"C2", 4},  {"C3", 3},  {"C2v", 3}, {"C3v", 3},
                          {"C4v", 2}, {"C6v", 2}, {"C2h", 3}, {"C3h", 2}, {"D2", 3},  {"D3", 2},  {"D2h", 2},
                          {"D3h", 2}, {"D4h", 2}, {"D6h", 1}, {"D2d", 2}, {"D3d", 2}, {"S4", 3},  {"S6", 2},
                          {"T", 2},   {"Td", 1},  {"Th", 1},  {"Oh", 1}};
    std::uint32_t seed = 3001;
    int molecules = 0;
    for (const Case& c : cases) {
        // The row of the name whose planes are ordinary ones: these molecules are not flat.
        int row = -1;
        for (int r = 0; r < PointGroupCount; r++) {
            const PointGroup& p = PointGroupTable[r];
            bool flat = false;
            for (int k = 0; k < p.kindCount; k++) flat = flat || p.kindTypes[k] == SymMolPlane;
            if (std::strcmp(p.name, c.group) == 0 && !flat) row = r;
        }
        ASSERT_GE(row, 0) << c.group;
        const PointGroup& pg = PointGroupTable[row];
        for (int copy = 0; copy < 2; copy++, seed++, molecules++) {
            const Geometry g = Moved(GroupMolecule(c.group, c.seeds, seed), seed);
            ASSERT_EQ(Determine(g, c.group), row) << c.group << " seed " << seed;
            for (int k = 0; k < pg.kindCount; k++) {
                int found = 0;
                for (const SymElement& el : mol.sym.primary)
                    if (el.type == pg.kindTypes[k] && (pg.kindOrders[k] == 0 || el.order == pg.kindOrders[k]))
                        found++;
                EXPECT_EQ(found, pg.kindCounts[k]) << c.group << " kind " << k;
            }
            for (const SymElement& el : mol.sym.primary) {
                if (!el.transform) continue;
                if (el.type == SymMolPlane || el.type == SymInfAxis) continue;  // given, not built
                EXPECT_EQ(el.perm, PlainPermutation(mol.sym, el)) << c.group << " type " << el.type;
                EXPECT_LE(el.deviation, mol.sym.finalTol);
            }
        }
    }
    EXPECT_EQ(molecules, 50);
    EXPECT_EQ(TakeLog(), "");
}

// A SymTol far above the default accepts elements within its own final tolerance,
// but takes its candidates as the default does: the molecules of the table, a cube of
// 64 atoms and a ring of 120 get the very elements of the default (before, SymTol 200
// found two of the fifteen two-fold axes of C60, and took minutes on each of the
// three large ones). A noisy C60 gets its group where the final tolerance allows it.
TEST_F(Symmetry, LargeSymTolFindsTheGroupOfTheDefault)
{
    struct Case {
        const char* name;
        Geometry g;
    };
    std::vector<Case> cases = {{"cube of 64", Cube64()}, {"ring of 120", Ring120()}};
    for (const GroupCase& c : GroupCases) cases.push_back({c.molecule, c.build()});
    auto elements = [&]() {
        std::vector<std::tuple<std::int64_t, std::int64_t, std::vector<std::int64_t>>> list;
        for (const SymElement& el : mol.sym.primary) list.emplace_back(el.type, el.order, el.perm);
        return list;
    };
    for (const Case& c : cases) {
        Cfg.SymTol = 2.0;
        const std::int64_t row = Determine(c.g, c.name);
        const auto atDefault = elements();
        for (double tol : {20.0, 200.0}) {
            Cfg.SymTol = tol;
            EXPECT_EQ(Determine(c.g, c.name), row) << c.name << " at " << tol;
            EXPECT_TRUE(elements() == atDefault) << c.name << " at " << tol;
        }
    }
    // C60 with every coordinate moved by up to 2e-4 Angstrom: beyond the default final
    // tolerance (2e-5 Angstrom), within that of SymTol 200 (2e-3 Angstrom).
    Geometry noisy = C60();
    std::mt19937 gen(60);
    std::uniform_real_distribution<double> shift(-2e-4, 2e-4);
    for (AtomSpec& a : noisy) {
        a.x += shift(gen);
        a.y += shift(gen);
        a.z += shift(gen);
    }
    Cfg.SymTol = 2.0;
    EXPECT_EQ(Determine(noisy), 0);
    Cfg.SymTol = 200.0;
    EXPECT_EQ(Determine(noisy), 73);
    EXPECT_EQ(mol.sym.primaryCount(), 64);
    Cfg.SymTol = 2.0;
    TakeLog();
}

// The acceptance of a fresh candidate takes shortcuts: the atoms within the final
// tolerance of each image, and a candidate that repeats a listed element told from its
// geometry. It decides as the plain rule (the permutation built over all atoms, then
// the duplicate, cycle and final tests) on every candidate that the generators make,
// at tolerances from 0 to 500, on exact and noisy molecules.
TEST_F(Symmetry, AcceptanceDecidesAsThePlainRule)
{
    struct Case {
        const char* group;
        double noise;
    };
    const Case cases[] = {{"D3d", 0.0}, {"D3d", 1e-5}, {"Td", 0.0}, {"Td", 3e-4}, {"C2v", 1e-4}};
    int accepted = 0, compared = 0;
    std::uint32_t seed = 700;
    for (const Case& c : cases) {
        Geometry g = Moved(GroupMolecule(c.group, 1, seed), seed);
        std::mt19937 gen(seed++);
        std::uniform_real_distribution<double> shift(-c.noise, c.noise);
        for (AtomSpec& a : g) {
            a.x += shift(gen);
            a.y += shift(gen);
            a.z += shift(gen);
        }
        for (double tol : {0.0, 0.5, 2.0, 20.0, 500.0}) {
            Cfg.SymTol = tol;
            MolFree(&mol);
            SetAtoms(mol, c.group, g);
            ASSERT_EQ(SymInit(&mol), 0);
            SymState& st = mol.sym;
            SymPushIdentity(st);
            SymCentre(st);
            const int n = static_cast<int>(st.atoms.size());
            // A trial that reached the acceptance leaves its candidate in el.
            auto check = [&](int r, const SymElement& el) {
                if (!el.transform || (el.paramCount == 7 && Norm3(el.direction) == 0.0)) return;
                SymElement plain = el;
                plain.perm.assign(st.atoms.size(), -1);
                compared++;
                ASSERT_EQ(r, SymRefineElement(st, plain, true)) << c.group << " at " << tol << ", type " << el.type;
                if (r != 0) return;
                EXPECT_EQ(el.perm, plain.perm);
                SymPushPrimary(st, el);
                accepted++;
            };
            for (int i = 0; i < n; i++)
                for (int j = 0; j < n; j++) {
                    if (j < i && st.atoms[i].mass == st.atoms[j].mass) {
                        SymElement pl;
                        check(SymTryPlane(st, i, j, pl), pl);
                        SymElement c2;
                        check(SymTryC2(st, i, j, st.centre, c2), c2);
                        double point[3] = {st.atoms[0].x, st.atoms[0].y, st.atoms[0].z};
                        SymElement c2k;
                        check(SymTryC2(st, i, j, point, c2k), c2k);
                    }
                    if (j <= i) continue;
                    for (int k = 0; k < n; k++) {
                        SymElement cn, sn;
                        check(SymTryCn(st, i, j, k, cn), cn);
                        check(SymTrySn(st, i, j, k, sn), sn);
                    }
                }
        }
    }
    Cfg.SymTol = 2.0;
    EXPECT_GT(accepted, 50);
    EXPECT_GT(compared, 10000);
    TakeLog();
}

// Linear molecules and a single atom, as the search treats them.
TEST_F(Symmetry, LinearMoleculesAndASingleAtom)
{
    ASSERT_EQ(Determine(Co2()), 71);
    // E, i, the molecular plane, the bisector plane of the O atoms, the infinite axis
    // and one two-fold axis, perpendicular to the molecular plane.
    const std::int64_t types[] = {SymIdentity, SymInversion, SymMolPlane, SymPlane, SymInfAxis, SymC2Axis};
    ASSERT_EQ(mol.sym.primaryCount(), 6);
    for (int k = 0; k < 6; k++) EXPECT_EQ(mol.sym.primary[static_cast<std::size_t>(k)].type, types[k]);
    const SymElement& c2 = mol.sym.primary[5];
    EXPECT_NEAR(std::fabs(Dot3(c2.direction, mol.sym.molPlane->normal)), 1.0, 1e-12);
    EXPECT_TRUE(mol.sym.secondary.empty());

    ASSERT_EQ(Determine({{"Ar", 0.3, -1.2, 2.0}}), 74);
    ASSERT_EQ(mol.sym.primaryCount(), 4);
    const SymElement& plane = mol.sym.primary[2];
    EXPECT_EQ(plane.type, SymMolPlane);
    EXPECT_EQ(plane.normal[2], 1.0);
    const SymElement& axis = mol.sym.primary[3];
    EXPECT_EQ(axis.type, SymInfAxis);
    EXPECT_EQ(axis.direction[0], 1.0);
}

// Nine equal atoms in a ring have a nine-fold axis, which no group of the table
// holds: the run goes on with C1 and no classes.
TEST_F(Symmetry, ElementsOfNoGroupLeaveC1)
{
    EXPECT_EQ(Determine(Ring9()), 0);
    EXPECT_EQ(CountPrimary(SymProperAxis, 9), 1);
    EXPECT_TRUE(mol.sym.secondary.empty());
    for (const SymElement& el : mol.sym.primary) {
        EXPECT_EQ(el.classIndex, 0);
        EXPECT_EQ(el.charColumn, -1);
    }
    EXPECT_EQ(TakeLog(), "   The set of symmetry operations do not correspond to any point group.\n");
}

// A distortion beyond the final tolerance (2e-5 Angstrom) breaks the elements it
// breaks; one below it does not. SymTol 0 leaves only elements that move no atom.
TEST_F(Symmetry, TolerancesDecide)
{
    Geometry g = Water();
    g[1].x += 1e-6;
    EXPECT_EQ(Determine(g), 18);
    g[1].x += 1e-4;
    EXPECT_EQ(Determine(g), 2);  // the molecular plane alone

    Cfg.SymTol = 0.0;
    EXPECT_EQ(Determine(Water()), 2);
    Cfg.SymTol = 2.0;

    // Two isotopes of one element are never exchanged.
    Geometry hd = Water();
    SetAtoms(mol, "HOD", hd);
    mol.atoms.masses[2] = IsotopeMass(1) * 2.0;
    SymDetermine(&mol);
    EXPECT_EQ(mol.sym.pointGroupRow, 2);
}

TEST_F(Symmetry, DummyAtomsTakeNoPart)
{
    Geometry g = Water();
    g.insert(g.begin(), {"X", 5.0, 5.0, 5.0});
    EXPECT_EQ(Determine(g), 18);
    EXPECT_EQ(mol.sym.atomCount, 3);
    EXPECT_EQ(SymAtomIndex(&mol, 0), -1);
    EXPECT_EQ(SymAtomIndex(&mol, 1), 0);
    EXPECT_EQ(SymAtomIndex(&mol, 3), 2);
    EXPECT_EQ(SymAtomIndex(&mol, 4), -1);
    EXPECT_EQ(SymAtomIndex(nullptr, 1), -1);
}

// A group is kept only as long as the atoms it was found for: the same coordinates,
// masses and SymTol. After any change, however small, SymRefresh searches again (a
// mark left in the old block is gone) and finds the group of the atoms as they stand.
TEST_F(Symmetry, GroupKeptOnlyForItsCoordinates)
{
    struct Change {
        const char* what;
        void (*apply)(Molecule&);
        bool kept;         // the block still holds the group of the atoms
        std::int64_t row;  // the group found afterwards
    };
    const Change changes[] = {
        {"nothing", [](Molecule&) {}, true, 18},
        {"an H atom moved by 0.001 Angstrom", [](Molecule& m) { m.atoms.x[2] -= 1e-3; }, false, 2},
        {"an H atom moved by a rounding error",
         [](Molecule& m) { m.atoms.x[2] = std::nextafter(m.atoms.x[2], 0.0); }, false, 18},
        {"an H atom made deuterium", [](Molecule& m) { m.atoms.masses[2] = 2.01410177812; }, false, 2},
        {"another SymTol", [](Molecule&) { Cfg.SymTol = 2.5; }, false, 18},
    };
    for (const Change& c : changes) {
        Cfg.SymTol = 2.0;
        MolFree(&mol);
        SetAtoms(mol, "w", Water());
        SymRefresh(mol);
        ASSERT_EQ(mol.sym.pointGroupRow, 18);
        mol.sym.primary[0].deviation = 99.0;
        c.apply(mol);
        EXPECT_EQ(SymIsCurrent(mol), c.kept) << c.what;
        SymRefresh(mol);
        EXPECT_EQ(mol.sym.pointGroupRow, c.row) << c.what;
        EXPECT_EQ(mol.sym.primary[0].deviation == 99.0, c.kept) << c.what;
        EXPECT_TRUE(SymIsCurrent(mol)) << c.what;
    }
    Cfg.SymTol = 2.0;

    // A group that no longer fits is never read when the atoms cannot be searched any
    // more: the block is emptied and the row is -1 again.
    MolFree(&mol);
    SetAtoms(mol, "w", Water());
    SymRefresh(mol);
    mol.atoms.x[2] = mol.atoms.x[1];
    EXPECT_EQ(SymRefreshIfSearchable(mol), 2);
    EXPECT_TRUE(mol.sym.primary.empty());
    EXPECT_EQ(mol.sym.pointGroupRow, -1);
    EXPECT_EQ(TakeLog(), "");
}

// Atoms too close to each other, and molecules the determination cannot start on.
TEST_F(Symmetry, FailuresEndTheRun)
{
    Geometry same = Water();
    same[2] = same[1];
    EXPECT_EXIT(Determine(same, "w"), testing::ExitedWithCode(1),
                Literal("Sym> Atoms 3 and 2 in 'w' are too close to each other!"));
    // The numbers count the real atoms, not the dummy atom before them.
    same.insert(same.begin(), {"X", 0.0, 0.0, 3.0});
    EXPECT_EXIT(Determine(same, "w"), testing::ExitedWithCode(1),
                Literal("Sym> Atoms 3 and 2 in 'w' are too close"));
    Geometry near = Water();
    near[2] = near[1];
    near[2].z += 0.001;  // below the same-atom tolerance of 0.002 Angstrom
    EXPECT_EXIT(Determine(near), testing::ExitedWithCode(1), "Atoms coincide");

    MolFree(&mol);
    MolInit(mol);
    mol.name = "w";
    mol.atoms.realAtomCount = 3;  // a formula, but no geometry yet
    EXPECT_EXIT(SymDetermine(&mol), testing::ExitedWithCode(1),
                Literal("Symmetry determination error. ret=3"));
    EXPECT_EXIT(SymDetermine(nullptr), testing::ExitedWithCode(1),
                Literal("Symmetry determination error. ret=1"));
    mol.atoms.realAtomCount = 0;
    EXPECT_EXIT(SymDetermine(&mol), testing::ExitedWithCode(1),
                Literal("Symmetry determination error. ret=2"));
    SetAtoms(mol, "w", Water());
    mol.atoms.masses.clear();
    EXPECT_EXIT(SymDetermine(&mol), testing::ExitedWithCode(1),
                Literal("Symmetry determination error. ret=4"));
    EXPECT_EQ(SymInit(&mol), 4);
    EXPECT_EQ(TakeLog(), " No masses were defined for atoms of 'w'");

    // Coordinates whose squares would overflow.
    Geometry far = Water();
    far[1].x = 1e200;
    EXPECT_EXIT(Determine(far, "w"), testing::ExitedWithCode(1),
                Literal("Sym> Invalid coordinate (1.000000e+200) of atom 2 in 'w'"));
}

// What would end the search is found beforehand, without ending the run, for the
// callers that can go on without a point group.
TEST_F(Symmetry, SearchFaultsFoundBeforehand)
{
    struct Case {
        const char* what;
        Geometry g;
        int fault;
    };
    Geometry same = Water(), near = Water(), far = Water(), nan = Water(), withDummy = Water();
    same[2] = same[1];
    near[2] = near[1];
    near[2].z += 0.001;  // below the same-atom tolerance of 0.002 Angstrom
    far[1].x = 1e200;
    nan[2].y = std::nan("");
    withDummy.insert(withDummy.begin() + 1, {"X", 0.7572, 0.5865, 0.0});  // on an H atom
    const Case cases[] = {
        {"water", Water(), 0},
        {"a dummy atom on a real one takes no part", withDummy, 0},
        {"a coordinate beyond the range", far, 2},
        {"a coordinate that is no number", nan, 2},
        {"two atoms at one place", same, 3},
        {"two like atoms closer than the same-atom tolerance", near, 4},
    };
    for (const Case& c : cases) {
        MolFree(&mol);
        SetAtoms(mol, "w", c.g);
        EXPECT_EQ(SymAtomsFault(mol), c.fault) << c.what;
        EXPECT_EQ(SymRefreshIfSearchable(mol), c.fault == 0 ? 0 : 2) << c.what;
        EXPECT_EQ(mol.sym.primary.empty(), c.fault != 0) << c.what;
    }
    // Unlike atoms that close are no fault: the search tells them apart by mass.
    MolFree(&mol);
    SetAtoms(mol, "w", near);
    mol.atoms.masses[2] = 2.01410177812;
    EXPECT_EQ(SymAtomsFault(mol), 0);
    EXPECT_EQ(SymRefreshIfSearchable(mol), 0);
    ASSERT_GE(mol.sym.pointGroupRow, 0);
    EXPECT_STREQ(PointGroupTable[mol.sym.pointGroupRow].name, "Cs");  // the plane alone

    // Without coordinates the search does not start; nothing is logged.
    MolFree(&mol);
    SetAtoms(mol, "w", Water());
    mol.atoms.geomFlags = GeomAtomsMade;
    EXPECT_EQ(SymRefreshIfSearchable(mol), 1);
    Molecule bare;
    MolInit(bare);
    EXPECT_EQ(SymAtomsFault(bare), 1);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(Symmetry, UniqueAtoms)
{
    Cfg.PrintSymUniqAtoms = 1;
    Determine(Water());
    const std::string rule =
        " ------------------------------------------------------------------\n";
    EXPECT_EQ(TakeLog(), " Symmetry-unique atoms:\n" + rule +
                             " O        0.0000000000       0.0000000000       0.0000000000 \n"
                             " H        0.7572000000       0.5865000000       0.0000000000 \n" +
                             rule);
    Determine(Chfclbr());
    std::string log = TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2 + 5 + 1);
    Determine(Ring9());
    EXPECT_EQ(TakeLog().find("Symmetry-unique"), std::string::npos);
}

TEST_F(Symmetry, ElementNames)
{
    SymElement el;
    el.type = SymProperAxis;
    el.order = 3;
    el.power = -1;
    char buf[20] = "untouched";
    EXPECT_STREQ(SymElementName(el, buf, 0), "untouched");
    EXPECT_STREQ(SymElementName(el, buf, sizeof buf), "(C3)^(-1)");
    el.type = SymImproperAxis;
    el.order = 10;
    el.power = 3;
    EXPECT_STREQ(SymElementName(el, buf, sizeof buf), "(S10)^(3)");
    el.type = SymMolPlane;
    EXPECT_STREQ(SymElementName(el, buf, 4), "(Pw");
    el.type = SymC2Axis;
    el.power = 5;  // no power for the other types
    EXPECT_STREQ(SymElementName(el, buf, sizeof buf), "(C2)");
    el.type = 99;
    EXPECT_STREQ(SymElementName(el, buf, sizeof buf), "(?)");
}

// Three successive corners of a regular hexagon are carried each onto the next by a
// rotation of pi / 3; every second corner by a rotation of 2 pi / 3.
TEST_F(Symmetry, AxisFromThreePoints)
{
    SetAtoms(mol, "hex", Benzene());
    ASSERT_EQ(SymInit(&mol), 0);
    SymCentre(mol.sym);
    auto corner = [](int k, double out[3]) {
        out[0] = 1.397 * std::cos(Rad(60.0 * k));
        out[1] = 1.397 * std::sin(Rad(60.0 * k));
        out[2] = 0.0;
    };
    double a[3], b[3], c[3];
    corner(0, a);
    corner(1, b);
    corner(2, c);
    SymElement el = SymNewElement(mol.sym);
    ASSERT_EQ(SymAxisFrom3Atoms(mol.sym, a, b, c, el), 0);
    EXPECT_EQ(el.order, 6);
    EXPECT_EQ(el.paramCount, 7);
    EXPECT_NEAR(el.direction[2], 1.0, 1e-15);  // sign made positive
    corner(2, b);
    corner(4, c);
    ASSERT_EQ(SymAxisFrom3Atoms(mol.sym, a, b, c, el), 0);
    EXPECT_EQ(el.order, 3);
    // A rotation angle of pi / 21 or less is no axis: 21 points on a circle.
    double r21[3][3];
    for (int k = 0; k < 3; k++) {
        r21[k][0] = 3.0 * std::cos(2.0 * std::numbers::pi * k / 21.0);
        r21[k][1] = 3.0 * std::sin(2.0 * std::numbers::pi * k / 21.0);
        r21[k][2] = 0.0;
    }
    EXPECT_EQ(SymAxisFrom3Atoms(mol.sym, r21[0], r21[1], r21[2], el), -1);
    // Three points on a line fix no axis.
    double l1[3] = {1, 0, 0}, l2[3] = {-1, 0, 0}, l3[3] = {1.05, 0, 0};
    EXPECT_EQ(SymAxisFrom3Atoms(mol.sym, l1, l2, l3, el), -1);
}

// Rows 1 and 2 share the name Cs and tell the two kinds of plane apart; the sum of
// the kind counts is the number of primary elements (Oh: 34).
TEST_F(Symmetry, PointGroupTableRows)
{
    const PointGroup& kh = PointGroupTable[74];
    EXPECT_STREQ(kh.name, "Kh");
    EXPECT_EQ(kh.kindCount, 4);
    EXPECT_EQ(kh.symmetryNumber, 0);
    EXPECT_EQ(kh.classCount, 0);
    EXPECT_STREQ(PointGroupTable[0].name, "C1");
    EXPECT_EQ(PointGroupTable[0].kindCount, 1);
    int oh = 0;
    for (int k = 0; k < PointGroupTable[69].kindCount; k++) oh += PointGroupTable[69].kindCounts[k];
    EXPECT_EQ(oh, 34);

    SymState st;
    SymPushIdentity(st);
    SymElement plane;
    plane.type = SymPlane;
    plane.order = 2;
    st.primary.push_back(plane);
    EXPECT_EQ(SymMatchPointGroup(st), 1);
    st.primary[1].type = SymMolPlane;
    st.primary[1].order = 1;
    EXPECT_EQ(SymMatchPointGroup(st), 2);

    // Within a row the kinds differ, the identity comes last, and no two rows hold the
    // same kinds.
    for (int r = 0; r < PointGroupCount; r++) {
        const PointGroup& g = PointGroupTable[r];
        EXPECT_EQ(g.kindTypes[g.kindCount - 1], SymIdentity) << r;
        for (int a = 0; a < g.kindCount; a++)
            for (int b = a + 1; b < g.kindCount; b++)
                EXPECT_FALSE(g.kindTypes[a] == g.kindTypes[b] && g.kindOrders[a] == g.kindOrders[b]) << r;
        for (int s = r + 1; s < PointGroupCount; s++) {
            const PointGroup& h = PointGroupTable[s];
            bool same = g.kindCount == h.kindCount;
            for (int a = 0; same && a < g.kindCount; a++) {
                bool found = false;
                for (int b = 0; b < h.kindCount; b++)
                    found |= g.kindTypes[a] == h.kindTypes[b] && g.kindOrders[a] == h.kindOrders[b] &&
                             g.kindCounts[a] == h.kindCounts[b];
                same = found;
            }
            EXPECT_FALSE(same) << r << " " << s;
        }
    }
}

// The lines of each character table are orthogonal over the classes weighted by
// their sizes, the class sizes add up to the order of the group, and each line has
// the norm h, or 2h for the real E line of C3 and C4 that stands for a complex pair
// (Cotton, Chemical Applications of Group Theory, the great orthogonality theorem).
TEST_F(Symmetry, CharacterTablesAreOrthogonal)
{
    const int orders[][2] = {{0, 1},  {1, 2},  {2, 2},  {3, 2},  {4, 2},  {5, 3},  {6, 4},
                             {11, 4}, {12, 6}, {18, 4}, {19, 4}, {20, 6}, {67, 24}};
    int tables = 0;
    for (int r = 0; r < PointGroupCount; r++)
        if (PointGroupTable[r].classCount > 0) tables++;
    EXPECT_EQ(tables, 13);
    for (const auto& [row, h] : orders) {
        const PointGroup& g = PointGroupTable[row];
        ASSERT_GT(g.classCount, 0) << row;
        int sum = 0;
        for (int c = 0; c < g.classCount; c++) sum += g.classSizes[c];
        EXPECT_EQ(sum, h) << row;
        EXPECT_EQ(g.irrepCount, g.classCount) << row;
        for (int i = 0; i < g.irrepCount; i++) {
            for (int j = i; j < g.irrepCount; j++) {
                double dot = 0.0;
                for (int c = 0; c < g.classCount; c++)
                    dot += g.classSizes[c] * g.characters[i][c] * g.characters[j][c];
                double expected = 0.0;
                if (i == j) {
                    bool complexPair = (row == 5 || row == 6) && g.irreps[i] == IrrepE;
                    bool second = complexPair && g.characters[i][0] == 0.0;
                    expected = second ? 2.0 : complexPair ? 2.0 * h : h;
                }
                EXPECT_EQ(dot, expected) << row << " " << i << " " << j;
            }
        }
    }
    // Td: the F2 line, and the symmetry numbers of a few groups.
    EXPECT_EQ(PointGroupTable[67].irreps[4], 0x220);
    EXPECT_EQ(PointGroupTable[67].characters[4][3], -1.0);
    EXPECT_EQ(PointGroupTable[69].symmetryNumber, 24);
    EXPECT_EQ(PointGroupTable[44].symmetryNumber, 12);
    EXPECT_EQ(PointGroupTable[71].symmetryNumber, 2);
}

TEST_F(Symmetry, ClassLabels)
{
    char buf[120] = "x";
    EXPECT_STREQ(SymClassLabel(nullptr, buf, sizeof buf), "x");
    EXPECT_STREQ(SymClassLabel(&PointGroupTable[0], buf, 0), "x");
    EXPECT_STREQ(SymClassLabel(&PointGroupTable[0], buf, sizeof buf), "E");
    EXPECT_STREQ(SymClassLabel(&PointGroupTable[74], buf, sizeof buf), "i,Cinf,Pm,E");
    EXPECT_STREQ(SymClassLabel(&PointGroupTable[41], buf, sizeof buf), "C3,3C2,S3,3P,Pm,E");
    EXPECT_STREQ(SymClassLabel(&PointGroupTable[64], buf, sizeof buf), "C5,i,S10,E");
    EXPECT_STREQ(SymClassLabel(&PointGroupTable[41], buf, 6), "C3,3C");
}

// Classes and their columns in the character tables.
TEST_F(Symmetry, ClassesAndColumns)
{
    // NH3: E, the three planes, then C3 with its inverse.
    ASSERT_EQ(Determine(Ammonia()), 20);
    const SymState& st = mol.sym;
    using ClassColumn = std::pair<std::int64_t, std::int64_t>;
    auto classOf = [&](std::int64_t type) {
        for (const SymElement& el : st.primary)
            if (el.type == type) return ClassColumn(el.classIndex, el.charColumn);
        return ClassColumn(-9, -9);
    };
    EXPECT_EQ(classOf(SymIdentity), ClassColumn(1, 0));
    EXPECT_EQ(classOf(SymPlane), ClassColumn(2, 2));
    EXPECT_EQ(classOf(SymProperAxis), ClassColumn(3, 1));
    ASSERT_EQ(st.secondaryCount(), 1);
    EXPECT_EQ(st.secondary[0].classIndex, 3);
    EXPECT_EQ(st.secondary[0].charColumn, 1);

    // CH4: classes E, planes, C2, C3, S4 in this order, columns 0, 4, 2, 1, 3.
    ASSERT_EQ(Determine(Tetrahedral("C", "H", 0.629)), 67);
    const std::int64_t column[] = {0, 0, 4, 2, 1, 3};
    for (const auto* list : {&st.primary, &st.secondary})
        for (const SymElement& el : *list) {
            ASSERT_GE(el.classIndex, 1);
            ASSERT_LE(el.classIndex, 5);
            EXPECT_EQ(el.charColumn, column[el.classIndex]);
        }
    EXPECT_EQ(classOf(SymPlane).first, 2);
    EXPECT_EQ(classOf(SymC2Axis).first, 3);
    EXPECT_EQ(classOf(SymProperAxis).first, 4);
    EXPECT_EQ(classOf(SymImproperAxis).first, 5);

    // Water (molecular plane): E, the molecular plane, the other plane, C2.
    ASSERT_EQ(Determine(Water()), 18);
    const std::int64_t waterColumns[] = {0, 3, 2, 1};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(st.primary[static_cast<std::size_t>(k)].classIndex, k + 1);
        EXPECT_EQ(st.primary[static_cast<std::size_t>(k)].charColumn, waterColumns[k]);
    }

    // CH2Cl2: both planes hold three atoms; the first found takes column 2.
    ASSERT_EQ(Determine(Ch2cl2()), 19);
    std::vector<std::int64_t> planeColumns;
    for (const SymElement& el : st.primary)
        if (el.type == SymPlane) planeColumns.push_back(el.charColumn);
    EXPECT_EQ(planeColumns, (std::vector<std::int64_t>{2, 3}));
    // A plane holding more atoms than the other takes column 3 wherever it is found.
    Geometry dme = {{"O", 0, 0, 0.6},   {"C", 1.17, 0, 0},   {"C", -1.17, 0, 0},
                    {"H", 2.0, 0, 0.7}, {"H", -2.0, 0, 0.7}, {"H", 1.2, 0.9, -0.6},
                    {"H", 1.2, -0.9, -0.6}, {"H", -1.2, 0.9, -0.6}, {"H", -1.2, -0.9, -0.6}};
    ASSERT_EQ(Determine(dme), 19);
    for (const SymElement& el : st.primary) {
        if (el.type != SymPlane) continue;
        long fixed = 0;
        for (std::size_t k = 0; k < el.perm.size(); k++) fixed += el.perm[k] == static_cast<std::int64_t>(k);
        EXPECT_EQ(el.charColumn, fixed == 5 ? 3 : 2) << fixed;
    }

    // C3 and C4 by position; D3h has no character table.
    Geometry c3;
    Ring(c3, "H", 3, 1.0, 0.0, 0.0, 120.0);
    Ring(c3, "F", 3, 1.5, 0.4, 20.0, 120.0);
    ASSERT_EQ(Determine(c3), 5);
    EXPECT_EQ(st.primary[0].charColumn, 0);
    EXPECT_EQ(st.primary[1].charColumn, 1);
    EXPECT_EQ(st.secondary[0].charColumn, 2);
    Geometry c4;
    Ring(c4, "H", 4, 1.0, 0.0, 0.0, 90.0);
    Ring(c4, "F", 4, 1.5, 0.4, 20.0, 90.0);
    ASSERT_EQ(Determine(c4), 6);
    EXPECT_EQ(st.primary[1].type, SymC2Axis);
    EXPECT_EQ(st.primary[1].charColumn, 2);
    EXPECT_EQ(st.primary[2].charColumn, 1);
    EXPECT_EQ(st.secondary[0].charColumn, 3);
    EXPECT_EQ(TakeLog(), "");

    Cfg.debug = 1;
    ASSERT_EQ(Determine(Bf3()), 41);
    std::string log = TakeLog();
    auto count = [&](const char* text) {
        int n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count("Sym> Failed to find the class "), 6);
    EXPECT_EQ(count("Sym> Failed to find characters for primary element "), 10);
    EXPECT_EQ(count("Sym> Failed to find characters for secondary element "), 2);
    EXPECT_NE(log.find(" (C3)^(-1) \n  1-1 \n"), std::string::npos) << log;
    for (const auto* list : {&st.primary, &st.secondary})
        for (const SymElement& el : *list) EXPECT_EQ(el.charColumn, -1);
}

// Benzene's classes: the sizes of the twelve classes of D6h.
TEST_F(Symmetry, BenzeneClasses)
{
    ASSERT_EQ(Determine(Benzene()), 44);
    std::map<std::int64_t, int> sizes;
    for (const auto* list : {&mol.sym.primary, &mol.sym.secondary})
        for (const SymElement& el : *list) sizes[el.classIndex]++;
    std::multiset<int> got;
    for (const auto& [cls, n] : sizes) got.insert(n);
    EXPECT_EQ(got, (std::multiset<int>{1, 2, 2, 1, 3, 3, 1, 2, 2, 1, 3, 3}));
}

TEST_F(Symmetry, MultiplicationTable)
{
    ASSERT_EQ(Determine(Ammonia()), 20);
    SymPrintMultTable(mol);
    std::string log = TakeLog();
    // Five primary elements: fifteen pairs, each product in both orders, each found
    // once in one of the lists.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 30);
    EXPECT_NE(log.find(" (C3)*(C3)=(C3)^(-1) \n"), std::string::npos) << log;
    EXPECT_NE(log.find(" (P)*(P)=(E) \n"), std::string::npos);
    EXPECT_NE(log.find(" (E)*(C3)=(C3) \n"), std::string::npos);
}

// Element lists that are no group: two planes of NH3 without the third, whose
// conjugate is missing; a C3 row without the inverse of its axis.
TEST_F(Symmetry, ListsThatAreNoGroupEndTheRun)
{
    SymState& st = mol.sym;
    st.atomCount = 4;
    SymPushIdentity(st);
    SymElement plane;
    plane.type = SymPlane;
    plane.order = 2;
    plane.perm = {0, 1, 3, 2};
    st.primary.push_back(plane);
    plane.perm = {0, 3, 2, 1};
    st.primary.push_back(plane);
    EXPECT_EXIT(SymFindClasses(mol), testing::ExitedWithCode(1),
                Literal("Cannot find classes for some symmetry element(s)."));

    st.primary.resize(1);
    SymElement c3;
    c3.type = SymProperAxis;
    c3.order = 3;
    c3.perm = {0, 2, 3, 1};
    st.primary.push_back(c3);
    st.pointGroupRow = PgRowC3;
    EXPECT_EXIT(SymFindCharacters(mol), testing::ExitedWithCode(1),
                Literal("Sym> failed to find additional elements."));
}
