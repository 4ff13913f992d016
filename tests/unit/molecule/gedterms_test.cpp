// GED term records: allocation, the atom-pair list and r_a from the geometry, the
// readiness checks with their messages, the r_a range of a tree and the z-matrix
// bond groups of the terms.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "molecule/amplindex.h"
#include "molecule/gedterms.h"
#include "molecule/molprm.h"
#include "molecule/zmatrix.h"
#include "zmtest.h"

namespace {
class GedTerms : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};

// O, a dummy atom, and two hydrogens on a straight line through the oxygen: the
// distances are 0.96, 0.96 and 1.92 by construction.
constexpr const char* LinearWater = "O\nX 1 1.0\nH 1 roh 2 90.0\nH 1 roh 2 90.0 3 180.0\nroh 0.96 4\n";

Molecule Built(const char* formula, const char* zm)
{
    Molecule& m = ZmMolecule(formula);
    EXPECT_EQ(ZmFromText(m, zm), 0);
    Molecule out = std::move(m);
    MolAllocAll(0);
    return out;
}
} // namespace

TEST_F(GedTerms, AllocationFollowsTheRealAtoms)
{
    Molecule& m = ZmMolecule("CH3");
    m.terms.termFlags = TermsAmplReady;
    InitTerms(&m);
    ASSERT_EQ(m.terms.termCount, 6);
    ASSERT_EQ(m.terms.terms.size(), 6u);
    EXPECT_EQ(m.terms.termFlags, TermsMade | TermsAmplReady);  // other bits stay
    for (const GedTerm& t : m.terms.terms) EXPECT_EQ(t.ra, 0.0);
    m.atoms.realAtomCount = 1;
    InitTerms(&m);
    EXPECT_EQ(m.terms.termCount, 0);
    EXPECT_TRUE(m.terms.terms.empty());
    m.atoms.realAtomCount = 0;
    EXPECT_EXIT(InitTerms(&m), testing::ExitedWithCode(1),
                Literal("InitTerms> Invalid number of atoms."));
}

TEST_F(GedTerms, PairListAndRaFollowTheGeometry)
{
    Molecule& m = ZmMolecule("H2O");
    ASSERT_EQ(ZmFromText(m, LinearWater), 0);
    InitTerms(&m);
    MolUpdateTerms(&m);
    // Atoms O, X, H, H: the dummy atom takes part in no term.
    const std::vector<std::pair<int, int>> pairs = {{2, 0}, {3, 0}, {3, 2}};
    const double dist[3] = {0.96, 0.96, 1.92};
    ASSERT_EQ(m.terms.terms.size(), 3u);
    for (std::size_t k = 0; k < 3; k++) {
        EXPECT_EQ(m.terms.terms[k].atomI, pairs[k].first);
        EXPECT_EQ(m.terms.terms[k].atomJ, pairs[k].second);
        EXPECT_NEAR(m.terms.terms[k].ra, dist[k], 1e-12);
    }
    EXPECT_EQ(m.terms.termFlags & (TermsRaReady | TermsGeomChanged), TermsRaReady);

    // With amplitudes ready, r_a is the distance minus the correction; a changed bond
    // reaches r_a at the next update, not before.
    m.terms.termFlags |= TermsAmplReady;
    MolSetPrm(&m, PrmCorr, 2, 0.02);
    MolSetPrm(&m, PrmBond, 1, 1.0);  // roh; bond 0 is the dummy atom's
    EXPECT_NEAR(m.terms.terms[2].ra, 1.92, 1e-12);
    MolUpdateTerms(&m);
    EXPECT_NEAR(m.terms.terms[0].ra, 1.0, 1e-12);
    EXPECT_NEAR(m.terms.terms[2].ra, 2.0 - 0.02, 1e-12);
    EXPECT_FALSE(m.terms.termFlags & TermsGeomChanged);
    EXPECT_TRUE(m.terms.termFlags & TermsCorrChanged);  // kept: every update recomputes
    m.terms.terms[2].ra = 0.0;
    MolUpdateTerms(&m);
    EXPECT_NEAR(m.terms.terms[2].ra, 1.98, 1e-12);
    EXPECT_EQ(MolTermAmpl(&m, 0, 2), 0.0);
    EXPECT_EQ(MolTermCorr(&m, 2, 3), 0.02);
    EXPECT_EQ(MolTermCorr(&m, 1, 3), 0.0);  // a dummy atom

    // Without amplitudes a term whose atoms lie outside the arrays cannot occur; one
    // read that way ends the run instead of reading past the arrays.
    m.terms.terms[1].atomI = 7;
    m.terms.termFlags |= TermsGeomChanged;
    EXPECT_EXIT(MolUpdateTerms(&m), testing::ExitedWithCode(1),
                Literal("MolUpdateTerms> Invalid atoms (8,1) of term 2 of 'm'."));
}

