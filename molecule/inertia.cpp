// Inertia tensor, principal axes and rotational constants.
#include "molecule/inertia.h"

#include <cmath>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "molecule/molecule.h"
#include "molecule/zmxyz.h"
#include "numerics/eigen.h"
#include "numerics/machar.h"

namespace {
// Centre of mass and inertia tensor (1-based 3 x 3) of the masses; false when the
// total mass is not positive.
bool Tensor(std::int64_t n, const double* x, const double* y, const double* z, const double* m,
            double c[3], RealMat& I)
{
    double M = 0.0, sx = 0.0, sy = 0.0, sz = 0.0;
    for (std::int64_t a = 0; a < n; a++) {
        M += m[a];
        sx += m[a] * x[a];
        sy += m[a] * y[a];
        sz += m[a] * z[a];
    }
    if (M <= 0.0) return false;
    c[0] = sx / M;
    c[1] = sy / M;
    c[2] = sz / M;
    double xx = 0, yy = 0, zz = 0, xy = 0, yz = 0, xz = 0;
    for (std::int64_t a = 0; a < n; a++) {
        const double ux = x[a] - c[0], uy = y[a] - c[1], uz = z[a] - c[2];
        xx += m[a] * (uy * uy + uz * uz);
        yy += m[a] * (ux * ux + uz * uz);
        zz += m[a] * (ux * ux + uy * uy);
        xy -= m[a] * ux * uy;
        yz -= m[a] * uy * uz;
        xz -= m[a] * ux * uz;
    }
    I[1][1] = xx, I[2][2] = yy, I[3][3] = zz;
    I[1][2] = I[2][1] = xy;
    I[2][3] = I[3][2] = yz;
    I[1][3] = I[3][1] = xz;
    return true;
}

void LogTensor(const char* title, const RealMat& I)
{
    LogPrint(title);
    for (int r = 1; r <= 3; r++) LogMsg("% f % f % f \n", I[r][1], I[r][2], I[r][3]);
}

double Det3(const RealMat& V)
{
    return V[1][1] * (V[2][2] * V[3][3] - V[2][3] * V[3][2]) -
           V[1][2] * (V[2][1] * V[3][3] - V[2][3] * V[3][1]) +
           V[1][3] * (V[2][1] * V[3][2] - V[2][2] * V[3][1]);
}

// A principal moment at or below this fraction of the largest one is rounding: the
// smallest moment of a straight molecule whose axis is not a coordinate axis comes
// out of the diagonalisation as a few eps times the largest, and would otherwise
// give a rotational constant near 1e20 MHz. CO2 bent by 0.001 degrees keeps a
// smallest moment 20 times above it.
constexpr double MomentZeroRel = 1e-12;

// A smallest principal moment at or below this fraction of the largest makes a
// molecule linear: its atoms then lie off one line by about 0.1 % of its length
// (sqrt(1e-6)) or less. Carbon dioxide as a quantum-chemistry program writes it,
// 2.4e-5 Angstrom off the line of the oxygens, has 1.2e-10; the most prolate bent
// molecules (a methyl group at the end of a 20 Angstrom chain) stay above 1e-5.
constexpr double LinearMomentRel = 1e-6;
// Two principal moments that differ by at most this fraction of the largest are
// the same: a distortion of about 5e-5 of the molecule's size, the rounding of
// coordinates printed to four or five decimals, keeps a symmetric top symmetric.
constexpr double EqualMomentRel = 1e-4;

double Constant(double moment, double largest)
{
    const double zero = std::fmax(MathInfo.eps, MomentZeroRel * largest);
    return moment > zero ? RotConstFactor / moment : 0.0;
}
} // namespace

int Inert(std::int64_t n, double* x, double* y, double* z, const double* mass, int reorient,
          double& A, double& B, double& C)
{
    if (n <= 0) {
        LogMsg("Inert> Invalid number of atoms (%ld)\n", static_cast<long>(n));
        return 1;
    }
    RealMat I = dmatrix1(3, 3);
    double c[3];
    if (!Tensor(n, x, y, z, mass, c, I)) {
        double M = 0.0;
        for (std::int64_t a = 0; a < n; a++) {
            LogMsg("Inert> Atom %d mass=%f\n", static_cast<int>(a + 1), mass[a]);
            M += mass[a];
        }
        LogMsg("Inert> Invalid molecular weight (%f)\n", M);
        return 2;
    }
    if (Cfg.debug > 1) LogTensor("Inertia tensor before orientation change:\n", I);

    RealMat work = dmatrix1(3, 3);
    for (int r = 1; r <= 3; r++)
        for (int k = 1; k <= 3; k++) work[r][k] = I[r][k];
    RealVec d = dvector(1, 3);
    RealMat V = dmatrix1(3, 3);
    int nrot = 0;
    jacobi(work, 3, d, V, &nrot);
    eigsrt(d, V, 3);
    A = Constant(d[3], d[1]);
    B = Constant(d[2], d[1]);
    C = Constant(d[1], d[1]);
    if (Cfg.debug > 1) {
        LogPrint("Inert> Principal vectors: \n");
        for (int r = 1; r <= 3; r++) LogMsg("% f % f % f \n", V[r][1], V[r][2], V[r][3]);
        LogMsg("Det=% f\n", Det3(V));
    }
    if (!reorient) return 0;

    if (Det3(V) > 0.0)
        for (int r = 1; r <= 3; r++)
            for (int k = 1; k <= 3; k++) V[r][k] = -V[r][k];
    for (std::int64_t a = 0; a < n; a++) {
        const double u[3] = {x[a] - c[0], y[a] - c[1], z[a] - c[2]};
        double p[3];
        for (int e = 0; e < 3; e++)
            p[e] = u[0] * V[1][3 - e] + u[1] * V[2][3 - e] + u[2] * V[3][3 - e];
        x[a] = p[0];
        y[a] = p[1];
        z[a] = p[2];
    }
    if (!Tensor(n, x, y, z, mass, c, I)) {
        LogPrint("Inert> Invalid molecular weight.\n");
        return 3;
    }
    if (Cfg.debug > 1) {
        LogMsg("Inert> Origin: % f % f % f \n", c[0], c[1], c[2]);
        LogTensor("Inertia tensor in principal inertial axes:\n", I);
    }
    return 0;
}

