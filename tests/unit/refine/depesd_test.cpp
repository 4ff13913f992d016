// Standard deviations of dependent quantities: without a usable refinement
// propagated from the sigmas of the molecule's own z-matrix groups, else from the
// refinement's covariance.
#include <gtest/gtest.h>

#include <memory>

#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "refine/depesd.h"
#include "refine/lsqstate.h"
#include "run/interp.h"
#include "tests/unit/inputfile.h"
#include "tests/unit/support/process.h"

// Both O-H bonds share group 2; the group takes the sigma of its first parameter
// (0.01, not 0.02) and moves both bonds. So r(O,H) has 0.01 and r(H,H) =
// 2 r sin(a/2) has 0.01 * 2 sin(52.26 deg) = 0.0158159 (hand computation); the
// angle does not depend on the group.
TEST(DepPrmEsd, FallbackFromZmatrixGroups)
{
    TempDir dir;
    WriteFile(dir.file("run.inp"), "BASE READ <base> </base>\n"
                                   "ZMATRIX water FREEZM <zw> </zw>\n"
                                   "PRINT BOND water 1 2\n"
                                   "PRINT BOND water 1 3\n"
                                   "PRINT BOND water 2 3\n"
                                   "STOP\n"
                                   "<base>\nmolecules water\n</base>\n"
                                   "<water>\nformula H2O\n</water>\n"
                                   "<zw>\nO\nH 1 roh1\nH 1 roh2 2 ahoh\n"
                                   "roh1 0.9572 0.01 2\nroh2 0.9572 0.02 2\nahoh 104.52\n</zw>\n");
    ProcResult r = RunVorn({"-t", "1", "run.inp"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string log = ReadFile(dir.file("run_1.log"));
    EXPECT_NE(log.find("Distance(1,2): r_c=0.9572000000  r_a=0.9572000000  r_g=0.9572000000  (1.0sigma=1.00e-02)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Distance(1,3): r_c=0.9572000000  r_a=0.9572000000  r_g=0.9572000000  (1.0sigma=1.00e-02)"),
              std::string::npos);
    EXPECT_NE(log.find("Distance(2,3): r_c=1.5139006545  r_a=1.5139006545  r_g=1.5139006545  (1.0sigma=1.58e-02)"),
              std::string::npos);
}

// A refinement that kept groups but no covariance (the optimisation of weights
// keeps none) cannot give deviations: the molecule's own sigmas stand, as they do
// before any refinement, instead of a deviation of 0.
TEST(DepPrmEsd, GroupsWithoutCovarianceFallBackToTheSigmas)
{
    FreshRun();
    UseInput("BASE READ <base> </base>\nZMATRIX water FREEZM <zw> </zw>\nGOTO fields\n"
             "<base>\nmolecules water\n</base>\n<water>\nformula H2O\n</water>\n"
             "<zw>\nO\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.9572 0.01 2\nahoh 104.52\n</zw>\n");
    RunCommands(InpPath);
    LastLsq = std::make_unique<LsqState>();
    LastLsq->kind = LsqStructure;
    LastLsq->groups.resize(1);
    LastLsq->groups[0].type = PrmBond;
    LastLsq->groups[0].group = 2;
    LastLsq->groups[0].Mp = &MolList[0];
    Molecule* w = &MolList[0];
    MinDepPrmEsd(1, DepDistance, w, -1, -1, -1, -1);
    EXPECT_NEAR(MinDepPrmEsd(0, DepDistance, w, 0, 1, -1, -1), 0.01, 1e-9);
    MinDepPrmEsd(-1, DepDistance, w, -1, -1, -1, -1);

    // With a covariance the group's variance gives the deviation.
    LastLsq->covar = dmatrix1(1, 1);
    LastLsq->covar[1][1] = 4e-6;
    MinDepPrmEsd(1, DepDistance, w, -1, -1, -1, -1);
    EXPECT_NEAR(MinDepPrmEsd(0, DepDistance, w, 0, 1, -1, -1), 2e-3, 1e-9);
    MinDepPrmEsd(-1, DepDistance, w, -1, -1, -1, -1);
    LsqFreeLast();
    MolFreeAll();
}
