// Parameter access by type code: every code reads, sets, shifts, takes a standard
// deviation and gives its Monte-Carlo bounds at its own place, on a static molecule
// and through a dynamic molecule's tree; the group queries on hand-made cases.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "molecule/gedterms.h"
#include "molecule/molprm.h"
#include "molecule/zmatrix.h"
#include "zmtest.h"

namespace {
// Each test starts from FreshRun and frees the list afterwards.
class MolPrm : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};

// Water with one bond in group 2 and one angle.
constexpr const char* WaterZm = "O\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.9572 2\nahoh 104.52\n";

void FillTerms(Molecule& m, double shift)
{
    // The terms are made and updated before values are written into them, so every test sees a
    // full term array.
    InitTerms(&m);
    MolUpdateTerms(&m);
    for (std::size_t k = 0; k < m.terms.terms.size(); k++) {
        GedTerm& t = m.terms.terms[k];
        // Every value depends on the index k and the shift, so places can be told apart. For
        // example, with k = 2 and shift 0: ampl is 0.07, corr is 0.003, the amplitude bounds are
        // -3 and 3, the correction bounds -4 and 4, and the r_a bounds -5 and 5.
        t.ampl = 0.05 + 0.01 * static_cast<double>(k) + shift;
        t.amplFactor = 1.0 + shift;
        t.corr = 0.001 * static_cast<double>(k + 1) + shift;
        t.amplMcMin = -1.0 - static_cast<double>(k);
        t.amplMcMax = 1.0 + static_cast<double>(k);
        t.corrMcMin = -2.0 - static_cast<double>(k);
        t.corrMcMax = 2.0 + static_cast<double>(k);
        t.raMcMin = -3.0 - static_cast<double>(k);
        t.raMcMax = 3.0 + static_cast<double>(k);
    }
    m.terms.termFlags |= TermsAmplReady;
}

// A static molecule built from a z-matrix text, moved out of the list, with terms
// of distinct amplitudes, factors, corrections and bounds.
Molecule MolprmBuilt(const char* formula, const char* zm, double shift)
{
    Molecule& m = ZmMolecule(formula);
    EXPECT_EQ(ZmFromText(m, zm), 0);
    FillTerms(m, shift);
    // The record is moved out before MolAllocAll(0) empties the list, so the returned copy does
    // not depend on list storage that is released.
    Molecule out = std::move(m);
    MolAllocAll(0);
    return out;
}

// One row per code of a static record: where its value, its standard deviation (or
// none), its bounds and its change mark live.
struct Place {
    std::int32_t type;
    std::uint64_t index;
    // A reference into the molecule, so a test can both read the value and write a starting value.
    std::function<double&(Molecule&)> value;
    // Returns nullptr for codes that keep no standard deviation.
    std::function<double*(Molecule&)> sigma;
    std::function<double&(Molecule&)> lo, hi;
    // True when the change flag that a set or add of this code should raise is present.
    std::function<bool(const Molecule&)> marked;
};

