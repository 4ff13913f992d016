// The large-amplitude coordinate, the readiness tests and the Boltzmann weights of
// the pseudoconformers, against closed forms (RT = 8.31446261815324 J/(mol K) x
// 298.15 K; the 3 kJ/mol case from tests/fixtures/potential_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/settings.h"
#include "molecule/gedterms.h"
#include "molecule/zmatrix.h"
#include "tests/unit/vibration/dyn_fixture.h"
#include "vibration/dynweights.h"
#include "vibration/potential.h"

namespace {
class DynWeights : public testing::Test {
protected:
    void SetUp() override
    {
        FreshRun();
        Cfg.TemperatureGiven = 1;
    }
    void TearDown() override { MolFreeAll(); }

    // A potential of the type with these coefficients, read and ready.
    static void Potential(Molecule& d, int type, const std::vector<double>& coefs)
    {
        d.pot.PotType = type;
        d.pot.PotCoefNum = static_cast<int>(coefs.size());
        d.pot.potCoefs.assign(coefs.size(), PotCoef{});
        for (std::size_t k = 0; k < coefs.size(); k++) d.pot.potCoefs[k].value = coefs[k];
        d.pot.potReady = 1;
        d.pot.DynGeomDone = 1;
    }
    static double w(const Molecule& d, int i) { return d.children[static_cast<std::size_t>(i)].molx; }
};

const double DynweightsRT = GasConstant * 298.15 * 0.001;
} // namespace

// The first parameter with a negative group, dihedrals first, then angles, bonds and
// Cartesian parameters; DynCoordSet writes only the group -1 ones.
TEST_F(DynWeights, Coordinate)
{
    Molecule m;
    MolInit(m);
    ZmFamily* fams[] = {&m.zm.bond, &m.zm.angle, &m.zm.dihedral, &m.zm.cart};
    for (ZmFamily* f : fams) {
        f->values = {1.0, 2.0};
        f->groups = {0, 0};
    }
    m.zm.nBond = m.zm.nAngle = m.zm.nDihedral = m.zm.nCart = 2;
    EXPECT_EQ(DynCoordGet(&m), 0.0);
    m.zm.cart.groups[1] = -1;
    m.zm.cart.values[1] = 4.5;
    EXPECT_EQ(DynCoordGet(&m), 4.5);
    m.zm.bond.groups[1] = -3;
    m.zm.bond.values[1] = 3.5;
    EXPECT_EQ(DynCoordGet(&m), 3.5);
    m.zm.angle.groups[0] = -1;
    m.zm.angle.values[0] = 2.5;
    EXPECT_EQ(DynCoordGet(&m), 2.5);
    m.zm.dihedral.groups[1] = -1;
    m.zm.dihedral.values[1] = 1.5;
    EXPECT_EQ(DynCoordGet(&m), 1.5);
    // A parameter beyond the family's count does not count.
    m.zm.nDihedral = 1;
    EXPECT_EQ(DynCoordGet(&m), 2.5);

    DynCoordSet(&m, -0.25);
    EXPECT_EQ(m.zm.angle.values[0], -0.25);
    EXPECT_EQ(m.zm.cart.values[1], -0.25);
    EXPECT_EQ(m.zm.bond.values[1], 3.5);       // group -3
    EXPECT_EQ(m.zm.dihedral.values[1], 1.5);   // beyond the count
    EXPECT_EQ(m.zm.angle.values[1], 2.0);
}

// Each test asks every basic pseudoconformer (not the added ones) for its part.
TEST_F(DynWeights, Readiness)
{
    Molecule& d = DynInMemory({0.0, 1.0}, 1);
    EXPECT_EQ(DynPrmReady(&d), 0);
    EXPECT_EQ(DynAmplReady(&d), 0);
    EXPECT_EQ(DynGfunReady(&d), 0);
    for (int i = 0; i < 2; i++) {
        d.children[static_cast<std::size_t>(i)].zm.zmFlags = ZmMade;
        d.children[static_cast<std::size_t>(i)].terms.termFlags = TermsAmplReady;
        d.children[static_cast<std::size_t>(i)].scat.scatReady = 1;
        EXPECT_EQ(DynPrmReady(&d), i);
        EXPECT_EQ(DynAmplReady(&d), i);
        EXPECT_EQ(DynGfunReady(&d), i);
    }
    d.basicPsconfCount = 0;
    d.children[0].zm.zmFlags = 0;
    EXPECT_EQ(DynPrmReady(&d), 1);
}

