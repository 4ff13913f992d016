// The atom-pair index of GED terms: both orders of a pair, the last of duplicate
// terms, dummy atoms, a missing pair, and the look-ups before and after terms exist.
#include <gtest/gtest.h>

#include <vector>

#include "molecule/amplindex.h"
#include "molecule/atoms.h"
#include "molecule/gedterms.h"
#include "zmtest.h"

namespace {
class AmplIndex : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};

// C, a dummy atom, H, H with the terms given as (atom i, atom j, amplitude), from 0.
Molecule& WithTerms(const std::vector<std::vector<long>>& pairs)
{
    Molecule& m = ZmMolecule("CH2");
    MolInitAtoms(&m, 4);
    const char* sym[] = {"C ", "X ", "H ", "H "};
    const int z[] = {6, -1, 1, 1};
    for (int a = 0; a < 4; a++) {
        m.atoms.atomSymbols[a] = {sym[a][0], sym[a][1]};
        m.atoms.atomicNumbers[a] = z[a];
    }
    for (const auto& p : pairs) {
        GedTerm t;
        t.atomI = p[0];
        t.atomJ = p[1];
        t.ampl = static_cast<double>(p[2]) / 100.0;
        t.amplFactor = 2.0;
        t.corr = static_cast<double>(p[2]) / 1000.0;
        t.asym = static_cast<double>(p[2]) * 1e-6;
        t.amplGroup = p[2];
        m.terms.terms.push_back(t);
    }
    m.terms.termCount = static_cast<std::int64_t>(m.terms.terms.size());
    m.terms.termFlags = TermsMade;
    return m;
}
} // namespace

TEST_F(AmplIndex, PairsInEitherOrder)
{
    // H2 C1 written the other way round, and a later duplicate of C1-H3 that wins.
    Molecule& m = WithTerms({{2, 0, 5}, {0, 3, 6}, {3, 2, 7}, {3, 0, 8}});
    // Before the amplitudes are ready the look-ups give 0, or end the run.
    EXPECT_EQ(MolTermCorr(&m, 0, 2), 0.0);
    EXPECT_EQ(MolTermAmplGroup(&m, 0, 2), 0);
    EXPECT_EQ(MolTermKappa(&m, 0, 2), 0.0);
    EXPECT_EXIT(MolTermAmpl(&m, 0, 2), testing::ExitedWithCode(1),
                Literal("Amplitudes for m not found!"));

    m.terms.termFlags |= TermsAmplReady;
    Cfg.debug = 1;
    MolBuildAmplIndex(&m);
    EXPECT_EQ(TakeLog(), " Build amplitudes fast access matrix.\n");
    const std::vector<std::vector<std::int64_t>> expected = {
        {-1, -1, 0, 3}, {-1, -1, -1, -1}, {0, -1, -1, 2}, {3, -1, 2, -1}};
    EXPECT_EQ(m.terms.amplIndex, expected);
    EXPECT_DOUBLE_EQ(MolTermAmpl(&m, 0, 2), 0.10);
    EXPECT_DOUBLE_EQ(MolTermAmpl(&m, 2, 0), 0.10);
    EXPECT_DOUBLE_EQ(MolTermAmpl(&m, 0, 3), 0.16);
    EXPECT_DOUBLE_EQ(MolTermCorr(&m, 3, 2), 0.007);
    EXPECT_EQ(MolTermAmplGroup(&m, 2, 3), 7);
    EXPECT_DOUBLE_EQ(MolTermKappa(&m, 3, 0), 8e-6);
    EXPECT_EQ(MolTermCorr(&m, 1, 2), 0.0);  // a dummy atom
    // A pair without a term: 0 for the correction, the end of the run for the amplitude.
    EXPECT_EQ(MolTermCorr(&m, 2, 2), 0.0);
    EXPECT_EQ(MolTermCorr(&m, 0, 9), 0.0);
    EXPECT_EXIT(MolTermAmpl(&m, 2, 2), testing::ExitedWithCode(1),
                "MolTermAmpl> No GED term for atoms 3 and 3");

    // An index built for other atoms is not used: the array is searched.
    MolInitAtoms(&m, 5);
    m.atoms.atomicNumbers = {6, -1, 1, 1, 1};
    EXPECT_DOUBLE_EQ(MolTermAmpl(&m, 3, 2), 0.14);
}

TEST_F(AmplIndex, MissingPairEndsTheBuild)
{
    Molecule& m = WithTerms({{2, 0, 5}, {0, 3, 6}});
    EXPECT_EXIT(MolBuildAmplIndex(&m), testing::ExitedWithCode(1),
                Literal("Amplitude for term H 3-H 4 not found. (m)"));
    // Refresh builds only for a molecule with atoms and terms.
    Molecule bare;
    MolAmplIndexRefresh(&bare);
    EXPECT_TRUE(bare.terms.amplIndex.empty());
    MolAmplIndexRefresh(nullptr);
}
