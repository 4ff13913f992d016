// Moments of inertia and rotational constants against constants computed with numpy
// (tests/fixtures/rotconst_reference.py), linear molecules in any orientation, the
// principal-axes frame, and the model constants with their corrections.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "molecule/atoms.h"
#include "molecule/inertia.h"
#include "molecule/zmatrix.h"
#include "zmtest.h"

namespace {
constexpr double mH = 1.0078250321, mC = 12.0, mO = 15.9949146221, mCl = 34.96885271;

class Inertia : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};

struct Points {
    std::vector<double> x, y, z, m;
    void add(double m0, double x0, double y0, double z0)
    {
        m.push_back(m0);
        x.push_back(x0);
        y.push_back(y0);
        z.push_back(z0);
    }
    std::int64_t n() const { return static_cast<std::int64_t>(m.size()); }
    int inert(int reorient, double& A, double& B, double& C)
    {
        return Inert(n(), x.data(), y.data(), z.data(), m.data(), reorient, A, B, C);
    }
};

Points InertiaWater()
{
    const double r = 0.9572, a = 104.52 / DegPerRad;
    Points p;
    p.add(mO, 0.0, 0.0, 0.0);
    p.add(mH, r, 0.0, 0.0);
    p.add(mH, r * std::cos(a), r * std::sin(a), 0.0);
    return p;
}

// Water from its z-matrix in a molecule of the list.
Molecule& WaterMolecule()
{
    Molecule& m = ZmMolecule("H2O");
    EXPECT_EQ(ZmFromText(m, "O\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.9572\nahoh 104.52\n"), 0);
    return m;
}
} // namespace

TEST_F(Inertia, ConstantsOfKnownMolecules)
{
    double A = 0, B = 0, C = 0;
    Points w = InertiaWater();
    ASSERT_EQ(w.inert(0, A, B, C), 0);
    EXPECT_NEAR(A, 822482.649273, 1e-5);
    EXPECT_NEAR(B, 437589.911144, 1e-5);
    EXPECT_NEAR(C, 285626.495425, 1e-5);

    Points co;
    co.add(mC, 0.0, 0.0, 0.0);
    co.add(mO, 1.128, 0.0, 0.0);
    ASSERT_EQ(co.inert(0, A, B, C), 0);
    EXPECT_EQ(A, 0.0);
    EXPECT_NEAR(B, 57931.526880, 1e-5);
    EXPECT_EQ(B, C);

    // 12C35Cl4: a spherical top.
    const double d = 1.767 / std::sqrt(3.0);
    Points ccl4;
    ccl4.add(mC, 0, 0, 0);
    ccl4.add(mCl, d, d, d);
    ccl4.add(mCl, d, -d, -d);
    ccl4.add(mCl, -d, d, -d);
    ccl4.add(mCl, -d, -d, d);
    ASSERT_EQ(ccl4.inert(0, A, B, C), 0);
    for (double v : {A, B, C}) EXPECT_NEAR(v, 1735.777219, 1e-5);

    // A single atom has no moment at all.
    Points one;
    one.add(mC, 1.0, 2.0, 3.0);
    ASSERT_EQ(one.inert(0, A, B, C), 0);
    EXPECT_EQ(A + B + C, 0.0);
}