// Boltzmann weights against closed forms: energies 0 and 3 kJ/mol; equal energies
// with degeneracies 1 and 2; a Cos2 whose values at the pseudoconformers are 5 and
// 8 kJ/mol loses 5 from c0; a Spline is used as it is.
TEST_F(DynWeights, Weights)
{
    Molecule& d = DynInMemory({0.0, 1.0}, 0);
    Potential(d, PotPolynom, {0.0, 3.0});
    DynCalcWeights(&d);
    EXPECT_NEAR(w(d, 0), 0.770332, 5e-7);
    EXPECT_NEAR(w(d, 1), 0.229668, 5e-7);
    EXPECT_NEAR(d.pot.DynPartSum, 1.0 + std::exp(-3.0 / DynweightsRT), 1e-15);

    Potential(d, PotPolynom, {0.0, 0.0});
    d.children[1].sing = 2;
    DynCalcWeights(&d);
    EXPECT_NEAR(w(d, 0), 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(w(d, 1), 2.0 / 3.0, 1e-15);
    EXPECT_EQ(d.pot.DynPartSum, 3.0);
    d.children[1].sing = 1;

    // cos 0 = 1, cos pi = -1: c0 + c1 cos x is 5 at 0 and 8 at pi for c0 = 6.5, c1 = -1.5.
    d.children[1].zm.dihedral.values[0] = M_PI;
    Potential(d, PotCos2, {6.5, -1.5});
    DynCalcWeights(&d);
    EXPECT_NEAR(d.pot.potCoefs[0].value, 1.5, 1e-15);
    EXPECT_NEAR(w(d, 0), 1.0 / (1.0 + std::exp(-3.0 / DynweightsRT)), 1e-15);
    DynCalcWeights(&d);  // the lowest is at 0 now: nothing more is taken off
    EXPECT_NEAR(d.pot.potCoefs[0].value, 1.5, 1e-15);

    // A Spline through (0, 2) and (pi, 5): not shifted, so exp(-2/RT) and exp(-5/RT).
    Potential(d, PotSpline, {0.0});
    d.pot.PotSpline.x = RealVec(1, 2);
    d.pot.PotSpline.V = RealVec(1, 2);
    d.pot.PotSpline.y2 = RealVec(1, 2);
    d.pot.PotSpline.x[2] = M_PI;
    d.pot.PotSpline.V[1] = 2.0;
    d.pot.PotSpline.V[2] = 5.0;
    DynCalcWeights(&d);
    EXPECT_NEAR(d.pot.DynPartSum, std::exp(-2.0 / DynweightsRT) + std::exp(-5.0 / DynweightsRT), 1e-15);
    EXPECT_EQ(d.pot.PotSpline.V[1], 2.0);
    EXPECT_NEAR(w(d, 1), 1.0 / (1.0 + std::exp(3.0 / DynweightsRT)), 1e-15);
}

// Without a potential, or before the added pseudoconformers have geometry, the mole
// fractions keep their values.
TEST_F(DynWeights, UpdateNeedsPotentialAndGeometry)
{
    Molecule& d = DynInMemory({0.0, 1.0}, 0);
    d.children[0].molx = 0.4;
    d.children[1].molx = 0.6;
    Potential(d, PotPolynom, {0.0, 3.0});
    d.pot.potReady = 0;
    DynUpdateWeights(&d);
    EXPECT_EQ(w(d, 0), 0.4);
    d.pot.potReady = 1;
    d.pot.DynGeomDone = 0;
    DynUpdateWeights(&d);
    EXPECT_EQ(w(d, 0), 0.4);
    d.pot.DynGeomDone = 1;
    DynUpdateWeights(&d);
    EXPECT_NEAR(w(d, 0), 0.770332, 5e-7);
}

// A temperature that is not given or 0, energies whose Boltzmann factors leave the
// double range either way, and an energy that is no number end the run.
TEST_F(DynWeights, Refusals)
{
    Molecule& d = DynInMemory({0.0, 1.0}, 0);
    Potential(d, PotGauss, {1.0e6, 0.5, 100.0});
    EXPECT_EXIT(DynCalcWeights(&d), testing::ExitedWithCode(1),
                Literal("Cannot calculate weights of pseudoconformers for 'dyn': every Boltzmann factor "
                        "underflows at T=298.15 K."));
    Potential(d, PotGauss, {-1.0e6, 0.5, 100.0});
    EXPECT_EXIT(DynCalcWeights(&d), testing::ExitedWithCode(1),
                Literal("Cannot calculate weights of pseudoconformers for 'dyn': the partition sum "
                        "overflows at T=298.15 K."));
    d.children[1].zm.dihedral.values[0] = 1e5;
    Potential(d, PotPolynom, {0.0, 0.0, 1e300});
    EXPECT_EXIT(DynCalcWeights(&d), testing::ExitedWithCode(1),
                Literal("Cannot calculate weights of pseudoconformers for 'dyn': the energy of 'b2' "
                        "(x=1.000000e+05) is inf."));
    Potential(d, PotPolynom, {0.0, 3.0});
    Cfg.Temperature = 0.0;
    EXPECT_EXIT(DynCalcWeights(&d), testing::ExitedWithCode(1),
                Literal("Cannot calculate weights of pseudoconformers for 'dyn' at T=0 K."));
    Cfg.TemperatureGiven = 0;
    EXPECT_EXIT(DynCalcWeights(&d), testing::ExitedWithCode(1),
                Literal("Cannot calculate weights of pseudoconformers for 'dyn', temperature has not been "
                        "defined."));
}
