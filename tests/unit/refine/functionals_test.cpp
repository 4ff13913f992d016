// The functionals besides the sM(s) curves, run in this process: the REGPRM reader
// and the regularisation of groups, the rotational constants of CO and water, their
// registration over isotopologues, and the geometric restraints. Every expected
// number is a hand computation from the input values (given beside each test).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/runstate.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "numerics/machar.h"
#include "refine/geomderiv.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"
#include "refine/minexpdata.h"
#include "refine/minfunc.h"
#include "refine/regprm.h"
#include "run/interp.h"
#include "tests/unit/intensity/scat_fixture.h"

namespace {
constexpr double FunctionalsRad = 3.141592653589793 / 180.0;

class Functionals : public ScatTest {
protected:
    void TearDown() override
    {
        LsqFreeLast();
        RegPrmFree(RegPrms);
        RegPrms = RegPrmSet{};
        ScatTest::TearDown();
    }

    // Runs the commands, then the fields after a GOTO to a label that never comes.
    static void Run(const std::string& commands, const std::string& fields)
    {
        UseInput(commands + "GOTO fields\n" + fields);
        RunCommands(InpPath);
    }

    static const MinPrm& Group(int k) { return LastLsq->groups[static_cast<std::size_t>(k)]; }
};

// CO from its z-matrix with the bond as group 1 at r0.
std::string CoFields(const std::string& base, const std::string& co, double r0 = 1.10)
{
    return "<base>\nmolecules co\n" + base + "</base>\n<co>\nformula CO\n" + co + "</co>\n<zc>\nC\nO 1 rco\nrco " +
           std::to_string(r0) + " 0.0 1\n</zc>\n";
}
// Tolerances that let a refinement run to the bottom.
const char* const FunctionalsTight = "MaxIter 200\nLsqAddTol 1.0e-12\nLsqFunTol 1.0e-20\n";
const char* const CoCommands = "BASE READ <base> </base>\nZMATRIX co FREEZM <zc> </zc>\n";
} // namespace

// Lines of the field by line: entries keep their order, further words are ignored,
// groups are decimal; a field without entries or with an empty line fails, and a
// failed read leaves no entry of the earlier set behind.
TEST_F(Functionals, RegPrmReaderTakesThreeNumbersALine)
{
    Run("", "<r1>\n# groups\n3 1.52 0.01\n5 -0.3 0.05 extra\n010 7 1e-2\n</r1>\n"
            "<r2>\n# only a comment\n</r2>\n<r3>\n3 1.52 0.01\n\n</r3>\n<r4>\n3 1.52\n</r4>\n"
            "<r5>\n3 1.0e999 0.01\n</r5>\n<r6>\n99999999999 1.0 0.01\n</r6>\n<r7>\n3 nan 0.01\n</r7>\n");
    ASSERT_EQ(ReadRegPrm(InpPath, "<r1>", "</r1>"), 0);
    ASSERT_EQ(RegPrms.count, 3);
    EXPECT_EQ(RegPrms.defined, 1);
    EXPECT_EQ(RegPrms.group, (std::vector<std::int32_t>{3, 5, 10}));
    EXPECT_EQ(RegPrms.value, (std::vector<double>{1.52, -0.3, 7.0}));
    EXPECT_EQ(RegPrms.sigma, (std::vector<double>{0.01, 0.05, 0.01}));

    const struct {
        const char* open;
        const char* close;
        const char* message;
    } failures[] = {
        {"<r2>", "</r2>", "  No regularization parameters were found.\n"},
        {"<r3>", "</r3>", "Invalid string: \n"},
        {"<r4>", "</r4>", "Invalid string: 3 1.52\n"},
        {"<r9>", "</r9>", "  Opening tag '<r9>' has not been found!\n"},
        // Numbers beyond the doubles or the group numbers are invalid, never a signal.
        {"<r5>", "</r5>", "Invalid string: 3 1.0e999 0.01\n"},
        {"<r6>", "</r6>", "Invalid string: 99999999999 1.0 0.01\n"},
        {"<r7>", "</r7>", "Invalid string: 3 nan 0.01\n"},
    };
    for (const auto& f : failures) {
        ASSERT_EQ(ReadRegPrm(InpPath, "<r1>", "</r1>"), 0);
        TakeLog();
        EXPECT_EQ(ReadRegPrm(InpPath, f.open, f.close), 1) << f.open;
        EXPECT_NE(TakeLog().find(f.message), std::string::npos) << f.open;
        EXPECT_EQ(RegPrms.count, 0) << f.open;
        EXPECT_EQ(RegPrms.defined, 0) << f.open;
        EXPECT_TRUE(RegPrms.group.empty()) << f.open;
    }
}

