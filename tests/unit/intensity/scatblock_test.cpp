// The scattering block: its records, the atom-pair table, the checks and the release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intensity/scatfac.h"
#include "intensity/sgrid.h"
#include "tests/unit/intensity/scat_fixture.h"

// Each test builds molecules through the shared fixture, which also installs MolFreeScat and
// GfMatrix as the molecule hooks.
class ScatBlockTest : public ScatTest {};

TEST_F(ScatBlockTest, ExpectedCounts)
{
    struct {
        const char* formula;
        int count;
    } cases[] = {{"CCl4", 2}, {"C2H6", 3}, {"H2O", 2}, {"CO", 1}, {"Ar", 0}, {"C2HNO", 7}};
    // The count is the number of element pairs: C2HNO has the six pairs of different elements plus
    // C–C, since only carbon appears twice, giving 7; a lone argon atom gives 0.
    for (const auto& c : cases) {
        Molecules({{"m", c.formula}});
        EXPECT_EQ(GfExpectedCount(Mol(0)), c.count) << c.formula;
    }
}

TEST_F(ScatBlockTest, AllocKeepsRecordsOfTheSameShape)
{
    Molecules({{"m", "CCl4"}});
    Molecule& m = Mol(0);
    // MolAllocGf(count, points, m) sizes the record list and each record's f and y2 arrays.
    MolAllocGf(2, 10, m);
    ASSERT_EQ(m.scat.gfFuncCount, 2);
    ASSERT_EQ(m.scat.gfFuncs[1].f.size(), 10u);
    ASSERT_EQ(m.scat.gfFuncs[1].y2.size(), 10u);
    m.scat.gfFuncs[1].f[3] = 7.0;
    MolAllocGf(2, 10, m);
    // The same count and length keep the stored values; a new length resets f to zeros and updates
    // npts.
    EXPECT_EQ(m.scat.gfFuncs[1].f[3], 7.0);
    MolAllocGf(2, 11, m);
    EXPECT_EQ(m.scat.gfFuncs[1].f[3], 0.0);
    EXPECT_EQ(m.scat.gfFuncs[1].npts, 11);
    MolAllocGf(3, 11, m);
    EXPECT_EQ(m.scat.gfFuncCount, 3);
}

TEST_F(ScatBlockTest, AtomPairTable)
{
    Molecules({{"m", "CCl4"}});
    Molecule& m = Mol(0);
    MolInitSgrid(m);
    ElScatCalc(m, ElMethodBorn1Pot1, InelMethodNone, 60.0);
    // A dummy atom in the middle keeps -1 in its row and column.
    SetAtoms(m, {"C ", "Cl", "X ", "Cl", "Cl", "Cl"});
    TakeLog();
    // Ngfi is an n×n table, row after row, of the record index for each atom pair, with −1 on the
    // diagonal and for any pair that touches the dummy atom.
    GfMatrix(&m);
    EXPECT_EQ(TakeLog(), "");
    const long n = 6;
    ASSERT_EQ(m.scat.Ngfi.size(), static_cast<std::size_t>(n * n));
    auto at = [&](long i, long j) { return m.scat.Ngfi[static_cast<std::size_t>(i * n + j)]; };
    for (long i = 0; i < n; i++) {
        EXPECT_EQ(at(i, i), -1);
        EXPECT_EQ(at(i, 2), -1);
        EXPECT_EQ(at(2, i), -1);
    }
    // C–Cl pairs use record 0 and Cl–Cl pairs record 1, in either order of the atoms.
    EXPECT_EQ(at(0, 1), 0);
    EXPECT_EQ(at(5, 0), 0);
    EXPECT_EQ(at(1, 3), 1);
    EXPECT_EQ(at(5, 4), 1);
    // A second call logs a warning but still rebuilds the table, as the C/O case next shows.
    GfMatrix(&m);
    EXPECT_EQ(TakeLog(), " Warning, Ngfi has been already initialized!\n");
    // A pair of elements without a record stays -1.
    SetAtoms(m, {"C ", "O "});
    GfMatrix(&m);
    EXPECT_EQ(m.scat.Ngfi, (std::vector<std::int32_t>{-1, -1, -1, -1}));
    SetAtoms(m, {});
    EXPECT_EXIT(GfMatrix(&m), testing::ExitedWithCode(1), Literal("GfMatrix> Invalid number of atoms."));
}

