// Electron wavelength and voltage: textbook values, the round trip and the refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "intensity/wavelength.h"

// Reference values: tests/fixtures/wavelength_ref.py (relativistic de Broglie
// wavelength with the CODATA constants of scipy).
TEST(Wavelength, KnownVoltages)
{
    EXPECT_NEAR(LambdaToU(0.05), 56.9871878115, 5e-9);
    struct {
        double U, lambda;
    } cases[] = {
        {10.0, 0.1220469503}, {60.0, 0.0486606050}, {90.0, 0.0391916096},
        {100.0, 0.0370143661}, {200.0, 0.0250793405},
    };
    for (const auto& c : cases) EXPECT_NEAR(UToLambda(c.U), c.lambda, 1e-10) << c.U;
    EXPECT_NEAR(RelGamma(100.0), 1.19569512, 5e-9);
    EXPECT_NEAR(RelBeta(100.0), 0.54822086, 5e-9);
    EXPECT_EQ(RelBeta(0.0), 0.0);
}

TEST(Wavelength, RoundTrip)
{
    for (double U = 0.5; U < 2000.0; U *= 1.37) {
        double back = LambdaToU(UToLambda(U));
        EXPECT_NEAR(back / U, 1.0, 1e-12) << U;
    }
    for (double lam : {0.01, 0.037, 0.05, 0.12, 1.0}) EXPECT_NEAR(UToLambda(LambdaToU(lam)) / lam, 1.0, 1e-12);
}

TEST(Wavelength, RefusedValues)
{
    // Not positive, or so far out that the voltage under- or overflows: refused, never trapped.
    for (double lam : {0.0, -0.05, 1e-200, 1e200, double(INFINITY)}) {
        EXPECT_EXIT(LambdaToU(lam), testing::ExitedWithCode(1), "Invalid Lambda=") << lam;
    }
    EXPECT_EXIT(LambdaToU(-0.05), testing::ExitedWithCode(1), "Invalid Lambda=-0\\.05000000\n");
    EXPECT_EXIT(UToLambda(0.0), testing::ExitedWithCode(1), "Invalid U=0\\.000000e\\+00\n");
    EXPECT_EXIT(UToLambda(1e300), testing::ExitedWithCode(1), "Invalid U=1\\.000000e\\+300\n");
}