// Two targets of one bond group, (1.52, 0.01) and (1.55, 0.02): the refined value is
// their weighted mean (1.52/1e-4 + 1.55/4e-4) / 12500 = 1.526 with X^2 = RegAlpha
// (0.6^2 + 1.2^2) = 1.8 RegAlpha; under relative weighting the ESD is
// sqrt(1.8 / 12500) = 0.012 whatever RegAlpha, under absolute weighting
// 1 / sqrt(12500 RegAlpha).
TEST_F(Functionals, RegPrmPullsAGroupToTheWeightedMeanOfItsTargets)
{
    const struct {
        const char* settings;
        double alpha;
        double esd;
    } cases[] = {
        {"RegAlpha 1.0\n", 1.0, 0.012},
        {"RegAlpha 4.0\n", 4.0, 0.012},
        {"RegAlpha 1.0\nMinAbsWeighting 1\n", 1.0, 8.94427191e-3},
        {"RegAlpha 4.0\nMinAbsWeighting 1\n", 4.0, 4.47213595e-3},
    };
    for (const auto& c : cases) {
        FreshRun();
        Run(std::string(CoCommands) + "REGPRM INPVORN <reg> </reg>\nMINIMIZE REGPRM\n",
            CoFields(std::string(FunctionalsTight) + c.settings, "") + "<reg>\n1 1.52 0.01\n1 1.55 0.02\n</reg>\n");
        ASSERT_TRUE(LastLsq) << c.settings;
        EXPECT_EQ(LastLsq->regPrmCount, 2);
        EXPECT_EQ(LastLsq->dataCount, 2u);
        EXPECT_NEAR(MolQueryPrm(&MolList[0], PrmBond, 0), 1.526, 1e-7) << c.settings;
        EXPECT_NEAR(LastLsq->x2Reg, 1.8 * c.alpha, 1e-6) << c.settings;
        EXPECT_NEAR(Group(0).esd, c.esd, 1e-6 * c.esd) << c.settings;
        LsqFreeLast();
    }
}

// A dihedral target of 179 deg against a value of -179 deg is 2 deg away, not 358;
// one of -175 against 175 is 10 deg away. sigma 1 deg: X^2 = 4 and 100, and the
// right-hand side of the normal equations is w r = (-2 deg) / (1 deg)^2.
TEST_F(Functionals, RegPrmWrapsDihedralDeviations)
{
    for (auto [value, target, x2, beta] :
         {std::tuple{-179.0, 179.0, 4.0, -2.0 / FunctionalsRad}, std::tuple{175.0, -175.0, 100.0, 10.0 / FunctionalsRad}}) {
        FreshRun();
        Run("BASE READ <base> </base>\nZMATRIX hooh FREEZM <z> </z>\nREGPRM INPVORN <reg> </reg>\n"
            "MINIMIZE REGPRM\n",
            "<base>\nmolecules hooh\nMaxIter 0\n</base>\n<hooh>\nformula H2O2\n</hooh>\n"
            "<z>\nO\nO 1 1.45\nH 1 0.97 2 100.0\nH 2 0.97 1 100.0 3 dih\ndih " +
                std::to_string(value) + " 0.0 1\n</z>\n<reg>\n1 " + std::to_string(target) + " 1.0\n</reg>\n");
        ASSERT_TRUE(LastLsq);
        EXPECT_NEAR(LastLsq->x2Reg, x2, 1e-9 * x2) << value;
        RealMat alpha = dmatrix1(1, 1);
        RealVec b = dvector(1, 1);
        LsqAlphaBeta(1, alpha, b, LastLsq.get());
        EXPECT_NEAR(b[1], beta, 1e-9 * std::fabs(beta)) << value;
        EXPECT_NEAR(alpha[1][1], 1.0 / (FunctionalsRad * FunctionalsRad), 1e-6) << value;
        LsqFreeLast();
    }
}