std::vector<Place> Places()
{
    auto zmMark = [](const Molecule& m) { return (m.zm.zmFlags & ZmChanged) != 0; };
    auto amplMark = [](const Molecule& m) { return (m.terms.termFlags & TermsAmplChanged) != 0; };
    auto corrMark = [](const Molecule& m) { return (m.terms.termFlags & TermsCorrChanged) != 0; };
    // Changing r_a is expected to raise neither the z-matrix flag nor either term flag, so this
    // check passes only while all of them are clear.
    auto none = [](const Molecule& m) {
        return (m.zm.zmFlags & ZmChanged) == 0 &&
               (m.terms.termFlags & (TermsAmplChanged | TermsCorrChanged)) == 0;
    };
    auto term = [](Molecule& m, std::size_t k) -> GedTerm& { return m.terms.terms[k]; };
    // Each code uses its own index: Cartesian index 1, amplitude term 2, scale term 1, correction
    // term 0 and r_a term 2. This shows that the index picks the element.
    return {
        {PrmBond, 0, [](Molecule& m) -> double& { return m.zm.bond.values[0]; },
         [](Molecule& m) { return &m.zm.bond.sigma[0]; },
         [](Molecule& m) -> double& { return m.zm.bond.mcMin[0]; },
         [](Molecule& m) -> double& { return m.zm.bond.mcMax[0]; }, zmMark},
        {PrmAngle, 0, [](Molecule& m) -> double& { return m.zm.angle.values[0]; },
         [](Molecule& m) { return &m.zm.angle.sigma[0]; },
         [](Molecule& m) -> double& { return m.zm.angle.mcMin[0]; },
         [](Molecule& m) -> double& { return m.zm.angle.mcMax[0]; }, zmMark},
        {PrmDihedral, 0, [](Molecule& m) -> double& { return m.zm.dihedral.values[0]; },
         [](Molecule& m) { return &m.zm.dihedral.sigma[0]; },
         [](Molecule& m) -> double& { return m.zm.dihedral.mcMin[0]; },
         [](Molecule& m) -> double& { return m.zm.dihedral.mcMax[0]; }, zmMark},
        {PrmCart, 1, [](Molecule& m) -> double& { return m.zm.cart.values[1]; },
         [](Molecule& m) { return &m.zm.cart.sigma[1]; },
         [](Molecule& m) -> double& { return m.zm.cart.mcMin[1]; },
         [](Molecule& m) -> double& { return m.zm.cart.mcMax[1]; }, zmMark},
        {PrmAmpl, 2, [=](Molecule& m) -> double& { return term(m, 2).ampl; },
         [](Molecule&) { return static_cast<double*>(nullptr); },
         [=](Molecule& m) -> double& { return term(m, 2).amplMcMin; },
         [=](Molecule& m) -> double& { return term(m, 2).amplMcMax; }, amplMark},
        {PrmAmplScale, 1, [=](Molecule& m) -> double& { return term(m, 1).amplFactor; },
         [](Molecule&) { return static_cast<double*>(nullptr); },
         [=](Molecule& m) -> double& { return term(m, 1).amplMcMin; },
         [=](Molecule& m) -> double& { return term(m, 1).amplMcMax; }, amplMark},
        {PrmCorr, 0, [=](Molecule& m) -> double& { return term(m, 0).corr; },
         [](Molecule&) { return static_cast<double*>(nullptr); },
         [=](Molecule& m) -> double& { return term(m, 0).corrMcMin; },
         [=](Molecule& m) -> double& { return term(m, 0).corrMcMax; }, corrMark},
        {PrmRa, 2, [=](Molecule& m) -> double& { return term(m, 2).ra; },
         [](Molecule&) { return static_cast<double*>(nullptr); },
         [=](Molecule& m) -> double& { return term(m, 2).raMcMin; },
         [=](Molecule& m) -> double& { return term(m, 2).raMcMax; }, none},
    };
}

// A molecule with every family: a Cartesian first atom, a bond, an angle and a
// dihedral, and GED terms.
constexpr const char* MolprmHooh = "O cx cy cz\nO 1 roo\nH 2 roh 1 hoo\nH 1 roh 2 hoo 3 tor\n"
                             "cx 0.01\ncy 0.02\ncz 0.03\nroo 1.45\nroh 0.97\nhoo 100.0\ntor 115.0\n";

void ClearMarks(Molecule& m)
{
    // Marks are cleared before each call, so a check sees only the mark raised by the call just
    // made.
    m.zm.zmFlags &= ~ZmChanged;
    m.terms.termFlags &= ~(TermsAmplChanged | TermsCorrChanged);
}
} // namespace

