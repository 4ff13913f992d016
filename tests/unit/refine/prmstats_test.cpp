// Collection of refined groups and the running ranges of UPDPRMSTATS and
// RESTERMSTATS, on molecules whose groups are chosen by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "../inputfile.h"
#include "../molecule/zmtest.h"
#include "core/parser.h"
#include "intensity/curves.h"
#include "molecule/gedterms.h"
#include "molecule/molprm.h"
#include "numerics/machar.h"
#include "refine/lsqstate.h"
#include "refine/mingroups.h"
#include "refine/prmstats.h"
#include "run/release.h"

namespace {
class PrmStats : public testing::Test {
protected:
    void SetUp() override
    {
        FreshRun();
        PrmStatsFree();
    }
    void TearDown() override
    {
        MolFreeAll();
        IntFreeAll();
        PrmStatsFree();
    }
};

// HOOH with three bonds (roo, roh1, roh2), two angles (hoo1, hoo2) and a dihedral
// (tor), each variable followed by its group.
std::string PrmstatsHooh(int groo, int groh1, int groh2, int ghoo1, int ghoo2, int gtor)
{
    return "O\nO 1 roo\nH 2 roh1 1 hoo1\nH 1 roh2 2 hoo2 3 tor\n"
           "roo 1.45 " + std::to_string(groo) + "\nroh1 0.97 " + std::to_string(groh1) +
           "\nroh2 0.99 " + std::to_string(groh2) + "\nhoo1 100.0 " + std::to_string(ghoo1) +
           "\nhoo2 102.0 " + std::to_string(ghoo2) + "\ntor 115.0 " + std::to_string(gtor) + "\n";
}

Molecule& HoohMolecule(const std::string& zm)
{
    Molecule& m = ZmMolecule("H2O2");
    EXPECT_EQ(ZmFromText(m, zm), 0);
    TakeLog();
    return m;
}

// Terms with amplitudes ready; amplitude groups and values given per term.
void Terms(Molecule& m, const std::vector<std::pair<double, std::int64_t>>& ampl)
{
    InitTerms(&m);
    MolUpdateTerms(&m);
    for (std::size_t k = 0; k < ampl.size(); k++) {
        m.terms.terms[k].ampl = ampl[k].first;
        m.terms.terms[k].amplFactor = 1.0;
        m.terms.terms[k].amplGroup = ampl[k].second;
    }
    m.terms.termFlags |= TermsAmplReady;
}

InpLine Line(const char* text)
{
    InpLine line;
    ParseLine(text, line);
    return line;
}
} // namespace

TEST_F(PrmStats, GroupsAndTheirMembers)
{
    // Two bonds in group 5; an angle and the dihedral of the same index in group 7.
    Molecule& m = HoohMolecule(PrmstatsHooh(5, 0, 5, 7, 0, 7));
    LsqState s;
    ASSERT_EQ(MinCollectPrms(&s, 0, nullptr), 0);
    ASSERT_EQ(s.groupCount(), 2);
    const MinPrm& bond = s.groups[0];
    EXPECT_EQ(bond.type, PrmBond);
    EXPECT_EQ(bond.Pn, 0);
    EXPECT_EQ(bond.startValue, 1.45);
    ASSERT_EQ(bond.linkCount(), 1);
    EXPECT_EQ(bond.links[0].Pn, 2);
    EXPECT_NEAR(bond.links[0].Delta, 0.99 - 1.45, 1e-15);
    EXPECT_EQ(bond.links[0].startDelta, bond.links[0].Delta);
    const MinPrm& ang = s.groups[1];
    EXPECT_EQ(ang.type, PrmAngle);
    EXPECT_NEAR(ang.unitFactor, 0.017453292519943295, 1e-18);
    ASSERT_EQ(ang.linkCount(), 1);
    EXPECT_EQ(ang.links[0].typ, PrmDihedral);  // same index 0, still another quantity
    EXPECT_EQ(ang.links[0].Pn, 0);
    EXPECT_NEAR(ang.links[0].Delta, (115.0 - 100.0) / 57.29577951308232, 1e-12);

    // Mode 1 selects the listed numbers that are not excluded; mode 2 all but the excluded.
    const InpLine only5 = Line("MINIMIZE GEDSMS 5 7 !7");
    const InpLine not5 = Line("MINIMIZE GEDSMS !5");
    EXPECT_EQ(MinCollectPrms(&s, 1, &only5), 0);
    ASSERT_EQ(s.groupCount(), 1);
    EXPECT_EQ(s.groups[0].group, 5);
    EXPECT_EQ(MinCollectPrms(&s, 2, &not5), 0);
    ASSERT_EQ(s.groupCount(), 1);
    EXPECT_EQ(s.groups[0].group, 7);

    // One molecule: no mole-fraction group; a z-matrix group -1 never forms one, an
    // r_a group -1 does.
    m.varx = 3;
    m.zm.bond.groups[1] = -1;
    Terms(m, {});
    m.terms.terms[4].raGroup = -1;
    ASSERT_EQ(MinCollectPrms(&s, 0, nullptr), 0);
    ASSERT_EQ(s.groupCount(), 3);
    EXPECT_EQ(s.groups[2].type, PrmRa);
    EXPECT_EQ(s.groups[2].group, -1);
    EXPECT_EQ(s.groups[2].Pn, 4);
    LsqFree(s);
    EXPECT_EQ(s.groupCount(), 0);
    LsqFree(s);
}

