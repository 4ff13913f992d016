// The s grid of a molecule, the look-ups of Iat and the g-functions, and the choice
// of the pair that divides sM(s) for the radial distributions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "intensity/scatfac.h"
#include "intensity/sgrid.h"
#include "tests/unit/intensity/scat_fixture.h"

class SgridTest : public ScatTest {
protected:
    // CCl4 with atoms C, Cl, Cl, Cl, Cl and computed scattering factors.
    Molecule& Ccl4(int index = 0)
    {
        Molecule& m = Mol(index);
        SetAtoms(m, {"C ", "Cl", "Cl", "Cl", "Cl"});
        MolInitSgrid(m);
        ElScatCalc(m, ElMethodBorn1Tab1, InelMethodNone, 60.0);
        MolCheckGf(m);
        return m;
    }
};

TEST_F(SgridTest, DefaultGridAndCurvePoints)
{
    Molecules({{"ccl4", "CCl4"}});
    Molecule& m = Mol(0);
    MolInitSgrid(m);
    ASSERT_EQ(m.scat.sGridCount, 601);
    for (int k = 0; k < 601; k++) ASSERT_EQ(m.scat.sGrid[k], 0.0 + k * 0.1);
    EXPECT_EQ(m.scat.gfFuncCount, 2);
    EXPECT_EQ(m.scat.gfFuncs[1].npts, 601);
    EXPECT_EQ(m.scat.gfFuncs[0].Smin, 0.0);
    EXPECT_EQ(m.scat.gfFuncs[0].Smax, 60.0);
    EXPECT_EQ(m.scat.gfFuncs[0].Step, 0.1);

    // 3.45 adds one point; 3.5 + 5e-10 lies within 0.01 MinDs of 3.5 and adds none;
    // 3.5 + 2e-9 does not. A second curve's 3.45 is in the grid by then; its 61.0
    // extends the grid.
    AddCurve(0, {3.45, 3.5 + 5e-10, 3.5 + 2e-9});
    AddCurve(1, {3.45, 61.0});
    MolInitSgrid(m);
    ASSERT_EQ(m.scat.sGridCount, 604);
    EXPECT_EQ(m.scat.sGrid[35], 3.45);
    EXPECT_EQ(m.scat.sGrid[36], 3.5);
    EXPECT_EQ(m.scat.sGrid[37], 3.5 + 2e-9);
    EXPECT_EQ(m.scat.sGrid[603], 61.0);
    EXPECT_TRUE(std::is_sorted(m.scat.sGrid.begin(), m.scat.sGrid.end()));
    EXPECT_EQ(m.scat.Iat.size(), 604u);
    EXPECT_EQ(m.scat.gfFuncs[0].f.size(), 604u);
    EXPECT_EQ(m.scat.gfFuncs[0].Smax, 61.0);

    // Values within 0.01 MinDs merge on both sides of a grid point.
    double a = 1.0, b = 1.0 + 0.5e-9, c = 1.0 + 2e-9;
    EXPECT_EQ(CmpDoubleTol(&b, &a), 0);
    EXPECT_EQ(CmpDoubleTol(&a, &b), 0);
    EXPECT_EQ(CmpDoubleTol(&c, &a), 1);
    EXPECT_EQ(CmpDoubleTol(&a, &c), -1);
    EXPECT_EQ(CmpDouble(&a, &c), -1);
    EXPECT_EQ(CmpDouble(&a, &a), 0);
}

TEST_F(SgridTest, GridFromSettings)
{
    Molecules({{"ar", "Ar"}});
    Cfg.GFsmin = 2.0;
    Cfg.GFsmax = 30.0;
    Cfg.GFstep = 0.25;
    MolInitSgrid(Mol(0));
    EXPECT_EQ(Mol(0).scat.sGridCount, 113);
    EXPECT_EQ(Mol(0).scat.sGrid[112], 30.0);
    // A single atom has no g-functions, but a grid and Iat.
    EXPECT_EQ(Mol(0).scat.gfFuncCount, 0);
    EXPECT_EQ(Mol(0).scat.Iat.size(), 113u);

    // GFsmin above GFsmax leaves only the curve points.
    Cfg.GFsmin = 61.0;
    Cfg.GFsmax = 60.0;
    AddCurve(0, {1.0, 2.0});
    MolInitSgrid(Mol(0));
    EXPECT_EQ(Mol(0).scat.sGrid, (std::vector<double>{1.0, 2.0}));
}

TEST_F(SgridTest, RefusedGrids)
{
    Molecules({{"ar", "Ar"}});
    Cfg.GFsmin = 61.0;
    EXPECT_EXIT(MolInitSgrid(Mol(0)), testing::ExitedWithCode(1),
                Literal("MolInitSgrid> The s grid of 'ar' has no points."));
    Cfg.GFsmin = 0.0;
    Cfg.GFstep = 1e-320;  // the quotient would overflow
    EXPECT_EXIT(MolInitSgrid(Mol(0)), testing::ExitedWithCode(1),
                Literal("MolInitSgrid> Invalid s grid (GFsmin=0.000000, GFsmax=60.000000, GFstep=9.999889e-321)."));
    Cfg.GFstep = 1e-6;  // 6e7 points
    EXPECT_EXIT(MolInitSgrid(Mol(0)), testing::ExitedWithCode(1), "MolInitSgrid> Invalid s grid");
}