TEST_F(MolPrm, EveryCodeOfAStaticMolecule)
{
    Molecule& m = ZmMolecule("H2O2");
    // The H2O2 z-matrix has a Cartesian first atom, bonds, angles and a dihedral, so every family
    // has an element at the indexes used.
    ASSERT_EQ(ZmFromText(m, MolprmHooh), 0);
    FillTerms(m, 0.0);
    for (const Place& p : Places()) {
        SCOPED_TRACE(p.type);
        ClearMarks(m);
        const double v0 = p.value(m);
        EXPECT_EQ(MolQueryPrm(&m, p.type, p.index), v0);
        // A set returns the old value. An add returns the new one: 0.75 + 0.125 = 0.875.
        EXPECT_EQ(MolSetPrm(&m, p.type, p.index, 0.75), v0);
        EXPECT_EQ(p.value(m), 0.75);
        EXPECT_TRUE(p.marked(m));
        ClearMarks(m);
        EXPECT_EQ(MolAddPrm(&m, p.type, p.index, 0.125), 0.875);
        EXPECT_EQ(p.value(m), 0.875);
        EXPECT_TRUE(p.marked(m));
        // Bounds are written directly and must be read back by the min and max queries.
        p.lo(m) = -0.5;
        p.hi(m) = 0.25;
        EXPECT_EQ(MolQueryPrmMin(&m, p.type, p.index), -0.5);
        EXPECT_EQ(MolQueryPrmMax(&m, p.type, p.index), 0.25);
        if (double* s = p.sigma(m)) {
            *s = 0.003;
            // For z-matrix codes, MolSetSigma returns the previous deviation 0.003 and stores
            // 0.004.
            EXPECT_EQ(MolSetSigma(&m, p.type, p.index, 0.004), 0.003);
            EXPECT_EQ(*s, 0.004);
        } else {
            // GED-term codes keep no standard deviation.
            EXPECT_EQ(MolSetSigma(&m, p.type, p.index, 0.004), 0.0);
        }
    }
    // The amplitude codes 6 and 7 share one pair of bounds.
    EXPECT_EQ(MolQueryPrmMin(&m, PrmAmpl, 1), -0.5);
    // The mole fraction and a potential coefficient.
    m.pot.potCoefs.resize(2);
    // As the checks below read it, this coefficient has value 2.5, deviation 0.1 and bounds -1.0
    // and 7.0.
    m.pot.potCoefs[1] = PotCoef{2.5, 4, 0.1, 1, -1.0, 7.0};
    EXPECT_EQ(MolQueryPrm(&m, PrmPotCoef, 1), 2.5);
    EXPECT_EQ(MolSetPrm(&m, PrmPotCoef, 1, 3.0), 2.5);
    EXPECT_EQ(MolAddPrm(&m, PrmPotCoef, 1, 0.5), 3.5);
    EXPECT_EQ(MolQueryPrmMin(&m, PrmPotCoef, 1), -1.0);
    EXPECT_EQ(MolQueryPrmMax(&m, PrmPotCoef, 1), 7.0);
    EXPECT_EQ(MolSetSigma(&m, PrmPotCoef, 1, 0.2), 0.1);
    m.MCxMin = 0.1;
    m.MCxMax = 0.9;
    // The mole fraction ignores the index, here 99. The set returns the old fraction 1.0, and the
    // add gives 0.25 + 0.5 = 0.75.
    EXPECT_EQ(MolSetPrm(&m, PrmMolx, 99, 0.25), 1.0);
    EXPECT_EQ(MolAddPrm(&m, PrmMolx, 0, 0.5), 0.75);
    EXPECT_EQ(MolQueryPrmMin(&m, PrmMolx, 0), 0.1);
    EXPECT_EQ(MolQueryPrmMax(&m, PrmMolx, 0), 0.9);
    // For the mole fraction, the call returns 0.0 rather than the old deviation, yet it still
    // stores 0.01.
    EXPECT_EQ(MolSetSigma(&m, PrmMolx, 0, 0.01), 0.0);
    EXPECT_EQ(m.molxSigma, 0.01);
    // Codes of the refinement itself give 0 (the delta for an addition) and change nothing.
    for (std::int32_t code : {1, 16, 11, 18, 19, 20}) {
        ClearMarks(m);
        EXPECT_EQ(MolQueryPrm(&m, code, 0), 0.0);
        EXPECT_EQ(MolSetPrm(&m, code, 0, 5.0), 0.0);
        EXPECT_EQ(MolAddPrm(&m, code, 0, 5.0), 5.0);
        EXPECT_EQ(MolQueryPrmMin(&m, code, 0), 0.0);
        EXPECT_EQ(MolSetSigma(&m, code, 0, 5.0), 0.0);
        // The z-matrix flag must stay clear for these codes.
        EXPECT_EQ(m.zm.zmFlags & ZmChanged, 0);
    }
}