TEST_F(PrmStats, ScaleAndMoleFractionGroups)
{
    Molecule w = std::move(HoohMolecule(PrmstatsHooh(0, 0, 0, 0, 0, 0)));
    MolAllocAll(2);
    MolList[0] = std::move(w);
    MolList[0].varx = 4;
    MolList[0].molx = 0.3;
    GedCurveSets.resize(1);
    GedCurveSets[0].curves.resize(2);
    GedCurveSets[0].curves[1].VarSc = 6;
    GedCurveSets[0].curves[1].Scale = 1.25;
    LsqState s;
    s.funcs = FuncGedSms;
    const InpLine cmd = Line("MINIMIZE GEDSMS 1-1 1-2");
    ASSERT_EQ(MinCollectPrms(&s, 0, &cmd), 0);
    ASSERT_EQ(s.groupCount(), 2);
    EXPECT_EQ(s.groups[0].type, PrmScale);
    EXPECT_EQ(s.groups[0].Pn, 1);
    EXPECT_EQ(s.groups[0].startValue, 1.25);
    EXPECT_EQ(s.groups[1].type, PrmMolx);
    EXPECT_EQ(s.groups[1].startValue, 0.3);
    // Without the functional GEDSMS the curves make no group.
    s.funcs = 0;
    ASSERT_EQ(MinCollectPrms(&s, 0, &cmd), 0);
    EXPECT_EQ(s.groupCount(), 1);
}

TEST_F(PrmStats, ConflictingGroupsAreReported)
{
    // A bond and an angle in group 3.
    HoohMolecule(PrmstatsHooh(3, 0, 0, 3, 0, 0));
    PrmStatGroups = {9};
    PrmStatGroupBase = {1.0};
    EXPECT_EQ(UpdPrmStats(), 1);
    EXPECT_EQ(TakeLog(), " Min> Groups conflict: 'm', Angle 1 'hoo1' (Group=3).\n"
                         "      This group is already in use: 'm', type 'R', #0.\n"
                         " Cannot initialize parameter groups!\n");
    // The table of the last successful update stays.
    EXPECT_EQ(PrmStatGroupNum(), 1);

    // An amplitude group that a bond already holds.
    Molecule& m = HoohMolecule(PrmstatsHooh(2, 0, 0, 0, 0, 0));
    Terms(m, {{0.05, 2}});
    LsqState s;
    EXPECT_EQ(MinCollectPrms(&s, 0, nullptr), 1);
    EXPECT_EQ(TakeLog(), " Min> Groups conflict: 'm', (s)l 1 (Group=2)\n"
                         "      This group is already in use: 'm', type 'R', #0.\n");
}

TEST_F(PrmStats, RangesOfGroupedAndPlainParameters)
{
    // Bonds roo and roh2 in group 2; hoo1 and tor in group 7; the rest fixed.
    Molecule& m = HoohMolecule(PrmstatsHooh(2, 0, 2, 7, 0, 7));
    const ZmFamily& b = m.zm.bond;
    const ZmFamily& d = m.zm.dihedral;
    // Before any update a refined parameter has the empty range.
    EXPECT_EQ(b.runMin[0], MathInfo.xmax);
    EXPECT_EQ(b.runMax[0], -MathInfo.xmax);
    ASSERT_EQ(UpdPrmStats(), 0);
    EXPECT_EQ(TakeLog(), " Statistics for parameters of 'm' have been updated.\n");
    ASSERT_EQ(PrmStatGroupNum(), 2);
    EXPECT_EQ(PrmStatGroups[0], 2);
    EXPECT_EQ(PrmStatGroupBase[0], 1.45);
    EXPECT_EQ(PrmStatGroups[1], 7);
    // The first member keeps 0, the second records its offset.
    EXPECT_EQ(b.runMin[0], 0.0);
    EXPECT_EQ(b.runMax[0], 0.0);
    EXPECT_NEAR(b.runMin[2], 0.99 - 1.45, 1e-15);
    EXPECT_NEAR(b.runMax[2], 0.99 - 1.45, 1e-15);
    // The dihedral of the angle's index is a member, not the first member.
    EXPECT_NEAR(d.runMin[0], 15.0 / 57.29577951308232, 1e-12);
    // A fixed parameter records its plain value.
    EXPECT_EQ(b.runMin[1], 0.97);

    // The offset grows with the second bond; the fixed bond's range with its value.
    MolSetPrm(&m, PrmBond, 2, 1.05);
    MolSetPrm(&m, PrmBond, 1, 0.90);
    ASSERT_EQ(UpdPrmStats(), 0);
    EXPECT_NEAR(b.runMin[2], 0.99 - 1.45, 1e-15);
    EXPECT_NEAR(b.runMax[2], 1.05 - 1.45, 1e-15);
    EXPECT_EQ(b.runMin[1], 0.90);
    EXPECT_EQ(b.runMax[1], 0.97);
    EXPECT_EQ(b.runMax[0], 0.0);
}