TEST_F(SgridTest, IatLookUp)
{
    Molecules({{"ccl4", "CCl4"}});
    AddCurve(0, {3.45, 7.77});
    Molecule& m = Ccl4();
    long k345 = GridIndex(m, 3.45), k777 = GridIndex(m, 7.77);
    ASSERT_GE(k345, 0);
    EXPECT_EQ(MolGetIat(&m, 3.45), m.scat.Iat[k345]);
    EXPECT_EQ(m.scat.iatCachePos.load(), k345);
    // Within MinDs of a grid point.
    EXPECT_EQ(MolGetIat(&m, 7.77 + 5e-8), m.scat.Iat[k777]);
    EXPECT_EQ(m.scat.iatCachePos.load(), k777);
    // Behind the index: found from the start, with a warning at a debug level.
    Cfg.debug = 1;
    TakeLog();
    EXPECT_EQ(MolGetIat(&m, 3.45), m.scat.Iat[k345]);
    EXPECT_EQ(TakeLog(), " Warning! Iat searching is not optimal! (s=3.450000e+00)\n");
    Cfg.debug = 0;
    // An index beyond the grid is ignored.
    m.scat.iatCachePos.store(100000);
    EXPECT_EQ(MolGetIat(&m, 7.77), m.scat.Iat[k777]);
    EXPECT_EQ(TakeLog(), "");
    // s = 0 needs no grid at all.
    Molecules({{"empty", "Ar"}});
    EXPECT_EQ(MolGetIat(&Mol(0), 0.0), 0.0);
    EXPECT_EQ(MolGetGf(&Mol(0), 0, 1, 0.0), 0.0);
    EXPECT_EXIT(MolGetIat(&Mol(0), 1.0), testing::ExitedWithCode(1),
                Literal("empty> Not found valid Iat for s=1.0000000000e+00 (best ds=1.797693e+308)"));
}

// Curves read after GF are not in the grid: their points are not found.
TEST_F(SgridTest, CurvesReadAfterGf)
{
    Molecules({{"ccl4", "CCl4"}});
    Molecule& m = Ccl4();
    AddCurve(0, {3.4567});
    EXPECT_EXIT(MolGetIat(&m, 3.4567), testing::ExitedWithCode(1),
                Literal("ccl4> Not found valid Iat for s=3.4567000000e+00 (best ds=4.330000e-02)"));
    EXPECT_EXIT(MolGetGf(&m, 0, 1, 3.4567), testing::ExitedWithCode(1),
                Literal("GF>ccl4> Not found g-function (atomic pair 1,2) for s=3.456700e+00"));
}

TEST_F(SgridTest, GfLookUpThroughTheAtomPairTable)
{
    Molecules({{"ccl4", "CCl4"}});
    Molecule& m = Ccl4();
    long k = GridIndex(m, 2.0);
    EXPECT_EQ(MolGetGf(&m, 0, 1, 2.0), m.scat.gfFuncs[0].f[k]);
    EXPECT_EQ(MolGetGf(&m, 4, 0, 2.0), m.scat.gfFuncs[0].f[k]);
    EXPECT_EQ(MolGetGf(&m, 2, 3, 2.0), m.scat.gfFuncs[1].f[k]);
    // The refinement reads the index of the match.
    EXPECT_EQ(m.scat.iatCachePos.load(), k);
    // The spline agrees at grid points and lies between neighbours elsewhere.
    EXPECT_EQ(MolGetGfSpline(&m, 0, 1, 2.0), m.scat.gfFuncs[0].f[k]);
    double mid = MolGetGfSpline(&m, 0, 1, 2.05);
    EXPECT_LT(mid, m.scat.gfFuncs[0].f[k]);
    EXPECT_GT(mid, m.scat.gfFuncs[0].f[k + 1]);
    // By symbols, in either order; the record found is remembered.
    EXPECT_EQ(MolGetGfTerm(&m, 'C', 'l', 'C', 'l', 2.0), m.scat.gfFuncs[1].f[k]);
    EXPECT_EQ(m.scat.gfCachePos, 1);
    EXPECT_EQ(MolGetGfTerm(&m, 'C', 'l', 'C', ' ', 2.0), m.scat.gfFuncs[0].f[k]);
    EXPECT_EQ(m.scat.gfCachePos, 0);
    EXPECT_EXIT(MolGetGfTerm(&m, 'C', ' ', 'C', ' ', 2.0), testing::ExitedWithCode(1),
                Literal("GF>ccl4> Term C -C  not found."));
    EXPECT_EXIT(MolGetGfTerm(&m, 'C', ' ', 'C', 'l', 2.01), testing::ExitedWithCode(1),
                Literal("GF> Not found valid G-function for ccl4 (s=2.010000;Term:C -Cl)."));
    // A pair without a g-function (the same atom) ends the run instead of reading outside.
    EXPECT_EXIT(MolGetGf(&m, 1, 1, 2.0), testing::ExitedWithCode(1),
                Literal("GF>ccl4> No g-function for atomic pair 2,2."));
    EXPECT_EXIT(MolGetGf(&m, 0, 5, 2.0), testing::ExitedWithCode(1),
                Literal("GF>ccl4> No g-function for atomic pair 1,6."));
    // Without atoms there is no table.
    m.scat.Ngfi.clear();
    EXPECT_EXIT(MolGetGf(&m, 0, 1, 2.0), testing::ExitedWithCode(1),
                Literal("GF>ccl4> Ngfi is not initialized. Has a Z-matrix been introduced?"));
}