// Three pseudoconformers whose values differ: every code moves all three by the
// same amount and answers from the first.
TEST_F(MolPrm, EveryCodeThroughADynamicTree)
{
    std::vector<Molecule> kids;
    // Shifts of 0, 0.01 and 0.02 give the three pseudoconformers different term values.
    for (int c = 0; c < 3; c++) kids.push_back(MolprmBuilt("H2O2", MolprmHooh, 0.01 * c));
    MolAllocAll(1);
    Molecule& dyn = MolList[0];
    dyn.name = "dyn";
    dyn.kind = MolKindDynamic;
    dyn.pcnum = 3;
    dyn.children = std::move(kids);
    // Parent links are set after the move, because the records now live in dyn.children.
    for (Molecule& ch : dyn.children) ch.parent = &dyn;
    // Give each pseudoconformer its own offset in every place.
    for (int c = 0; c < 3; c++)
        for (const Place& p : Places()) p.value(dyn.children[c]) = 1.0 + 0.1 * c;

    for (const Place& p : Places()) {
        SCOPED_TRACE(p.type);
        for (Molecule& ch : dyn.children) ClearMarks(ch);
        EXPECT_EQ(MolQueryPrm(&dyn, p.type, p.index), 1.0);
        // The query and the set answer from the first child. The set moves each child by the same
        // delta of +1.0, giving 2.0, 2.1 and 2.2.
        EXPECT_EQ(MolSetPrm(&dyn, p.type, p.index, 2.0), 1.0);
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(p.value(dyn.children[c]), 2.0 + 0.1 * c, 1e-15);
            EXPECT_TRUE(p.marked(dyn.children[c]));
        }
        // Through a dynamic record the add returns the delta -0.5, not a new value, and leaves
        // 1.5, 1.6 and 1.7.
        EXPECT_EQ(MolAddPrm(&dyn, p.type, p.index, -0.5), -0.5);
        for (int c = 0; c < 3; c++) EXPECT_NEAR(p.value(dyn.children[c]), 1.5 + 0.1 * c, 1e-15);
        for (int c = 0; c < 3; c++) {
            p.lo(dyn.children[c]) = -1.0 - c;
            p.hi(dyn.children[c]) = 1.0 + c;
        }
        // Bounds come from the first child only: -1.0 and 1.0.
        EXPECT_EQ(MolQueryPrmMin(&dyn, p.type, p.index), -1.0);
        EXPECT_EQ(MolQueryPrmMax(&dyn, p.type, p.index), 1.0);
        // The call returns 0.0 and stores 0.5 in every child that keeps a deviation for this code.
        EXPECT_EQ(MolSetSigma(&dyn, p.type, p.index, 0.5), 0.0);
        for (int c = 0; c < 3; c++) {
            if (double* s = p.sigma(dyn.children[c])) {
                EXPECT_EQ(*s, 0.5);
            }
        }
    }
    // The mole fraction and the potential belong to the dynamic record itself.
    dyn.molx = 0.4;
    dyn.children[0].molx = 0.9;
    // The dynamic record's own fraction of 0.4 is answered, not the first child's 0.9.
    EXPECT_EQ(MolQueryPrm(&dyn, PrmMolx, 0), 0.4);
    dyn.pot.potCoefs.assign(1, PotCoef{1.0, 0, 0.0, 0, 0.0, 0.0});
    EXPECT_EQ(MolSetPrm(&dyn, PrmPotCoef, 0, 3.0), 1.0);
    EXPECT_EQ(MolSetSigma(&dyn, PrmPotCoef, 0, 0.3), 0.0);
    EXPECT_EQ(dyn.pot.potCoefs[0].sigma, 0.3);
    // The pseudoconformer has no potential coefficients of its own, so asking it ends the run.
    EXPECT_EXIT(MolQueryPrm(&dyn.children[0], PrmPotCoef, 0), testing::ExitedWithCode(1),
                Literal("The molecules has no potential function parameters."));
    // Without pseudoconformers counted, a set only reports the value.
    dyn.pcnum = 0;
    // The set still returns the first child's 1.5 from the loop. The second child keeps its 1.6,
    // which shows nothing was changed.
    EXPECT_EQ(MolSetPrm(&dyn, PrmBond, 0, 9.0), 1.5);
    EXPECT_NEAR(dyn.children[1].zm.bond.values[0], 1.6, 1e-15);
}