TEST_F(GedTerms, ReadinessMessages)
{
    // Each case prepares the list, then GEDModRdy(mol or null, 1) must give the result
    // and exactly these log lines.
    struct Case {
        const char* what;
        std::function<Molecule*()> setup;
        int ready;
        const char* log;
    };
    const auto water = [] {
        Molecule w = Built("H2O", LinearWater);
        MolAllocAll(1);
        MolList[0] = std::move(w);
        MolList[0].name = "w";
        return &MolList[0];
    };
    const auto readyWater = [=] {
        Molecule* m = water();
        InitTerms(m);
        m->terms.termFlags |= TermsAmplReady;
        m->scat.scatReady = 1;
        return m;
    };
    // A dynamic molecule d with the pseudoconformers a and b, both ready.
    const auto dynamic = [=] {
        Molecule a = Built("H2O", LinearWater), b = Built("H2O", LinearWater);
        for (Molecule* p : {&a, &b}) {
            InitTerms(p);
            p->terms.termFlags |= TermsAmplReady;
            p->scat.scatReady = 1;
        }
        a.name = "a";
        b.name = "b";
        MolAllocAll(1);
        Molecule& d = MolList[0];
        d.name = "d";
        d.kind = MolKindDynamic;
        d.pcnum = 2;
        d.children.push_back(std::move(a));
        d.children.push_back(std::move(b));
        d.pot.potReady = 1;
        return &d;
    };
    const std::vector<Case> cases = {
        {"no terms", [=] { return water(); }, 0,
         " GEDModRdy?> r_a distances in 'w' are not ready!\n"},
        {"no amplitudes", [=] {
             Molecule* m = water();
             InitTerms(m);
             return m;
         },
         0, " GEDModRdy?> Amplitudes in 'w' are not ready!\n"},
        {"no scattering factors", [=] {
             Molecule* m = readyWater();
             m->scat.scatReady = 0;
             return m;
         },
         0, " GEDModRdy?> Scattering factors for 'w' are not ready!\n"},
        {"ready", readyWater, 1, ""},
        {"one atom", [] {
             Molecule& m = ZmMolecule("Ar");
             EXPECT_EQ(ZmFromText(m, "Ar\n"), 0);
             m.scat.scatReady = 1;
             return &m;
         },
         1, ""},
        {"dynamic ready", dynamic, 1, ""},
        {"no pseudoconformers", [=] {
             Molecule* d = dynamic();
             d->children.clear();
             return d;
         },
         0, " GEDModRdy?> 'd' has no pseudoconformers!\n"},
        {"pseudoconformer", [=] {
             Molecule* d = dynamic();
             d->children[1].scat.scatReady = 0;
             return d;
         },
         0,
         " GEDModRdy?> Scattering factors for 'b' are not ready!\n"
         " GEDModRdy?> Pseudoconformer 'b' is not ready!\n"},
        {"potential", [=] {
             Molecule* d = dynamic();
             d->pot.potReady = 0;
             return d;
         },
         0, " GEDModRdy?> Potential for 'd' is not ready!\n"},
        {"all, empty list", [] {
             MolAllocAll(0);
             return nullptr;
         },
         0, " GEDModRdy?> No molecules found!\n"},
        {"all, static", [=] {
             water();
             return nullptr;
         },
         0,
         " GEDModRdy?> r_a distances in 'w' are not ready!\n"
         " GEDModRdy?> 'w' is not ready!\n"},
        {"all, dynamic", [=] {
             Molecule* d = dynamic();
             d->children[0].terms.termFlags &= ~TermsAmplReady;
             return nullptr;
         },
         0,
         " GEDModRdy?> Amplitudes in 'a' are not ready!\n"
         " GEDModRdy?> Pseudoconformer 'a' is not ready!\n"
         " GEDModRdy?> 'd' is not ready!\n"},
        {"all ready", [=] {
             dynamic();
             return nullptr;
         },
         1, ""},
    };
    for (const Case& c : cases) {
        Molecule* m = c.setup();
        TakeLog();
        GedModelReady = 1 - c.ready;
        EXPECT_EQ(GEDModRdy(m, 1), c.ready) << c.what;
        EXPECT_EQ(GedModelReady, c.ready) << c.what;
        EXPECT_EQ(TakeLog(), c.log) << c.what;
        // Quiet, the same answer and no line.
        Molecule* again = c.setup();
        TakeLog();
        EXPECT_EQ(GEDModRdy(again, 0), c.ready) << c.what;
        EXPECT_EQ(TakeLog(), "") << c.what;
    }
}