double MolCalcRotConst(Molecule& mol, int reorient)
{
    MolXyzRefreshAll(mol);
    MolAtoms& at = mol.atoms;
    MolRotation& rot = mol.rot;
    if (Inert(at.atomCount, at.x.data(), at.y.data(), at.z.data(), at.masses.data(), reorient,
              rot.rotA.rrpatm, rot.rotB.rrpatm, rot.rotC.rrpatm) != 0)
        Fatal(Msg("Cannot calculate rotational constants for %s", mol.name.c_str()));
    RotConstAxis* axes[3] = {&rot.rotA, &rot.rotB, &rot.rotC};
    switch (rot.RotConstModel) {
    case 1:
        for (RotConstAxis* a : axes) a->model = a->rrpatm;
        break;
    case 2:
        for (RotConstAxis* a : axes) a->model = a->rrpatm - a->vibCorr;
        break;
    case 3: {
        double nuc[3] = {0.0, 0.0, 0.0};
        if (rot.rotA.gValue != 0.0 || rot.rotB.gValue != 0.0 || rot.rotC.gValue != 0.0) {
            // Constants of the nuclei alone: the electrons are taken off the masses.
            std::vector<double> m(static_cast<std::size_t>(at.atomCount), 0.0);
            for (std::size_t a = 0; a < m.size(); a++)
                if (at.atomicNumbers[a] > 0)
                    m[a] = at.masses[a] - at.atomicNumbers[a] * ElectronMass;
            std::vector<double> x = at.x, y = at.y, z = at.z;
            if (Inert(at.atomCount, x.data(), y.data(), z.data(), m.data(), 0, nuc[0], nuc[1],
                      nuc[2]) != 0)
                Fatal(Msg("Cannot calculate rotational constants for %s", mol.name.c_str()));
        }
        // The g values, shifts and corrections come from the input at any size: the
        // sums and products are formed in long double, whose range holds them, and a
        // result outside the range of a double ends the run.
        for (int k = 0; k < 3; k++) {
            RotConstAxis& a = *axes[k];
            const long double g = a.gValue;
            const long double ratio = ElectronProtonRatio;
            const long double el = (g - std::fabs(g) * a.gShift) * ratio * nuc[k];
            const long double model = el + a.rrpatm - a.vibCorr;
            const long double top = MathInfo.xmax;
            if (!(std::fabs(el) <= top) || !(std::fabs(model) <= top))
                Fatal(Msg("Cannot calculate rotational constants for %s: the model "
                          "constant of axis %c is out of range.",
                          mol.name.c_str(), "ABC"[k]));
            a.elCorr = static_cast<double>(el);
            a.model = static_cast<double>(model);
        }
        break;
    }
    default:
        Fatal(Msg("Invalid type of model (%d) for rotational constants of %s", rot.RotConstModel,
                  mol.name.c_str()));
    }
    return rot.rotC.model;
}

double MolCalcRotConstAll(Molecule& mol, int reorient)
{
    double c = MolCalcRotConst(mol, reorient);
    for (Molecule& iso : mol.isotopologueArray) c = MolCalcRotConst(iso, reorient);
    return c;
}

RotorShape RotorShapeOf(double A, double B, double C)
{
    if (!(A > 0.0 && B > 0.0 && C > 0.0)) return RotorShape::Linear;
    // Moments in units of the largest one, 1/C: C/A <= C/B <= 1.
    const double Ia = C / A, Ib = C / B;
    if (Ia <= LinearMomentRel) return RotorShape::Linear;
    const bool ab = Ib - Ia <= EqualMomentRel, bc = 1.0 - Ib <= EqualMomentRel;
    if (ab && bc) return RotorShape::Spherical;
    if (ab || bc) return RotorShape::Symmetric;
    return RotorShape::Asymmetric;
}

int MolIsLinear(Molecule& mol)
{
    MolAtoms& at = mol.atoms;
    if (at.linearCache == 0 || at.linearCache == 1) return at.linearCache;
    double A = 0.0, B = 0.0, C = 0.0;
    std::vector<double> x = at.x, y = at.y, z = at.z;
    if (Inert(at.atomCount, x.data(), y.data(), z.data(), at.masses.data(), 0, A, B, C) != 0)
        Fatal(Msg("Cannot calculate rotational constants for %s", mol.name.c_str()));
    at.linearCache = RotorShapeOf(A, B, C) == RotorShape::Linear ? 1 : 0;
    return at.linearCache;
}
