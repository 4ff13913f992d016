// Geometry primitives on Cartesian coordinates.
#include "molecule/geometry.h"

#include <cmath>
#include <numbers>

#include "core/fatal.h"
#include "core/log.h"
#include "molecule/molecule.h"
#include "numerics/machar.h"

namespace {
// A cosine this far beyond +-1 is still rounding in a straight arrangement.
constexpr double AngleCosSlack = 1.00000001;

// A plain value triple; the helpers below take it by value.
struct Vec3 {
    double x, y, z;
};

Vec3 At(int a, const double* x, const double* y, const double* z)
{
    return {x[a], y[a], z[a]};
}
Vec3 Sub(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double Norm(Vec3 a)
{
    return std::sqrt(Dot(a, a));
}
// Rounding can push a cosine ratio slightly past ±1, outside the domain of acos, so it is clamped
// to that range.
double Clamp1(double c)
{
    return c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
}
} // namespace

double GeomDist(int i, int j, const double* x, const double* y, const double* z)
{
    return Norm(Sub(At(i, x, y, z), At(j, x, y, z)));
}

double MolDist(int i, int j, const Molecule& mol)
{
    return GeomDist(i, j, mol.atoms.x.data(), mol.atoms.y.data(), mol.atoms.z.data());
}

double GeomAngle(int i, int j, int k, const double* x, const double* y, const double* z)
{
    // By the law of cosines, t = (d²+g²−h²)/(2dg) is the cosine at j. Example: d = g = 1 and h =
    // √2 give t = 0, an angle of π/2.
    const double d = GeomDist(i, j, x, y, z);
    const double g = GeomDist(j, k, x, y, z);
    const double h = GeomDist(i, k, x, y, z);
    // With a vertex that coincides with an end atom the angle has no meaning.
    if (d * g <= MathInfo.xmin) {
        // The message names whichever end atom lies closer to j.
        const int a = d <= g ? i : k;
        Fatal(Msg("Cannot calculate angle (%d,%d,%d): atoms %d and %d coincide.", i + 1, j + 1,
                  k + 1, a + 1, j + 1));
    }
    const double t = (d * d + g * g - h * h) / (2.0 * d * g);
    if (t > -1.0 && t < 1.0) return std::acos(t);
    // Ratios just past ±1 within the slack are treated as straight arrangements; anything farther
    // out ends the run.
    if (t >= 1.0 && t <= AngleCosSlack) return 0.0;
    if (t <= -1.0 && t >= -AngleCosSlack) return std::numbers::pi;
    LogMsg("Cannot calculate angle (%d,%d,%d). Cos=%.14e\n", i + 1, j + 1, k + 1, t);
    Fatal(Msg("Distances r1(%d,%d)=%.14e, r2(%d,%d)=%.14e, r3(%d,%d)=%.14e are incompatible!\n",
              i + 1, j + 1, d, j + 1, k + 1, g, i + 1, k + 1, h));
}

double MolAngle(int i, int j, int k, const Molecule& mol)
{
    return GeomAngle(i, j, k, mol.atoms.x.data(), mol.atoms.y.data(), mol.atoms.z.data());
}

double GeomTorsion(int i, int j, int k, int l, const double* x, const double* y, const double* z)
{
    const Vec3 a = Sub(At(j, x, y, z), At(i, x, y, z));
    const Vec3 b = Sub(At(k, x, y, z), At(j, x, y, z));
    const Vec3 c = Sub(At(l, x, y, z), At(k, x, y, z));
    // p is normal to the plane i-j-k and q to the plane j-k-l; the torsion is the angle between
    // the two normals.
    const Vec3 p = Cross(a, b);
    const Vec3 q = Cross(b, c);
    const double pq = Norm(p) * Norm(q);
    // A near-zero cross product means three collinear atoms, where the torsion is undefined, so 0
    // is returned.
    if (pq < MathInfo.eps) return 0.0;
    const double phi = std::acos(Clamp1(Dot(p, q) / pq));
    // The sign comes from which side of the plane j-k-l the bond i-j points.
    return Dot(a, q) < 0.0 ? -phi : phi;
}

double MolTorsion(int i, int j, int k, int l, const Molecule& mol)
{
    return GeomTorsion(i, j, k, l, mol.atoms.x.data(), mol.atoms.y.data(), mol.atoms.z.data());
}

double GeomOop(int i, int j, int k, int l, const double* x, const double* y, const double* z)
{
    const Vec3 pj = At(j, x, y, z);
    const Vec3 n = Cross(Sub(At(k, x, y, z), pj), Sub(At(l, x, y, z), pj));
    const Vec3 v = Sub(At(i, x, y, z), pj);
    const double nv = Norm(n) * Norm(v);
    if (nv < MathInfo.eps) return 0.0;
    // The angle between v and the plane normal is turned into an elevation above the plane.
    // Example: v along n gives acos(1) = 0, so the result is π/2.
    return std::numbers::pi / 2.0 - std::acos(Clamp1(Dot(n, v) / nv));
}

double MolOop(int i, int j, int k, int l, const Molecule& mol)
{
    return GeomOop(i, j, k, l, mol.atoms.x.data(), mol.atoms.y.data(), mol.atoms.z.data());
}

void GeomCentroid(const double* x, const double* y, const double* z, int n, const int* atoms,
                  double& cx, double& cy, double& cz)
{
    if (n < 1) Fatal(Msg("GeomCentroid> Invalid number of atoms (%d)", n));
    double sx = 0.0, sy = 0.0, sz = 0.0;
    // Atom indices are used as given, and n is the divisor of each sum.
    for (int a = 0; a < n; a++) {
        sx += x[atoms[a]];
        sy += y[atoms[a]];
        sz += z[atoms[a]];
    }
    cx = sx / n;
    cy = sy / n;
    cz = sz / n;
}