TEST_F(Inertia, StraightMoleculesInAnyOrientationAreLinear)
{
    // CO2 along tilted axes away from the origin: the smallest moment is rounding.
    const double dirs[4][3] = {{1, 1, 1}, {0.3, -0.8, 0.52}, {-0.01, 0.7, 0.2}, {2, 3, 5}};
    for (const auto& dv : dirs) {
        const double len = std::sqrt(dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2]);
        Molecule& m = ZmMolecule("CO2");
        MolInitAtoms(&m, 3);
        const double mass[3] = {mO, mC, mO};
        for (int a = 0; a < 3; a++) {
            const double s = 1.16 * (a - 1) / len;
            m.atoms.x[a] = 3.1 + s * dv[0];
            m.atoms.y[a] = -2.7 + s * dv[1];
            m.atoms.z[a] = 0.4 + s * dv[2];
            m.atoms.masses[a] = mass[a];
        }
        double A = 0, B = 0, C = 0;
        ASSERT_EQ(Inert(3, m.atoms.x.data(), m.atoms.y.data(), m.atoms.z.data(),
                        m.atoms.masses.data(), 0, A, B, C),
                  0);
        EXPECT_EQ(A, 0.0) << dv[0] << " " << dv[1] << " " << dv[2];
        EXPECT_NEAR(B, C, 1e-9 * B);
        EXPECT_EQ(MolIsLinear(m), 1);
        EXPECT_EQ(m.atoms.linearCache, 1);
    }
    // As a quantum-chemistry program writes it, 2.4e-5 Angstrom off the line of the
    // oxygens: a smallest moment of 1.2e-10 of the largest, still a straight molecule.
    Molecule& r = ZmMolecule("CO2");
    MolInitAtoms(&r, 3);
    const double rounded[3][3] = {{-1.1592704357, -0.0004539300, -0.0003993400},
                                  {0.0000360900, -0.0000159400, 0.0000029300},
                                  {1.1593343457, 0.0004698700, 0.0003964100}};
    for (int a = 0; a < 3; a++) {
        r.atoms.x[a] = rounded[a][0];
        r.atoms.y[a] = rounded[a][1];
        r.atoms.z[a] = rounded[a][2];
        r.atoms.masses[a] = a == 1 ? mC : mO;
    }
    EXPECT_EQ(MolIsLinear(r), 1);
    // The answer is kept for the life of the record, and a bent molecule is not linear.
    Molecule& w = WaterMolecule();
    EXPECT_EQ(MolIsLinear(w), 0);
    w.atoms.y.assign(3, 0.0);
    EXPECT_EQ(MolIsLinear(w), 0);
}

TEST_F(Inertia, PrincipalAxesFrame)
{
    // A chiral molecule (CHFClBr-like): the frame is a proper rotation, so the signed
    // volume of the four substituents keeps its sign.
    Points p;
    p.add(12.0, 0.1, 0.2, 0.3);
    p.add(1.0, 1.1, 0.2, 0.3);
    p.add(19.0, -0.2, 1.4, 0.2);
    p.add(35.0, -0.3, -0.5, 1.6);
    p.add(79.0, -0.4, -0.6, -1.5);
    const auto volume = [](const Points& q) {
        double u[3][3];
        for (int k = 0; k < 3; k++) {
            u[k][0] = q.x[k + 1] - q.x[4];
            u[k][1] = q.y[k + 1] - q.y[4];
            u[k][2] = q.z[k + 1] - q.z[4];
        }
        return u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) -
               u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
               u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
    };
    const double before = volume(p);
    double A0 = 0, B0 = 0, C0 = 0, A = 0, B = 0, C = 0;
    ASSERT_EQ(p.inert(1, A0, B0, C0), 0);
    EXPECT_NEAR(volume(p), before, 1e-12);
    // In the new frame the tensor is diagonal with Ixx <= Iyy <= Izz (x along a) and
    // the centre of mass is the origin; the constants do not change.
    double sx = 0, sy = 0, sz = 0, xy = 0, xz = 0, yz = 0, Ix = 0, Iy = 0, Iz = 0;
    for (std::int64_t a = 0; a < p.n(); a++) {
        const auto k = static_cast<std::size_t>(a);
        sx += p.m[k] * p.x[k], sy += p.m[k] * p.y[k], sz += p.m[k] * p.z[k];
        xy += p.m[k] * p.x[k] * p.y[k], xz += p.m[k] * p.x[k] * p.z[k];
        yz += p.m[k] * p.y[k] * p.z[k];
        Ix += p.m[k] * (p.y[k] * p.y[k] + p.z[k] * p.z[k]);
        Iy += p.m[k] * (p.x[k] * p.x[k] + p.z[k] * p.z[k]);
        Iz += p.m[k] * (p.x[k] * p.x[k] + p.y[k] * p.y[k]);
    }
    for (double v : {sx, sy, sz, xy, xz, yz}) EXPECT_NEAR(v, 0.0, 1e-12);
    EXPECT_LT(Ix, Iy);
    EXPECT_LT(Iy, Iz);
    ASSERT_EQ(p.inert(0, A, B, C), 0);
    EXPECT_NEAR(A, A0, 1e-9 * A0);
    EXPECT_NEAR(C, C0, 1e-9 * C0);

    // A planar molecule ends in the xy plane (z along the largest moment).
    Points w = InertiaWater();
    for (double& v : w.y) v += 1.5;
    ASSERT_EQ(w.inert(1, A, B, C), 0);
    for (double v : w.z) EXPECT_NEAR(v, 0.0, 1e-14);
}