// CO, B0 = 57635.968 MHz, masses 12 and 15.9949146221: mu = 6.8562086 amu and
// r = sqrt(505379.00896678795 / (B0 mu)) = 1.1308885 A; there dB/dr = -2 B / r.
// One constant and one group leave no spread: its ESD is 0.
TEST_F(Functionals, RotConstRefinesTheBondOfCarbonMonoxide)
{
    Run(std::string(CoCommands) + "MINIMIZE ROTCONST\n",
        CoFields(FunctionalsTight, "RotConstModel rrpatm\nRotB_exp_value 57635.968\nRotB_exp_stdev 0.001\n"));
    ASSERT_TRUE(LastLsq);
    ASSERT_EQ(LastLsq->rotCount(), 1);
    const double r = MolQueryPrm(&MolList[0], PrmBond, 0);
    EXPECT_NEAR(r, 1.1308885, 1e-7);
    EXPECT_EQ(LastLsq->rotEsd, 0.0);
    MinRotConstDeriv(LastLsq.get(), 0);
    const double B = MolList[0].rot.rotB.model;
    EXPECT_NEAR(LastLsq->rotDeriv[0][0], -2.0 * B / r, 1e-6 * 2.0 * B / r);
    EXPECT_NEAR(LastLsq->rotDeriv[0][0], -101930.0, 1.0);
    EXPECT_EQ(MolQueryPrm(&MolList[0], PrmBond, 0), r);  // the group is put back exactly
}

// Water with the rigid-rotor constants of r = 0.9572 A, 104.52 deg (822482.6492727,
// 437589.9111437, 285626.4954246 MHz, the numpy figures of the ROTCONST report case)
// measured 1, -2 and 2 MHz above them: with one group the ESD is sqrt(9 / 2), the
// RMSD sqrt(9 / 3), MaxD 2. Without any measured constant every figure is 0.
TEST_F(Functionals, RotConstAgreementFigures)
{
    const std::string zm = "<zw>\nO\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.9572 0.0 1\nahoh 104.52\n</zw>\n";
    const std::string cmds = "BASE READ <base> </base>\nZMATRIX water FREEZM <zw> </zw>\nMINIMIZE ROTCONST\n";
    Run(cmds, "<base>\nmolecules water\nMaxIter 0\n</base>\n<water>\nformula H2O\nRotConstModel rrpatm\n"
              "RotA_exp_value 822483.6492727\nRotB_exp_value 437587.9111437\nRotC_exp_value 285628.4954246\n"
              "</water>\n" + zm);
    ASSERT_TRUE(LastLsq);
    ASSERT_EQ(LastLsq->rotCount(), 3);
    EXPECT_NEAR(LastLsq->rotEsd, std::sqrt(4.5), 1e-6);
    EXPECT_NEAR(LastLsq->rotRmsd, std::sqrt(3.0), 1e-6);
    EXPECT_NEAR(LastLsq->rotMaxD, 2.0, 1e-6);
    EXPECT_NEAR(LastLsq->rotWrmsd, std::sqrt(3.0), 1e-6);  // unit standard deviations

    FreshRun();
    LsqFreeLast();
    Run(cmds, "<base>\nmolecules water\nMaxIter 0\n</base>\n<water>\nformula H2O\n</water>\n" + zm);
    ASSERT_TRUE(LastLsq);
    EXPECT_EQ(LastLsq->rotCount(), 0);
    EXPECT_EQ(LastLsq->x2Rot, 0.0);
    EXPECT_EQ(LastLsq->rotRmsd, 0.0);
    EXPECT_EQ(LastLsq->rotWrmsd, 0.0);
    EXPECT_EQ(LastLsq->rotEsd, 0.0);
}

