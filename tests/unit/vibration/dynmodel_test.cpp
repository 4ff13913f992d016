// The added pseudoconformers: their coordinates and the "PS=>" line, and the three
// stages (geometry, GED terms, scattering data) run through the real commands on a
// hydrogen-peroxide-like molecule.
//
// Reference numbers: tests/fixtures/potential_reference.py (numpy.polyfit).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "molecule/atoms.h"
#include "molecule/gedterms.h"
#include "molecule/geometry.h"
#include "molecule/zmatrix.h"
#include "tests/unit/vibration/dyn_fixture.h"
#include "tests/unit/vibration/hooh_fixture.h"
#include "vibration/dynmodel.h"
#include "vibration/dynweights.h"

namespace {
class DynModel : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override
    {
        MolFreeAll();
        SetMolDynHook(nullptr);
    }
    static Molecule& Psc(int i) { return MolList[0].children[static_cast<std::size_t>(i)]; }
};

constexpr double DynmodelDeg = 57.29577951308232;
} // namespace

// The coordinates of the added pseudoconformers (record order), the log line and the
// order of the basic ones.
TEST_F(DynModel, AddedCoordinates)
{
    const std::string dots58(58, '.'), dots42(42, '.'), dots60(60, '.');
    struct Case {
        std::vector<double> basic;
        int nadd;
        std::vector<double> added;
        std::string log;
        std::vector<std::int64_t> order;
    } cases[] = {
        {{0.0, 1.2}, 3, {0.3, 0.6, 0.9}, " PS=> [0.00]...[1.20] \n", {0, 1}},
        // From the first towards the second, whichever is smaller.
        {{1.2, 0.0}, 3, {0.9, 0.6, 0.3}, " PS=> [1.20]...[0.00] \n", {1, 0}},
        {{0.0, 1.0, 3.0}, 5, {0.5, 1.4, 1.8, 2.2, 2.6}, " PS=> [0.00].[1.00]....[3.00] \n", {0, 1, 2}},
        {{3.0, 0.0, 1.0}, 5, {0.5, 1.4, 1.8, 2.2, 2.6}, " PS=> [0.00].[1.00]....[3.00] \n", {1, 2, 0}},
        // Equal gaps, 119 added: 59 in the first (rounded down), 60 in the last; the line
        // breaks before the 59th dot and before the last bracket.
        {{0.0, 1.0, 2.0}, 119, {}, " PS=> [0.00]" + dots58 + "\n .[1.00]" + dots60 + "\n [2.00] \n", {0, 1, 2}},
        {{0.0, 1.0}, 100, {}, " PS=> [0.00]" + dots58 + "\n " + dots42 + "[1.00] \n", {0, 1}},
    };
    for (const Case& k : cases) {
        Molecule& d = DynInMemory(k.basic, k.nadd);
        TakeLog();
        GdynSDC(&d);
        EXPECT_EQ(TakeLog(), k.log);
        EXPECT_EQ(d.pot.DynBasicOrder, k.order);
        for (std::size_t j = 0; j < k.added.size(); j++)
            EXPECT_NEAR(DynCoordGet(&d.children[k.basic.size() + j]), k.added[j], 1e-15) << j;
    }
    // 119 added over equal gaps: one spacing of 1/60 in the first gap, 1/61 in the last.
    Molecule& d = DynInMemory({0.0, 1.0, 2.0}, 119);
    GdynSDC(&d);
    EXPECT_NEAR(DynCoordGet(&d.children[3 + 58]), 59.0 / 60.0, 1e-15);
    EXPECT_NEAR(DynCoordGet(&d.children[3 + 59]), 1.0 + 1.0 / 61.0, 1e-15);

    // One basic pseudoconformer has no interval for the added ones.
    DynInMemory({0.5}, 2);
    EXPECT_EXIT(GdynSDC(&MolList[0]), testing::ExitedWithCode(1),
                Literal("Invalid number of pseudoconformers (ret=2).\n"));
}