TEST_F(MolPrm, FailuresAreMessages)
{
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // Every failure ends the run with code 1 and the given message. Invalid indexes are reported
    // one higher than passed: an angle index of 1 is printed as 2.
    const std::vector<Case> cases = {
        {[] { MolQueryPrm(nullptr, PrmBond, 0); }, "MolQueryPrm> NULL pointer to molecule."},
        {[] { MolSetPrm(nullptr, PrmBond, 0, 1.0); }, "MolSetPrm> NULL pointer to molecule."},
        {[] { MolAddPrm(nullptr, PrmBond, 0, 1.0); }, "MolAddPrm> Link to Mol not found."},
        {[] { MolQueryPrmMin(nullptr, PrmBond, 0); }, "MolQueryPrm> Link to Mol not found."},
        {[] { MolQueryPrmMax(nullptr, PrmBond, 0); }, "MolQueryPrm> Link to Mol not found."},
        {[] { MolSetSigma(nullptr, PrmBond, 0, 1.0); }, "MolSetSigma> NULL pointer to mol"},
        {[] { MolSetAllPrm(nullptr, PrmCorr, 1.0); }, "MolSetAllPrm> NULL pointer to molecule."},
        {[] { MolQueryPrm(&MolList[0], PrmPotCoef, 0); },
         "The molecules has no potential function parameters."},
        {[] { MolSetPrm(&MolList[0], PrmPotCoef, 0, 1.0); },
         "The molecules has no potential function parameters."},
        {[] { MolAddPrm(&MolList[0], PrmPotCoef, 0, 1.0); }, "Mol has no potential function."},
        {[] { MolQueryPrmMax(&MolList[0], PrmPotCoef, 0); }, "Mol have no ptl."},
        {[] { MolSetSigma(&MolList[0], PrmPotCoef, 0, 1.0); }, "Mol have no ptl."},
        {[] { MolSetPrm(&MolList[0], PrmMolx, 0, -0.5); },
         "Set> Wrong mole fraction X=-5.000000e-01 for molecule 'm'!"},
        {[] {
             MolList[0].molx = 0.95;
             MolAddPrm(&MolList[0], PrmMolx, 0, 0.1);
         },
         "Add> Wrong mole fraction X=1.050000000000000e+00 for molecule [m]!"},
        // Indexes outside the family or the term array end the run instead of reading on.
        {[] { MolQueryPrm(&MolList[0], PrmAngle, 1); },
         "MolQueryPrm> Invalid index 2 of parameter type 4 for m."},
        {[] { MolSetPrm(&MolList[0], PrmRa, 3, 1.0); },
         "MolSetPrm> Invalid index 4 of parameter type 10 for m."},
        {[] {
             // A dynamic record without children has no static record to read from, so the query
             // fails as if it had been given a null molecule.
             MolList[0].kind = MolKindDynamic;
             MolQueryPrm(&MolList[0], PrmBond, 0);
         },
         "MolQueryPrm> NULL pointer to molecule."},
        {[] {
             MolList[0].kind = MolKindDynamic;
             MolQueryPrmMin(&MolList[0], PrmBond, 0);
         },
         "MolQueryPrm> Link to Mol not found."},
    };
    // The water setup and the call both run inside the death-test child, so one case's changes,
    // such as molx or kind, never reach the next case.
    for (const Case& c : cases)
        EXPECT_EXIT(
            {
                LogFile = nullptr;
                Molecule& m = ZmMolecule("H2O");
                ZmFromText(m, WaterZm);
                FillTerms(m, 0.0);
                c.call();
            },
            testing::ExitedWithCode(1), Literal(c.message))
            << c.message;
}