// The parent's measured axes first, then each isotopologue's in order; an axis
// measured as 0 is not registered.
TEST_F(Functionals, RotConstsOfIsotopologuesFollowTheirParent)
{
    Molecules({{"w", "H2O"}});
    Molecule& w = Mol(0);
    w.isotopologueArray.resize(2);
    double v = 1000.0;
    for (Molecule* m : {&w, &w.isotopologueArray[0], &w.isotopologueArray[1]})
        for (RotConstAxis* ax : {&m->rot.rotA, &m->rot.rotB, &m->rot.rotC}) {
            ax->expValue = v++;
            ax->expStdev = 1.0;
        }
    LsqState st;
    st.funcs = FuncRotConst;
    st.groups.resize(1);
    ASSERT_EQ(MinInitExpData(&st, nullptr), 0);
    ASSERT_EQ(st.rotCount(), 9);
    EXPECT_EQ(st.dataCount, 9u);
    EXPECT_EQ(st.rotExp[0], &w.rot.rotA.expValue);
    EXPECT_EQ(st.rotModel[2], &w.rot.rotC.model);
    EXPECT_EQ(st.rotExp[3], &w.isotopologueArray[0].rot.rotA.expValue);
    EXPECT_EQ(st.rotSigma[8], &w.isotopologueArray[1].rot.rotC.expStdev);
    ASSERT_EQ(st.rotDeriv.size(), 1u);
    EXPECT_EQ(st.rotDeriv[0].size(), 9u);

    w.isotopologueArray[0].rot.rotB.expValue = 0.0;
    LsqFree(st);
    st.kind = 0;
    st.groups.resize(1);
    ASSERT_EQ(MinInitExpData(&st, nullptr), 0);
    EXPECT_EQ(st.rotCount(), 8);
    EXPECT_EQ(st.rotExp[4], &w.isotopologueArray[0].rot.rotC.expValue);
}

// A restraint r(C,O) = 1.12 (0.01) and a target 1.14 (0.01) of the same group meet
// half-way.
TEST_F(Functionals, RestraintAndTargetMeetHalfway)
{
    Run(std::string(CoCommands) + "RESTRGEOM co INPVORN <rg> </rg>\nREGPRM INPVORN <reg> </reg>\n"
                                  "MINIMIZE REGPRM+RESTRGEOM\n",
        CoFields(FunctionalsTight, "") + "<rg>\nbond 1 2 1.12 0.01\n</rg>\n<reg>\n1 1.14 0.01\n</reg>\n");
    ASSERT_TRUE(LastLsq);
    EXPECT_EQ(LastLsq->restrTotal, 1);
    EXPECT_EQ(LastLsq->dataCount, 2u);
    EXPECT_NEAR(MolQueryPrm(&MolList[0], PrmBond, 0), 1.13, 1e-7);
    EXPECT_NEAR(LastLsq->x2Restr, 1.0, 1e-6);
    EXPECT_NEAR(LastLsq->x2Reg, 1.0, 1e-6);
}

