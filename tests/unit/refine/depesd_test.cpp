// Standard deviations of dependent quantities without a refinement: propagated
// from the sigmas of the molecule's own z-matrix groups.
#include <gtest/gtest.h>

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