// The geometry stage: the coordinate at 45, 90, 135 degrees, roo linear in tau with
// DynRelaxPln 2 (1.45 at 90 degrees), atoms, masses and z-matrix lines copied (a
// dihedral written -tau stays negated), the groups of the first copied to the others.
TEST_F(DynModel, GeometryStage)
{
    RunHooh({HoohSyn, HoohAnti}, 5, "DynRelaxPln 2\n", "", "-");
    Molecule& d = Hooh();
    ASSERT_EQ(d.pot.DynGeomDone, 1);
    const double tau[] = {0.0, 180.0, 45.0, 90.0, 135.0};
    for (int i = 0; i < 5; i++) {
        Molecule& p = Psc(i);
        EXPECT_NEAR(DynCoordGet(&p) * DynmodelDeg, tau[i], 1e-12) << i;
        EXPECT_NEAR(p.zm.bond.values[0], 1.46 - 0.02 * tau[i] / 180.0, 1e-14) << i;
        EXPECT_NEAR(MolDist(0, 1, p), p.zm.bond.values[0], 1e-14) << i;
        // The card reads -tau: the torsion H3-O1-O2-H4 is -tau in every pseudoconformer
        // (+-180 degrees are one).
        EXPECT_NEAR(std::fabs(MolTorsion(2, 0, 1, 3, p)) * DynmodelDeg, tau[i], 1e-9) << i;
        if (i >= 2) {
            EXPECT_NEAR(MolTorsion(2, 0, 1, 3, p) * DynmodelDeg, -tau[i], 1e-9) << i;
        }
        EXPECT_EQ(p.atoms.masses, Psc(0).atoms.masses) << i;
        EXPECT_EQ(p.zm.zmLines[3].mult1, -1.0) << i;
        EXPECT_EQ(p.zm.dihedral.groups[0], -1) << i;
        EXPECT_TRUE(p.atoms.geomFlags & GeomXyzValid) << i;
    }
    EXPECT_GT(Psc(0).atoms.masses[0], 15.9);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("  \n hooh> Structural polynoms for additional pseudoconformers:\n -------------------------"
                       "------------------------------------------\n PlnPower = 1 \n a + b*x^1  \n        roo:[err "),
              std::string::npos)
        << log;
}

// With four basic pseudoconformers and DynRelaxPln 3 the structural polynomial is the
// least-squares quadratic of numpy.polyfit; with DynRelaxPln 1 it is the mean.
TEST_F(DynModel, StructuralPolynomials)
{
    std::vector<HoohPsc> basic = {HoohSyn, HoohAnti, HoohSyn, HoohSyn};
    basic[1].tau = 60.0;
    basic[1].roo = 1.452;
    basic[2] = {"b3", 120.0, 1.447, {0.05, 0.07, 0.07, 0.1, 0.1, 0.15}};
    basic[3] = {"b4", 180.0, 1.440, {0.05, 0.07, 0.07, 0.1, 0.1, 0.15}};
    RunHooh(basic, 7, "DynRelaxPln 3\n");
    // Added at 30, 90 and 150 degrees (one per gap).
    const double a = 1.459750000000000e+00, b = -6.923240024497612e-03, c = 2.279726631953111e-04;
    const double tau[] = {30.0, 90.0, 150.0};
    for (int k = 0; k < 3; k++) {
        const double x = tau[k] / DynmodelDeg;
        EXPECT_NEAR(DynCoordGet(&Psc(4 + k)) * DynmodelDeg, tau[k], 1e-12);
        EXPECT_NEAR(Psc(4 + k).zm.bond.values[0], a + b * x + c * x * x, 1e-13) << tau[k];
    }
    MolFreeAll();
    FreshRun();
    RunHooh(basic, 7, "DynRelaxPln 1\n");
    for (int k = 4; k < 7; k++) EXPECT_NEAR(Psc(k).zm.bond.values[0], (1.46 + 1.452 + 1.447 + 1.44) / 4, 1e-14);
}