// A dynamic molecule answers Iat through its first static pseudoconformer.
TEST_F(SgridTest, IatOfDynamicMolecule)
{
    Molecules({{"dyn", "CCl4"}});
    Molecule& d = Mol(0);
    d.kind = MolKindDynamic;
    d.children.resize(2);
    for (Molecule& c : d.children) {
        MolInit(c);
        c.parent = &d;
        MolParseFormula(c, "CCl4");
    }
    d.children[0].kind = MolKindDynamic;  // not static: skipped
    d.children[1].name = "psc2";
    MolInitSgrid(d.children[1]);
    ElScatCalc(d.children[1], ElMethodBorn1Pot1, InelMethodNone, 60.0);
    EXPECT_EQ(MolGetIat(&d, 1.0), d.children[1].scat.Iat[10]);
}

// Worker threads look Iat up at the same time on one molecule: every value is the
// grid point's, and the shared index always stays a valid grid index.
TEST_F(SgridTest, ConcurrentIatLookUps)
{
    Molecules({{"ccl4", "CCl4"}});
    std::vector<double> pts;
    for (int i = 0; i < 300; i++) pts.push_back(0.05 + 0.2 * i);
    AddCurve(0, pts);
    Molecule& m = Ccl4();
    std::vector<double> want;
    for (double s : pts) want.push_back(m.scat.Iat[static_cast<std::size_t>(GridIndex(m, s))]);
    std::atomic<long> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; t++) {
        workers.emplace_back([&, t] {
            std::mt19937 gen(1234 + t);
            std::vector<std::size_t> order(pts.size());
            for (std::size_t i = 0; i < order.size(); i++) order[i] = i;
            std::shuffle(order.begin(), order.end(), gen);
            for (int rep = 0; rep < 20; rep++)
                for (std::size_t i : order)
                    if (MolGetIat(&m, pts[i]) != want[i]) wrong++;
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(wrong.load(), 0);
    long idx = m.scat.iatCachePos.load();
    EXPECT_TRUE(idx >= 0 && idx < m.scat.sGridCount);
}

TEST_F(SgridTest, MaxPairOverMolecules)
{
    Molecules({{"c2h6", "C2H6"}, {"ccl4", "CCl4"}});
    Molecule& e = Mol(0);
    SetAtoms(e, {"C ", "C ", "H ", "H ", "H ", "H ", "H ", "H "});
    MolInitSgrid(e);
    ElScatCalc(e, ElMethodBorn1Pot1, InelMethodNone, 60.0);
    MolCheckGf(e);
    Ccl4(1);

    int z1 = -1, z2 = -1;
    Molecule* mol = nullptr;
    long i = -1, j = -1;
    GfMaxPair(z1, z2, mol, i, j);  // Cl-Cl: 289 beats C-Cl 102 and C-C 36
    EXPECT_EQ(z1, 17);
    EXPECT_EQ(z2, 17);
    EXPECT_EQ(mol, &Mol(1));
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, 2);

    z1 = 6;
    z2 = 6;
    GfMaxPair(z1, z2, mol, i, j);
    EXPECT_EQ(mol, &Mol(0));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 1);
    z1 = 17;
    z2 = 6;  // either order
    GfMaxPair(z1, z2, mol, i, j);
    EXPECT_EQ(mol, &Mol(1));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 1);

    z1 = 8;
    z2 = 8;
    EXPECT_EXIT(GfMaxPair(z1, z2, mol, i, j), testing::ExitedWithCode(1),
                Literal("Molecule (with max or user-defined gf) was not found!"));
    Mol(1).scat.Ngfi.clear();
    z1 = z2 = 0;
    EXPECT_EXIT(GfMaxPair(z1, z2, mol, i, j), testing::ExitedWithCode(1),
                Literal("Atoms (in molecule with max or user defined gf) were not found."));
    MolFreeAll();
    EXPECT_EXIT(GfMaxPair(z1, z2, mol, i, j), testing::ExitedWithCode(1),
                Literal("Molecule (with max or user-defined gf) was not found!"));
}