TEST_F(ScatBlockTest, CheckOfRecords)
{
    Molecules({{"m", "CCl4"}});
    Molecule& m = Mol(0);
    MolInitSgrid(m);
    ElScatCalc(m, ElMethodPwTab2, InelMethodMorseTab2, 60.0);
    // Without atoms the check passes and builds no table; once atoms are set, the same check fills
    // the 5×5 table.
    EXPECT_EQ(MolCheckGf(m), 0);
    EXPECT_TRUE(m.scat.Ngfi.empty());  // no atoms, no table
    SetAtoms(m, {"C ", "Cl", "Cl", "Cl", "Cl"});
    MolCheckGf(m);
    EXPECT_EQ(m.scat.Ngfi.size(), 25u);

    struct {
        const char* what;
        void (*spoil)(GfFunc&);
        const char* msg;
    } bad[] = {
        {"Smin<0", [](GfFunc& g) { g.Smin = -0.5; }, "Smin<0.0 (-0.500000)"},
        {"Smin>100", [](GfFunc& g) { g.Smin = 100.5; }, "Smin>100.0 (100.500000)"},
        {"Smax<0", [](GfFunc& g) { g.Smax = -1.0; }, "Smax<0.0 (-1.000000)"},
        {"Smax>100", [](GfFunc& g) { g.Smax = 250.0; }, "Smax>100.0 (250.000000)"},
        {"Step<0", [](GfFunc& g) { g.Step = -0.1; }, "Step<0.0 (-0.100000)"},
        {"Step>100", [](GfFunc& g) { g.Step = 101.0; }, "Step>100.0 (101.000000)"},
        {"f>100000", [](GfFunc& g) { g.f[30] = 100001.0; }, "Invalid f=1.000010e+05 at s=3.000000e+00 (Term C -Cl)"},
        {"f<-1", [](GfFunc& g) { g.f[600] = -1.5; }, "Invalid f=-1.500000e+00 at s=6.000000e+01 (Term C -Cl)"},
    };
    // Each case spoils record 0 alone and restores it afterwards, so every failure comes from one
    // field; f[30] is reported at s = 3 because points lie at Smin plus k steps.
    for (const auto& b : bad) {
        GfFunc saved = m.scat.gfFuncs[0];
        b.spoil(m.scat.gfFuncs[0]);
        EXPECT_EXIT(MolCheckGf(m), testing::ExitedWithCode(1), Literal(b.msg)) << b.what;
        m.scat.gfFuncs[0] = saved;
    }
    // A one-point record shows its point at Smin.
    m.scat.gfFuncs[1].f.assign(1, 2e5);
    m.scat.gfFuncs[1].npts = 1;
    EXPECT_EXIT(MolCheckGf(m), testing::ExitedWithCode(1),
                Literal("Invalid f=2.000000e+05 at s=0.000000e+00 (Term Cl-Cl)"));
    // With the Cl–Cl record gone, the records no longer cover the molecule's expected pairs.
    m.scat.gfFuncs.pop_back();
    m.scat.gfFuncCount = 1;
    EXPECT_EXIT(MolCheckGf(m), testing::ExitedWithCode(1), Literal("Insufficient number of f-functions for 'm'"));
}

// The release keeps the look-up indices; MolFree releases the block through the hook.
TEST_F(ScatBlockTest, Release)
{
    Molecules({{"m", "CCl4"}});
    Molecule& m = Mol(0);
    MolInitSgrid(m);
    ElScatCalc(m, ElMethodBorn1Tab1, InelMethodNone, 60.0);
    SetAtoms(m, {"C ", "Cl", "Cl", "Cl", "Cl"});
    MolCheckGf(m);
    // The release must leave these two cache positions as set, while all other scattering data
    // returns to empty or zero.
    m.scat.iatCachePos.store(42);
    m.scat.gfCachePos = 1;
    MolFreeScat(&m);
    EXPECT_TRUE(m.scat.sGrid.empty());
    EXPECT_TRUE(m.scat.Iat.empty());
    EXPECT_TRUE(m.scat.gfFuncs.empty());
    EXPECT_TRUE(m.scat.Ngfi.empty());
    EXPECT_EQ(m.scat.sGridCount, 0);
    EXPECT_EQ(m.scat.gfFuncCount, 0);
    EXPECT_EQ(m.scat.scatReady, 0);
    EXPECT_EQ(m.scat.scatVoltage, 0.0);
    EXPECT_EQ(m.scat.iatCachePos.load(), 42);
    EXPECT_EQ(m.scat.gfCachePos, 1);
    MolFreeScat(&m);  // twice
    // Releasing twice and releasing a null pointer must both pass.
    MolFreeScat(nullptr);

    static int calls = 0;
    // MolFree reaches the release only through the installed hook, which is counted here and
    // called exactly once.
    SetMolScatHooks([](Molecule* mm) { calls++; MolFreeScat(mm); }, GfMatrix);
    MolInitSgrid(m);
    MolFree(&m);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(m.scat.sGrid.empty());
}