TEST_F(Inertia, FailuresAreReportedAndEndTheRun)
{
    double A = 0, B = 0, C = 0;
    EXPECT_EQ(Inert(0, nullptr, nullptr, nullptr, nullptr, 0, A, B, C), 1);
    Points zero;
    for (int k = 0; k < 3; k++) zero.add(0.0, k, 0.0, 0.0);
    EXPECT_EQ(zero.inert(0, A, B, C), 2);
    const std::string log = TakeLog();
    EXPECT_NE(log.find(" Inert> Invalid number of atoms (0)\n"), std::string::npos);
    EXPECT_NE(
        log.find(" Inert> Atom 3 mass=0.000000\n Inert> Invalid molecular weight (0.000000)\n"),
        std::string::npos)
        << log;

    Molecule& w = WaterMolecule();
    w.atoms.masses.assign(3, 0.0);
    EXPECT_EXIT(
        {
            LogFile = nullptr;
            MolCalcRotConst(w, 0);
        },
        testing::ExitedWithCode(1), Literal("Cannot calculate rotational constants for m"));
}

TEST_F(Inertia, ModelConstants)
{
    Molecule& w = WaterMolecule();
    MolRotation& r = w.rot;
    RotConstAxis* axes[3] = {&r.rotA, &r.rotB, &r.rotC};
    const double vib[3] = {10.0, -5.0, 2.5};
    for (int k = 0; k < 3; k++) axes[k]->vibCorr = vib[k];

    r.RotConstModel = 1;
    EXPECT_EQ(MolCalcRotConst(w, 0), r.rotC.rrpatm);
    EXPECT_NEAR(r.rotA.rrpatm, 822482.649273, 1e-5);
    EXPECT_EQ(r.rotB.model, r.rotB.rrpatm);

    r.RotConstModel = 2;
    MolCalcRotConst(w, 0);
    for (int k = 0; k < 3; k++) EXPECT_EQ(axes[k]->model, axes[k]->rrpatm - vib[k]);
    const double model2[3] = {r.rotA.model, r.rotB.model, r.rotC.model};

    // Model 3 without g values is model 2; with them, the correction from the nuclear
    // masses (reference values from the fixture script).
    r.RotConstModel = 3;
    MolCalcRotConst(w, 0);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(axes[k]->elCorr, 0.0);
        EXPECT_EQ(axes[k]->model, model2[k]);
    }
    const double g[3] = {-0.7, 0.65, -0.6}, shift[3] = {0.1, 0.0, -0.2};
    for (int k = 0; k < 3; k++) axes[k]->gValue = g[k], axes[k]->gShift = shift[k];
    const double c = MolCalcRotConst(w, 0);
    EXPECT_NEAR(r.rotA.elCorr, -3.450897155561e+02, 1e-9);
    EXPECT_NEAR(r.rotB.elCorr, 1.549916592762e+02, 1e-9);
    EXPECT_NEAR(r.rotC.elCorr, -7.470726568267e+01, 1e-9);
    EXPECT_NEAR(r.rotA.model, 8.221275595572e+05, 1e-5);
    EXPECT_NEAR(c, 2.855492881589e+05, 1e-5);

    // Isotopologues are computed after the molecule, each with its own masses.
    w.isotopologueArray.resize(1);
    Molecule& d2o = w.isotopologueArray[0];
    MolInit(d2o);
    d2o.name = "d2o";
    d2o.rot.RotConstModel = 1;
    MolInitAtoms(&d2o, 3);
    d2o.atoms.x = w.atoms.x, d2o.atoms.y = w.atoms.y, d2o.atoms.z = w.atoms.z;
    d2o.atoms.masses = {mO, 2.0141017778, 2.0141017778};
    EXPECT_EQ(MolCalcRotConstAll(w, 0), d2o.rot.rotC.model);
    EXPECT_LT(d2o.rot.rotC.rrpatm, r.rotC.rrpatm);

    // Model kinds outside 1..3, and corrections beyond the range of a double.
    r.RotConstModel = 4;
    EXPECT_EXIT(
        {
            LogFile = nullptr;
            MolCalcRotConst(w, 0);
        },
        testing::ExitedWithCode(1),
        Literal("Invalid type of model (4) for rotational constants of m"));
    r.RotConstModel = 3;
    r.rotB.gValue = 1.0e308;
    r.rotB.gShift = -1.0e308;
    r.rotA.vibCorr = -1.7e308;
    EXPECT_EXIT(
        {
            LogFile = nullptr;
            MolCalcRotConst(w, 0);
        },
        testing::ExitedWithCode(1),
        Literal("Cannot calculate rotational constants for m: the model constant of axis B is "
                "out of range."));
}
