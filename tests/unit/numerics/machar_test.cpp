// The machine constants of IEEE 754 double precision, measured with the traps on.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "core/settings.h"
#include "numerics/machar.h"

TEST(Machar, IeeeDoubleValues)
{
    MachineInfo m;
    machar(&m.ibeta, &m.it, &m.irnd, &m.ngrd, &m.machep, &m.negep, &m.iexp, &m.minexp, &m.maxexp,
           &m.eps, &m.epsneg, &m.xmin, &m.xmax);
    EXPECT_EQ(m.ibeta, 2);
    EXPECT_EQ(m.it, 53);
    EXPECT_EQ(m.irnd, 5);
    EXPECT_EQ(m.ngrd, 0);
    EXPECT_EQ(m.machep, -52);
    EXPECT_EQ(m.negep, -53);
    EXPECT_EQ(m.iexp, 11);
    EXPECT_EQ(m.minexp, -1022);
    EXPECT_EQ(m.maxexp, 1024);
    EXPECT_EQ(m.eps, 2.220446049250313e-16);
    EXPECT_EQ(m.epsneg, 1.1102230246251565e-16);
    // The smallest normalised double, not the smallest subnormal one.
    EXPECT_EQ(m.xmin, 2.2250738585072014e-308);
    EXPECT_EQ(m.xmax, 1.7976931348623157e+308);
    EXPECT_EQ(m.xmax, DBL_MAX);
}

TEST(Machar, StartupSettingsFollowFromEpsilon)
{
    EXPECT_EQ(Cfg.SVDTol, 2.220446049250313e-13);
    EXPECT_EQ(Cfg.LsqGrdTol, std::pow(2.220446049250313e-16, 0.33));
    EXPECT_NEAR(Cfg.LsqGrdTol, 6.5e-6, 1e-6);
}