TEST_F(MolPrm, SetAllCorrections)
{
    std::vector<Molecule> kids;
    kids.push_back(MolprmBuilt("H2O", WaterZm, 0.0));
    kids.push_back(MolprmBuilt("H2O", WaterZm, 0.0));
    // The empty term block leaves the second pseudoconformer with no terms and no flags.
    kids[1].terms = MolTermBlock{};  // a pseudoconformer without terms is passed over
    MolAllocAll(1);
    Molecule& dyn = MolList[0];
    dyn.kind = MolKindDynamic;
    dyn.pcnum = 2;
    dyn.children = std::move(kids);
    // r_a is not set this way, so the first child's r_a keeps the value FillTerms gave it.
    MolSetAllPrm(&dyn, PrmRa, 5.0);  // only corrections are set this way
    EXPECT_NE(dyn.children[0].terms.terms[0].ra, 5.0);
    // Every correction of the first child becomes 0.02 and its correction flag is raised. The
    // second child's flags stay 0.
    MolSetAllPrm(&dyn, PrmCorr, 0.02);
    for (const GedTerm& t : dyn.children[0].terms.terms) EXPECT_EQ(t.corr, 0.02);
    EXPECT_TRUE(dyn.children[0].terms.termFlags & TermsCorrChanged);
    EXPECT_EQ(dyn.children[1].terms.termFlags, 0);
}

TEST_F(MolPrm, GroupQueries)
{
    // With an empty list, the highest group is 0 and no group is in use.
    EXPECT_EQ(MolMaxGroup(), 0);
    EXPECT_EQ(MolGroupUsed(1), 0);

    // A static molecule: mole fraction 3, bond 5, an amplitude 7, an r_a 6.
    std::vector<Molecule> kids;
    kids.push_back(MolprmBuilt("H2O", WaterZm, 0.0));
    kids.push_back(MolprmBuilt("H2O", WaterZm, 0.0));
    // The first record is built last, after the children. Each build calls MolAllocAll(0), which
    // would otherwise empty the list this test allocates next.
    Molecule first = MolprmBuilt("H2O", WaterZm, 0.0);
    MolAllocAll(2);
    MolList[0] = std::move(first);
    Molecule& m = MolList[0];
    m.varx = 3;
    m.zm.bond.groups[0] = 5;
    m.terms.terms[1].amplGroup = 7;
    m.terms.terms[2].raGroup = 6;
    // The mole fraction group 3, bond group 5, r_a group 6 and amplitude group 7 all count, so the
    // highest is 7.
    EXPECT_EQ(MolMaxGroup(), 7);
    for (std::int64_t g : {3, 5, 6, 7}) EXPECT_EQ(MolGroupUsed(g), 1) << g;
    EXPECT_EQ(MolGroupUsed(4), 0);

    // A dynamic molecule: its potential coefficient and its first static
    // pseudoconformer count; a later pseudoconformer does not.
    Molecule& dyn = MolList[1];
    dyn.kind = MolKindDynamic;
    dyn.pcnum = 2;
    dyn.children = std::move(kids);
    dyn.children[0].zm.angle.groups[0] = 9;
    dyn.children[1].zm.angle.groups[0] = 12;
    dyn.pot.potCoefs.assign(2, PotCoef{});
    dyn.pot.potCoefs[1].group = 11;
    // Group 11 from the dynamic record's coefficient is now the highest. The second child's angle
    // group 12 is ignored, because only the first static pseudoconformer is examined.
    EXPECT_EQ(MolMaxGroup(), 11);
    EXPECT_EQ(MolGroupUsed(9), 1);
    EXPECT_EQ(MolGroupUsed(11), 1);
    EXPECT_EQ(MolGroupUsed(12), 0);
    // Terms count only while their array exists.
    m.terms.termFlags &= ~TermsMade;
    EXPECT_EQ(MolGroupUsed(7), 0);
}
