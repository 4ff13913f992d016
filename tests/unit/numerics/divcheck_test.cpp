// The overflow-safe root of a product of variances, with the traps on: huge and tiny
// variances give the product of the roots, ordinary ones the joint root's own bits.
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/divcheck.h"

TEST(SqrtProduct, JointRootOrRootsApart)
{
    const struct {
        double a, b, want;
    } cases[] = {
        {4.0, 9.0, 6.0},
        {2.0, 3.0, std::sqrt(6.0)},           // the joint root, not sqrt(2) sqrt(3)
        {1e300, 1e300, 1e300},                // the product overflows
        {2.3e170, 2.3e170, 2.3e170},          // a variance with itself
        {1e-300, 1e300, 1.0},
        {1e-170, 1e-170, 1e-170},             // the product underflows to 0
        {0.0, 5.0, 0.0},
        {-1.0, 4.0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(SqrtProduct(c.a, c.b), c.want) << c.a << " " << c.b;
        EXPECT_EQ(SqrtProduct(c.a, c.b), SqrtProduct(c.b, c.a)) << c.a << " " << c.b;
    }
    EXPECT_EQ(SqrtProduct(2.0, 3.0), std::sqrt(6.0));
    // A subnormal variance: 2^-1070 and 2^-1000 give 2^-1035 exactly, and the
    // smallest positive variances still a positive denominator.
    EXPECT_EQ(SqrtProduct(std::ldexp(1.0, -1070), std::ldexp(1.0, -1000)), std::ldexp(1.0, -1035));
    EXPECT_GT(SqrtProduct(4.9e-324, 4.9e-324), 0.0);
}