// The term stage: a basic pseudoconformer whose field lists the pairs in another order
// is put into the first one's order, once reported; the added ones get amplitudes
// linear in tau, the amplitudes-ready bit and r_a from their geometry.
TEST_F(DynModel, TermStage)
{
    HoohPsc anti = HoohAnti;
    anti.reversed = true;
    RunHooh({HoohSyn, anti}, 3, "DynRelaxPln 2\n");
    const std::string log = TakeLog();
    const std::string msg = "  anti> GED terms have been re-sorted.\n";
    ASSERT_NE(log.find(msg), std::string::npos) << log;
    EXPECT_EQ(log.find(msg), log.rfind(msg));
    const std::vector<GedTerm>& s = Psc(0).terms.terms;
    const std::vector<GedTerm>& t = Psc(1).terms.terms;
    ASSERT_EQ(t.size(), 6u);
    for (std::size_t p = 0; p < 6; p++) {
        const bool same = (t[p].atomI == s[p].atomI && t[p].atomJ == s[p].atomJ) ||
                          (t[p].atomI == s[p].atomJ && t[p].atomJ == s[p].atomI);
        EXPECT_TRUE(same) << p;
        EXPECT_NEAR(t[p].ampl, HoohAnti.l[p], 1e-15) << p;
    }
    Molecule& added = Psc(2);
    ASSERT_EQ(added.terms.terms.size(), 6u);
    MolUpdateTerms(&Hooh());
    EXPECT_TRUE(added.terms.termFlags & TermsAmplReady);
    EXPECT_TRUE(added.terms.termFlags & TermsRaReady);
    for (std::size_t p = 0; p < 6; p++) {
        EXPECT_NEAR(added.terms.terms[p].ampl, (HoohSyn.l[p] + HoohAnti.l[p]) / 2, 1e-15) << p;
        EXPECT_EQ(added.terms.terms[p].amplFactor, 1.0);
        const GedTerm& a = added.terms.terms[p];
        EXPECT_NEAR(a.ra, MolDist(static_cast<int>(a.atomI), static_cast<int>(a.atomJ), added), 1e-14);
    }
    EXPECT_EQ(Hooh().pot.DynVibrDone, 1);
}

// The scattering stage copies the first pseudoconformer's scattering block.
TEST_F(DynModel, ScatteringStage)
{
    RunHooh({HoohSyn, HoohAnti}, 4, "");
    ASSERT_EQ(Hooh().pot.DynGfunDone, 1);
    const MolScattering& f = Psc(0).scat;
    for (int k = 2; k < 4; k++) {
        const MolScattering& s = Psc(k).scat;
        EXPECT_EQ(s.scatReady, 1);
        EXPECT_EQ(s.sGrid, f.sGrid);
        EXPECT_EQ(s.Iat, f.Iat);
        EXPECT_EQ(s.Ngfi, f.Ngfi);
        ASSERT_EQ(s.gfFuncs.size(), 3u);
        for (std::size_t r = 0; r < 3; r++) {
            EXPECT_EQ(s.gfFuncs[r].f, f.gfFuncs[r].f);
            EXPECT_EQ(s.gfFuncs[r].sym1[0], f.gfFuncs[r].sym1[0]);
            EXPECT_EQ(s.gfFuncs[r].Smax, f.gfFuncs[r].Smax);
        }
    }
    EXPECT_EQ(GEDModRdy(&Hooh(), 1), 1);
}

// The basic pseudoconformers must share the first one's z-matrix layout: one with a
// dummy atom more ends the run at the geometry stage.
TEST_F(DynModel, BasicLayoutsMustMatch)
{
    UseInput("BASE READ <base> </base>\nZMATRIX a FREEZM <za> </za>\nZMATRIX b FREEZM <zb> </zb>\n"
             "GOTO fields\n<base>\nmolecules d\n</base>\n"
             "<d>\nformula H2O2\ngedmodel dynamic\npsconfs a b\npcnum 3\n</d>\n"
             "<za>\nO\nO 1 1.45\nH 1 0.97 2 100.0\nH 2 0.97 1 100.0 3 tau\ntau 0.0 -1\n</za>\n"
             "<zb>\nO\nO 1 1.45\nX 2 1.0 1 90.0\nH 1 0.97 2 100.0 3 0.0\nH 2 0.97 1 100.0 4 tau\n"
             "tau 180.0 -1\n</zb>\n");
    SetMolDynHook(DynZmatrixRead);
    EXPECT_EXIT(RunCommands(InpPath), testing::ExitedWithCode(1),
                Literal("DynInitGeom> The z-matrix of 'b' (5 atoms; 4, 3, 2, 0 parameters) does not match "
                        "that of 'a' (4 atoms; 3, 2, 1, 0 parameters)."));
}