// Restraints of HOOH at r(O,O) 1.45, r(O,H) 0.97, angles 100 deg and the torsion
// -179 deg: a distance 0.02 off with sigma 0 (weight 1, announced), an angle 1 deg
// off, a torsion target of 179 deg (2 deg away across 180). The categories count
// and weigh them apart; all angles together hold two.
TEST_F(Functionals, RestraintCategoriesAndZeroSigmaWarning)
{
    Run("BASE READ <base> </base>\nZMATRIX hooh FREEZM <z> </z>\nRESTRGEOM hooh INPVORN <rg> </rg>\n"
        "MINIMIZE RESTRGEOM\n",
        "<base>\nmolecules hooh\nMaxIter 0\n</base>\n<hooh>\nformula H2O2\n</hooh>\n"
        "<z>\nO\nO 1 roo\nH 1 0.97 2 100.0\nH 2 0.97 1 100.0 3 -179.0\nroo 1.45 0.0 1\n</z>\n"
        "<rg>\nbond 1 2 1.47\nangle 3 1 2 101.0 0.5\ntorsion 3 1 2 4 179.0 1.0\n</rg>\n");
    const std::string log = TakeLog();
    EXPECT_NE(log.find("Warning! The following restraining geometrical parameters of 'hooh'\n have zero standard "
                       "deviations, which will be assumed as equal to 1.0:\n  1 distance 1 2  1.470000e+00\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Restraining geometrical parameters:\n  N=3 for hooh\n  RestrGeomAlpha=1.000000e+00\n"),
              std::string::npos);
    EXPECT_NE(log.find("  Distances (Angstroms):     initial MaxD=2.00e-02  RMSD=2.00e-02  WRMSD=2.00e-02  N=1\n"),
              std::string::npos);
    EXPECT_NE(log.find("  Angles (degrees):          initial MaxD=1.00e+00  RMSD=1.00e+00  WRMSD=1.00e+00  N=1\n"),
              std::string::npos);
    EXPECT_NE(log.find("  Torsions (degrees):        initial MaxD=2.00e+00  RMSD=2.00e+00  WRMSD=2.00e+00  N=1\n"),
              std::string::npos);
    EXPECT_NE(log.find("  Out-of-plane (degrees):    initial MaxD=0.00e+00  RMSD=0.00e+00  WRMSD=0.00e+00  N=0\n"),
              std::string::npos);
    // All angles: RMSD sqrt((1 + 4) / 2) deg; weights 4 and 1 per deg^-2:
    // WRMSD sqrt((4 * 1 + 1 * 4) / 5) deg.
    EXPECT_NE(log.find("  All angles (degrees):      initial MaxD=2.00e+00  RMSD=1.58e+00  WRMSD=1.26e+00  N=2\n"),
              std::string::npos);
    ASSERT_TRUE(LastLsq);
    EXPECT_EQ(LastLsq->restrCount[0], 3);
    // X^2 = 0.02^2 * 1 + (1 deg / 0.5 deg)^2 + (2 deg / 1 deg)^2.
    EXPECT_NEAR(LastLsq->x2Restr, 0.0004 + 4.0 + 4.0, 1e-9);
}

// A torsion restraint across 180 deg: the target 179 deg is 2 deg from -179 deg, the
// wrapped differences give the derivative 1, and the refinement of the dihedral
// reaches the target in a few steps (at -181 deg, the same torsion).
TEST_F(Functionals, TorsionRestraintAcross180Degrees)
{
    Run("BASE READ <base> </base>\nZMATRIX hooh FREEZM <z> </z>\nRESTRGEOM hooh INPVORN <rg> </rg>\n"
        "MINIMIZE RESTRGEOM\n",
        "<base>\nmolecules hooh\n" + std::string(FunctionalsTight) + "</base>\n<hooh>\nformula H2O2\n</hooh>\n"
        "<z>\nO\nO 1 1.45\nH 1 0.97 2 100.0\nH 2 0.97 1 100.0 3 dih\ndih -179.0 0.0 1\n</z>\n"
        "<rg>\ntorsion 3 1 2 4 179.0 1.0\n</rg>\n");
    ASSERT_TRUE(LastLsq);
    EXPECT_NEAR(MolQueryPrm(&MolList[0], PrmDihedral, 0) / FunctionalsRad, -181.0, 1e-6);
    EXPECT_NEAR(LastLsq->x2Restr, 0.0, 1e-12);
    EXPECT_LT(LastLsq->restrMaxD[3], 1e-8);
}