TEST_F(GedTerms, TermChkWarnsOrEnds)
{
    Molecule& m = ZmMolecule("H2O");
    ASSERT_EQ(ZmFromText(m, LinearWater), 0);
    InitTerms(&m);
    TakeLog();
    TermChk(&m, 1);
    EXPECT_EQ(TakeLog(), " TermChk> Warning: amplitudes for 'm' are not ready.\n"
                         " TermChk> Warning: r_a for 'm' are not ready.\n");
    TermChk(&m, 3);
    EXPECT_EQ(TakeLog(), "");
    m.terms.termFlags |= TermsAmplReady;
    TermChk(&m, 1);
    EXPECT_EQ(TakeLog(), " TermChk> Warning: r_a for 'm' are not ready.\n");
    EXPECT_EXIT(TermChk(&m, 2), testing::ExitedWithCode(1),
                Literal("TermChk> r_a for 'm' are not ready."));
    m.terms.termFlags &= ~TermsAmplReady;
    EXPECT_EXIT(TermChk(&m, 2), testing::ExitedWithCode(1),
                Literal("TermChk> Amplitudes for 'm' are not ready."));
    MolUpdateTerms(&m);
    m.terms.termFlags |= TermsAmplReady;
    TermChk(&m, 2);  // both ready
    m.atoms.realAtomCount = 1;
    m.terms.termFlags = 0;
    TermChk(&m, 2);  // one atom always passes
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(GedTerms, ShortestAndLongestRaOfATree)
{
    MolAllocAll(1);
    Molecule& d = MolList[0];
    d.kind = MolKindDynamic;
    EXPECT_EQ(MolMinTermR(&d), -1.0);
    EXPECT_EQ(MolMaxTermR(&d), -1.0);
    d.children.resize(2);
    for (Molecule& c : d.children) MolInit(c);
    // The first pseudoconformer has terms without r_a, the second r_a from 1.1 to 2.5.
    d.children[0].terms.terms.assign(2, GedTerm{});
    d.children[1].terms.terms.assign(3, GedTerm{});
    d.children[1].terms.termFlags = TermsMade | TermsRaReady;
    const double ra[3] = {2.5, 1.1, 1.7};
    for (int k = 0; k < 3; k++) d.children[1].terms.terms[k].ra = ra[k];
    EXPECT_EQ(MolMinTermR(&d), 1.1);
    EXPECT_EQ(MolMaxTermR(&d), 2.5);
    EXPECT_EQ(MolMinTermR(&d.children[0]), -1.0);
}

TEST_F(GedTerms, BondGroupsOfTheTerms)
{
    Molecule& m = ZmMolecule("H2O");
    ASSERT_EQ(ZmFromText(m, LinearWater), 0);
    InitTerms(&m);
    MolTermZmGroups(&m, 0, 0);  // r_a not ready: nothing
    EXPECT_EQ(m.terms.terms[0].zmBondGroup, 0);
    MolUpdateTerms(&m);
    MolTermZmGroups(&m, 0, 0);
    // O-H pairs are the z-matrix distance roh (group 4); H...H is no z-matrix distance.
    EXPECT_EQ(m.terms.terms[0].zmBondGroup, 4);
    EXPECT_EQ(m.terms.terms[1].zmBondGroup, 4);
    EXPECT_EQ(m.terms.terms[2].zmBondGroup, -1);
    MolTermZmGroups(&m, 1, 8);
    for (const GedTerm& t : m.terms.terms) EXPECT_EQ(t.zmBondGroup, 8);
}

TEST_F(GedTerms, SortKeys)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(TermSortCmp(2.0, 1.0), 1);
    EXPECT_EQ(TermSortCmp(1.0, 2.0), -1);
    EXPECT_EQ(TermSortCmp(1.5, 1.5), 0);
    EXPECT_EQ(TermSortCmp(nan, 1.0), 0);
    EXPECT_EQ(PairSortCmp(1.0, nan), 0);
    EXPECT_EQ(PairSortCmp(0.5, 3.0), -1);
}