TEST_F(PrmStats, NoGroupsRecordPlainValues)
{
    Molecule& m = HoohMolecule(PrmstatsHooh(0, 0, 0, 0, 0, 0));
    Terms(m, {{0.05, 0}, {0.07, 0}});
    m.terms.terms[1].corr = 0.003;
    ASSERT_EQ(ResTermStats(), 0);
    EXPECT_EQ(TakeLog(), " Statistics for the GED terms of 'm' have been reset.\n");
    EXPECT_EQ(m.terms.terms[0].amplStatMin, MathInfo.xmax);
    EXPECT_EQ(m.terms.terms[0].corrStatMax, -MathInfo.xmax);
    ASSERT_EQ(UpdPrmStats(), 0);
    EXPECT_EQ(PrmStatGroupNum(), 0);
    for (const GedTerm& t : m.terms.terms) {
        EXPECT_EQ(t.corrStatMin, t.corr);
        EXPECT_EQ(t.corrStatMax, t.corr);
        EXPECT_EQ(t.amplStatMin, t.ampl * t.amplFactor);
    }
    EXPECT_EQ(m.zm.angle.runMin[1], m.zm.angle.values[1]);
}

TEST_F(PrmStats, AmplitudeGroupsAsScales)
{
    Molecule& m = HoohMolecule(PrmstatsHooh(0, 0, 0, 0, 0, 0));
    Terms(m, {{0.04, 3}, {0.05, 0}, {0.10, 3}});
    m.terms.terms[0].amplFactor = 1.5;  // the group's reference is l times factor: 0.06
    ASSERT_EQ(ResTermStats(), 0);

    // As differences: the first member 0, the other l difference.
    ASSERT_EQ(UpdPrmStats(), 0);
    EXPECT_EQ(PrmStatGroupBase[0], 0.04);
    EXPECT_EQ(m.terms.terms[0].amplStatMin, 0.0);
    EXPECT_NEAR(m.terms.terms[2].amplStatMax, 0.10 - 0.04, 1e-15);

    // As scales: the first member 1.0, the other its ratio to it.
    ASSERT_EQ(ResTermStats(), 0);
    Cfg.GedVarAmplScale = 1;
    ASSERT_EQ(UpdPrmStats(), 0);
    EXPECT_NEAR(PrmStatGroupBase[0], 0.06, 1e-15);
    EXPECT_EQ(m.terms.terms[0].amplStatMin, 1.0);
    EXPECT_EQ(m.terms.terms[0].amplStatMax, 1.0);
    EXPECT_NEAR(m.terms.terms[2].amplStatMin, 0.10 / 0.06, 1e-14);
    EXPECT_EQ(m.terms.terms[1].amplStatMin, 0.05);  // ungrouped: its value

    // A zero amplitude cannot scale the others.
    m.terms.terms[0].ampl = 0.0;
    EXPECT_EXIT(UpdPrmStats(), testing::ExitedWithCode(1),
                Literal("UpdPrmStats> Amplitude 0.000000e+00 of group 3 cannot scale 1.000000e-01."));
}

TEST_F(PrmStats, NothingToResetWritesNothing)
{
    HoohMolecule(PrmstatsHooh(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(ResTermStats(), 0);
    EXPECT_EQ(TakeLog(), "");
    MolAllocAll(0);
    EXPECT_EQ(UpdPrmStats(), 0);
    EXPECT_EQ(TakeLog(), " Warning! No variables have been found.\n");
}

// The release at the end of a run empties the group table and the last refinement.
TEST_F(PrmStats, ReleasedAtTheEnd)
{
    HoohMolecule(PrmstatsHooh(2, 0, 2, 0, 0, 0));
    ASSERT_EQ(UpdPrmStats(), 0);
    ASSERT_EQ(PrmStatGroupNum(), 1);
    LastLsq = std::make_unique<LsqState>();
    LastLsq->groups.resize(2);
    FreeAll();
    EXPECT_EQ(PrmStatGroupNum(), 0);
    EXPECT_EQ(LastLsq, nullptr);
    EXPECT_TRUE(MolList.empty());
    FreeAll();
}
