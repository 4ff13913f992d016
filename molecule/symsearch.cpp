// Symmetry elements of a molecule and their brute-force search.
//
// Candidates come from what single atoms, pairs and triples of atoms suggest, and
// only those that map the molecule onto itself are kept: planes bisect pairs of like
// atoms, two-fold axes pass through the centre and a midpoint, higher axes follow
// from three like atoms that one rotation carries each onto the next. Every
// element passes through the centre of the atoms, which any symmetry operation
// keeps in place.
#include "molecule/symsearch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "molecule/pointgroups.h"
#include "numerics/eigen.h"
#include "numerics/machar.h"

namespace {

inline double Dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline double Norm(const double a[3])
{
    return std::sqrt(Dot(a, a));
}

inline void Cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

inline void Pos(const SymAtom& a, double out[3])
{
    out[0] = a.x;
    out[1] = a.y;
    out[2] = a.z;
}

// Position of atom i relative to the centre.
inline void Rel(const SymState& st, int i, double out[3])
{
    const SymAtom& a = st.atoms[static_cast<std::size_t>(i)];
    out[0] = a.x - st.centre[0];
    out[1] = a.y - st.centre[1];
    out[2] = a.z - st.centre[2];
}

inline double Dist(const double a[3], const double b[3])
{
    double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return Norm(d);
}

inline double AtomDist2(const SymAtom& a, const SymAtom& b)
{
    double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Scales v to unit length; false (v untouched) when it has none.
bool Normalise(double v[3])
{
    double len = Norm(v);
    if (!(len > 0.0)) return false;
    for (int k = 0; k < 3; k++) v[k] /= len;
    return true;
}

// The point of inversion centres and axes: the centre of the atoms as a length and
// a unit vector.
void SetCentrePoint(const SymState& st, SymElement& el)
{
    double len = Norm(st.centre);
    el.distance = len;
    if (len > MathInfo.eps) {
        for (int k = 0; k < 3; k++) el.normal[k] = st.centre[k] / len;
    } else {
        el.normal[0] = 1.0;
        el.normal[1] = 0.0;
        el.normal[2] = 0.0;
    }
}

// Makes el a fresh candidate, reusing its permutation storage.
void ResetElement(const SymState& st, SymElement& el)
{
    std::vector<std::int64_t> perm = std::move(el.perm);
    el = SymElement{};
    perm.assign(static_cast<std::size_t>(st.atomCount), -1);
    el.perm = std::move(perm);
}

void IdentityPermutation(SymElement& el)
{
    for (std::size_t k = 0; k < el.perm.size(); k++) el.perm[k] = static_cast<std::int64_t>(k);
}

// Cosine and sine of the rotation angle of an axis: 2 pi / order, 1 radian for the
// infinite axis.
void RotationAngle(std::int64_t order, double& c, double& s)
{
    if (order == 0) {
        c = 0.5403023058681398;
        s = 0.8414709848078965;
        return;
    }
    double t = 2.0 * std::numbers::pi / static_cast<double>(order);
    c = std::cos(t);
    s = std::sin(t);
}

// Rotation about the element's axis; sign +1 proper, -1 followed by the reflection
// through the plane perpendicular to the axis.
void RotateAbout(const SymElement& el, const SymAtom& src, SymAtom& dst, double sign)
{
    double p[3], h[3];
    for (int k = 0; k < 3; k++) p[k] = el.distance * el.normal[k];
    h[0] = src.x - p[0];
    h[1] = src.y - p[1];
    h[2] = src.z - p[2];
    const double* a = el.direction;
    double l = Dot(h, a);
    double hp[3] = {h[0] - l * a[0], h[1] - l * a[1], h[2] - l * a[2]};
    double hxa[3];
    Cross(hp, a, hxa);
    double c, s;
    RotationAngle(el.order, c, s);
    double out[3];
    for (int k = 0; k < 3; k++) out[k] = p[k] + sign * l * a[k] + c * hp[k] + s * hxa[k];
    dst.x = out[0];
    dst.y = out[1];
    dst.z = out[2];
    dst.mass = src.mass;
}

} // namespace

void SymFree(Molecule* mol)
{
    if (!mol) return;
    SymState& st = mol->sym;
    st.centreDist.clear();
    st.centreDist.shrink_to_fit();
    st.atoms.clear();
    st.atoms.shrink_to_fit();
    st.primary.clear();
    st.primary.shrink_to_fit();
    st.secondary.clear();
    st.secondary.shrink_to_fit();
    st.molPlane.reset();
}

int SymInit(Molecule* mol)
{
    if (!mol) return 1;
    const MolAtoms& at = mol->atoms;
    const char* name = mol->name.c_str();
    if (at.realAtomCount <= 0) {
        LogPrint(Msg("No atoms were defined for '%s'!", name));
        return 2;
    }
    const std::size_t n = at.atomCount > 0 ? static_cast<std::size_t>(at.atomCount) : 0;
    if (n == 0 || at.x.size() < n || at.y.size() < n || at.z.size() < n) {
        LogPrint(Msg("No Cartesian coordinates were defined for atoms of '%s'", name));
        return 3;
    }
    if (at.masses.size() < n) {
        LogPrint(Msg("No masses were defined for atoms of '%s'", name));
        return 4;
    }

    SymState& st = mol->sym;
    SymFree(mol);
    st.centre[0] = st.centre[1] = st.centre[2] = 0.0;
    const double tol = Cfg.SymTol;
    st.sameAtomTol = tol * SymSameAtomTolScale;
    st.primaryTol = tol * SymPrimaryTolScale;
    st.finalTol = tol * SymFinalTolScale;
    st.maxAxisOrder = SymMaxAxisOrder;
    st.atoms.reserve(static_cast<std::size_t>(at.realAtomCount));
    for (std::size_t i = 0; i < n; i++) {
        if (i < at.atomicNumbers.size() && at.atomicNumbers[i] == -1) continue;  // dummy atom
        for (double v : {at.x[i], at.y[i], at.z[i]}) {
            // Squares and sums of the coordinates must stay finite.
            if (!std::isfinite(v) || std::fabs(v) > SymCoordMax)
                Fatal(Msg("Sym> Invalid coordinate (%e) of atom %zu in '%s'", v, i + 1, name));
        }
        SymAtom a;
        a.x = at.x[i];
        a.y = at.y[i];
        a.z = at.z[i];
        a.mass = at.masses[i];
        a.atom = static_cast<std::int32_t>(i);
        st.atoms.push_back(a);
    }
    if (st.atoms.empty()) {
        LogPrint(Msg("No atoms were defined for '%s'!", name));
        return 2;
    }
    st.atomCount = static_cast<std::int64_t>(st.atoms.size());
    st.centreDist.assign(st.atoms.size(), 0.0);
    return 0;
}

void SymReflect(const SymElement& el, const SymAtom& src, SymAtom& dst)
{
    double x[3] = {src.x, src.y, src.z};
    double f = 2.0 * (Dot(el.normal, x) - el.distance);
    dst.x = x[0] - f * el.normal[0];
    dst.y = x[1] - f * el.normal[1];
    dst.z = x[2] - f * el.normal[2];
    dst.mass = src.mass;
}

void SymInvert(const SymElement& el, const SymAtom& src, SymAtom& dst)
{
    double d2 = 2.0 * el.distance;
    dst.x = d2 * el.normal[0] - src.x;
    dst.y = d2 * el.normal[1] - src.y;
    dst.z = d2 * el.normal[2] - src.z;
    dst.mass = src.mass;
}

void SymRotate(const SymElement& el, const SymAtom& src, SymAtom& dst)
{
    RotateAbout(el, src, dst, 1.0);
}

void SymRotateImproper(const SymElement& el, const SymAtom& src, SymAtom& dst)
{
    RotateAbout(el, src, dst, -1.0);
}

SymElement SymNewElement(const SymState& st)
{
    SymElement el;
    ResetElement(st, el);
    return el;
}

int SymBuildPermutation(const SymState& st, SymElement& el)
{
    const std::size_t n = st.atoms.size();
    if (!el.transform || el.perm.size() != n) return -1;
    // Partners must lie strictly closer than twice the primary tolerance to compete,
    // and the nearest no farther than the primary tolerance.
    const double compete2 = 4.0 * st.primaryTol * st.primaryTol;
    const double accept2 = st.primaryTol * st.primaryTol;
    std::vector<char> used(n, 0);
    for (std::size_t i = 0; i < n; i++)
        if (el.perm[i] >= 0 && static_cast<std::size_t>(el.perm[i]) < n)
            used[static_cast<std::size_t>(el.perm[i])] = 1;
    SymAtom img;
    for (std::size_t i = 0; i < n; i++) {
        if (el.perm[i] != -1) continue;
        const SymAtom& src = st.atoms[i];
        el.transform(el, src, img);
        std::size_t best = n;
        double bestD2 = compete2;
        for (std::size_t j = 0; j < n; j++) {
            if (used[j] || st.atoms[j].mass != src.mass) continue;
            double d2 = AtomDist2(img, st.atoms[j]);
            if (d2 < bestD2) {
                bestD2 = d2;
                best = j;
            }
        }
        if (best == n || bestD2 > accept2) return -1;
        el.perm[i] = static_cast<std::int64_t>(best);
        used[best] = 1;
    }
    return 0;
}

int SymCheckCycles(const SymElement& el)
{
    const std::int64_t n = static_cast<std::int64_t>(el.perm.size());
    const bool improper = el.type == SymImproperAxis;
    for (std::int64_t i = 0; i < n; i++) {
        std::int64_t j = el.perm[static_cast<std::size_t>(i)];
        if (j < 0 || j >= n) return -1;
        if (j == i) continue;
        // Orders 0 and 1 move no atom.
        if (el.order < 2) return -1;
        if (improper && el.perm[static_cast<std::size_t>(j)] == i) continue;
        std::int64_t k = i;
        bool closed = false;
        for (std::int64_t step = 1; step <= el.order; step++) {
            k = el.perm[static_cast<std::size_t>(k)];
            if (k < 0 || k >= n) return -1;
            if (k == i) {
                closed = step == el.order;
                break;
            }
        }
        if (!closed && improper && k != i) {
            // An improper axis of odd order has cycles of twice its order.
            for (std::int64_t step = el.order + 1; step <= 2 * el.order; step++) {
                k = el.perm[static_cast<std::size_t>(k)];
                if (k < 0 || k >= n) return -1;
                if (k == i) {
                    closed = step == 2 * el.order;
                    break;
                }
            }
        }
        if (!closed) return -1;
    }
    return 0;
}

int SymElementQuality(const SymState& st, SymElement& el)
{
    const std::size_t n = st.atoms.size();
    if (!el.transform || el.perm.size() != n) return -1;
    double worst = 0.0;
    SymAtom img;
    for (std::size_t i = 0; i < n; i++) {
        std::int64_t j = el.perm[i];
        if (j < 0 || static_cast<std::size_t>(j) >= n) return -1;
        el.transform(el, st.atoms[i], img);
        double d = std::sqrt(AtomDist2(img, st.atoms[static_cast<std::size_t>(j)]));
        if (!(d <= st.finalTol)) return -1;
        worst = std::max(worst, d);
    }
    el.deviation = worst;
    return 0;
}

int SymElementsEqual(const SymElement& listed, const SymElement& candidate)
{
    if (listed.order != candidate.order || listed.paramCount != candidate.paramCount ||
        listed.transform != candidate.transform || listed.perm.size() != candidate.perm.size())
        return 0;
    if (listed.perm == candidate.perm) return 1;
    if (listed.order <= 2) return 0;
    const std::size_t n = listed.perm.size();
    for (std::size_t k = 0; k < n; k++) {
        std::int64_t l = listed.perm[k];
        if (l < 0 || static_cast<std::size_t>(l) >= n) return 0;
        if (candidate.perm[static_cast<std::size_t>(l)] != static_cast<std::int64_t>(k)) return 0;
    }
    return 1;
}

int SymRefineElement(const SymState& st, SymElement& el, bool build)
{
    if (build && SymBuildPermutation(st, el) != 0) return -1;
    for (const SymElement& listed : st.primary)
        if (SymElementsEqual(listed, el)) return -1;
    if (SymCheckCycles(el) != 0) return -1;
    if (SymElementQuality(st, el) != 0) return -1;
    return 0;
}

void SymPushPrimary(SymState& st, const SymElement& el)
{
    st.primary.push_back(el);
}

int SymAxisFrom3Atoms(const SymState& st, const double a[3], const double b[3],
                      const double c[3], SymElement& el)
{
    const double tol = st.primaryTol;
    double ra = Norm(a), rb = Norm(b), rc = Norm(c);
    if (std::fabs(ra - rb) > tol || std::fabs(ra - rc) > tol || std::fabs(rb - rc) > tol) return -1;
    double dab = Dist(a, b), dbc = Dist(b, c), dac = Dist(a, c);
    if (std::fabs(dab - dbc) > tol) return -1;
    if (!(dab > st.sameAtomTol) || !(dbc > st.sameAtomTol) || !(dac > st.sameAtomTol)) return -1;
    if (!(dab + dbc > 0.0)) return -1;
    double s = dac / (dab + dbc);
    if (s + MathInfo.eps >= 1.0) s = 1.0;
    double t = std::numbers::pi - 2.0 * std::asin(s);
    if (std::fabs(t) <= std::numbers::pi / static_cast<double>(st.maxAxisOrder + 1)) return -1;
    std::int64_t n = static_cast<std::int64_t>(std::floor(2.0 * std::numbers::pi / t + 0.5));
    if (n <= 2 || n > st.maxAxisOrder) return -1;

    double ba[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    double cb[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    double dir[3];
    Cross(ba, cb, dir);
    for (int k = 0; k < 3; k++) {
        if (dir[k] == 0.0) continue;
        if (dir[k] < 0.0)
            for (double& v : dir) v = -v;
        break;
    }
    if (!Normalise(dir)) return -1;  // three points on a line fix no axis
    el.order = n;
    el.paramCount = 7;
    SetCentrePoint(st, el);
    for (int k = 0; k < 3; k++) el.direction[k] = dir[k];
    return 0;
}

void SymCentre(SymState& st)
{
    const std::size_t n = st.atoms.size();
    double c[3] = {0.0, 0.0, 0.0};
    for (const SymAtom& a : st.atoms) {
        c[0] += a.x;
        c[1] += a.y;
        c[2] += a.z;
    }
    for (int k = 0; k < 3; k++) st.centre[k] = n ? c[k] / static_cast<double>(n) : 0.0;
    st.centreDist.assign(n, 0.0);
    for (std::size_t i = 0; i < n; i++) {
        double r[3];
        Rel(st, static_cast<int>(i), r);
        st.centreDist[i] = Dot(r, r);
    }
}

void SymFindInversion(SymState& st)
{
    SymElement el = SymNewElement(st);
    el.type = SymInversion;
    el.order = 2;
    el.paramCount = 4;
    el.transform = SymInvert;
    SetCentrePoint(st, el);
    if (SymRefineElement(st, el, true) == 0) SymPushPrimary(st, el);
}

// The plane of a planar molecule. Its normal is the direction in which the atoms
// spread least: the eigenvector of the smallest eigenvalue of their scatter matrix
// about the centre, the normal of the least-squares plane (Pearson, Phil. Mag. 2
// (1901) 559). Whether every atom lies in it is left to the acceptance test. Equal
// eigenvalues (a linear molecule, a single atom) take the later axis, so a molecule
// laid along x gets the plane z = const.
int SymInitUltimatePlane(Molecule& mol, SymElement& el)
{
    SymState& st = mol.sym;
    ResetElement(st, el);
    el.type = SymMolPlane;
    el.order = 1;
    el.paramCount = 4;
    el.transform = SymReflect;
    const int n = static_cast<int>(st.atoms.size());
    for (int i = 1; i < n; i++) {
        for (int j = 0; j < i; j++) {
            double pi[3], pj[3];
            Pos(st.atoms[static_cast<std::size_t>(i)], pi);
            Pos(st.atoms[static_cast<std::size_t>(j)], pj);
            if (Dist(pi, pj) < MathInfo.eps)
                Fatal(Msg("Sym> Atoms %ld and %ld in '%s' are too close to each other!",
                          static_cast<long>(i + 1), static_cast<long>(j + 1), mol.name.c_str()));
        }
    }
    RealMat s = dmatrix1(3, 3);
    for (int k = 0; k < n; k++) {
        double r[3];
        Rel(st, k, r);
        for (int p = 0; p < 3; p++)
            for (int q = 0; q < 3; q++) s[p + 1][q + 1] += r[p] * r[q];
    }
    for (int p = 1; p <= 3; p++)
        for (int q = 1; q <= 3; q++)
            if (!std::isfinite(s[p][q])) Fatal("Error in SymInitUltimatePlane");
    RealVec d = dvector(1, 3);
    RealMat v = dmatrix1(3, 3);
    int nrot = 0;
    jacobi(s, 3, d, v, &nrot);
    int best = 1;
    for (int k = 2; k <= 3; k++)
        if (d[k] <= d[best]) best = k;
    double normal[3] = {v[1][best], v[2][best], v[3][best]};
    if (!Normalise(normal)) {
        normal[0] = 1.0;
        normal[1] = normal[2] = 0.0;
    }
    // A sign that makes the sum of the components positive.
    if (normal[0] + normal[1] + normal[2] < 0.0)
        for (double& x : normal) x = -x;
    for (int k = 0; k < 3; k++) el.normal[k] = normal[k];
    el.distance = Dot(st.centre, el.normal);
    IdentityPermutation(el);
    return SymRefineElement(st, el, false);
}

int SymTryPlane(const SymState& st, int i, int j, SymElement& el)
{
    ResetElement(st, el);
    el.type = SymPlane;
    el.order = 2;
    el.paramCount = 4;
    el.transform = SymReflect;
    double pi[3], pj[3];
    Pos(st.atoms[static_cast<std::size_t>(i)], pi);
    Pos(st.atoms[static_cast<std::size_t>(j)], pj);
    double d[3] = {pi[0] - pj[0], pi[1] - pj[1], pi[2] - pj[2]};
    double len = Norm(d);
    if (len < st.sameAtomTol || !(len > 0.0)) Fatal("Atoms coincide \n");
    for (int k = 0; k < 3; k++) el.normal[k] = d[k] / len;
    double mid[3] = {(pi[0] + pj[0]) / 2.0, (pi[1] + pj[1]) / 2.0, (pi[2] + pj[2]) / 2.0};
    el.distance = Dot(el.normal, mid);
    if (el.distance < 0.0) {
        el.distance = -el.distance;
        for (double& x : el.normal) x = -x;
    }
    return SymRefineElement(st, el, true);
}

void SymFindPlanes(Molecule& mol)
{
    SymState& st = mol.sym;
    SymElement el;
    if (SymInitUltimatePlane(mol, el) == 0) {
        st.molPlane = el;
        SymPushPrimary(st, el);
    }
    const int n = static_cast<int>(st.atoms.size());
    for (int i = 1; i < n; i++)
        for (int j = 0; j < i; j++) {
            if (st.atoms[static_cast<std::size_t>(i)].mass != st.atoms[static_cast<std::size_t>(j)].mass)
                continue;
            if (SymTryPlane(st, i, j, el) == 0) SymPushPrimary(st, el);
        }
}

int SymTryCinf(const SymState& st, SymElement& el)
{
    ResetElement(st, el);
    el.type = SymInfAxis;
    el.order = 0;
    el.paramCount = 7;
    el.transform = SymRotate;
    SetCentrePoint(st, el);
    // The signed sum keeps atoms on both sides of the centre from cancelling.
    double sum[3] = {0.0, 0.0, 0.0};
    const int n = static_cast<int>(st.atoms.size());
    for (int k = 0; k < n; k++) {
        double r[3];
        Rel(st, k, r);
        double sign = Dot(r, sum) >= 0.0 ? 1.0 : -1.0;
        for (int q = 0; q < 3; q++) sum[q] += sign * r[q];
    }
    if (!Normalise(sum)) {
        sum[0] = 1.0;
        sum[1] = sum[2] = 0.0;
    }
    for (int k = 0; k < 3; k++) el.direction[k] = sum[k];
    IdentityPermutation(el);
    return SymRefineElement(st, el, false);
}

void SymFindCinf(SymState& st)
{
    SymElement el;
    if (SymTryCinf(st, el) == 0) SymPushPrimary(st, el);
}

int SymTryC2(const SymState& st, int i, int j, const double point[3], SymElement& el)
{
    double pi[3], pj[3];
    Pos(st.atoms[static_cast<std::size_t>(i)], pi);
    Pos(st.atoms[static_cast<std::size_t>(j)], pj);
    if (std::fabs(Dist(pi, point) - Dist(pj, point)) > st.primaryTol) return -1;
    ResetElement(st, el);
    el.type = SymC2Axis;
    el.order = 2;
    el.paramCount = 7;
    el.transform = SymRotate;
    SetCentrePoint(st, el);
    double m[3];
    for (int k = 0; k < 3; k++) m[k] = (pi[k] + pj[k]) / 2.0 - point[k];
    double dir[3];
    if (Norm(m) > st.primaryTol) {
        for (int k = 0; k < 3; k++) dir[k] = m[k];
    } else if (st.molPlane) {
        for (int k = 0; k < 3; k++) dir[k] = st.molPlane->normal[k];
    } else {
        double d[3] = {pi[0] - pj[0], pi[1] - pj[1], pi[2] - pj[2]};
        if (std::fabs(d[2]) + std::fabs(d[1]) > st.sameAtomTol) {
            dir[0] = 0.0;
            dir[1] = d[2];
            dir[2] = -d[1];
        } else {
            dir[0] = -d[2];
            dir[1] = 0.0;
            dir[2] = d[0];
        }
    }
    if (!Normalise(dir)) return -1;
    for (int k = 0; k < 3; k++) el.direction[k] = dir[k];
    return SymRefineElement(st, el, true);
}

void SymFindC2(SymState& st)
{
    const int n = static_cast<int>(st.atoms.size());
    const double tol = st.primaryTol;
    SymElement el;
    std::vector<double> distMid(static_cast<std::size_t>(n), 0.0);
    auto like = [&](int a, int b) {
        return st.atoms[static_cast<std::size_t>(a)].mass == st.atoms[static_cast<std::size_t>(b)].mass &&
               std::fabs(st.centreDist[static_cast<std::size_t>(a)] -
                         st.centreDist[static_cast<std::size_t>(b)]) <= tol;
    };
    for (int i = 1; i < n; i++) {
        for (int j = 0; j < i; j++) {
            if (!like(i, j)) continue;
            double pi[3], pj[3], mid[3];
            Pos(st.atoms[static_cast<std::size_t>(i)], pi);
            Pos(st.atoms[static_cast<std::size_t>(j)], pj);
            for (int k = 0; k < 3; k++) mid[k] = (pi[k] + pj[k]) / 2.0;
            if (Dist(mid, st.centre) > 5.0 * tol) {
                if (SymTryC2(st, i, j, st.centre, el) == 0) SymPushPrimary(st, el);
                continue;
            }
            // The midpoint lies at the centre: the axis direction has to come from
            // an atom or a midpoint of two atoms on it.
            for (int k = 0; k < n; k++) {
                double pk[3];
                Pos(st.atoms[static_cast<std::size_t>(k)], pk);
                if (SymTryC2(st, i, j, pk, el) == 0) SymPushPrimary(st, el);
            }
            for (int k = 0; k < n; k++) {
                double pk[3];
                Pos(st.atoms[static_cast<std::size_t>(k)], pk);
                distMid[static_cast<std::size_t>(k)] = Dist(pk, mid);
            }
            for (int k = 0; k < n; k++) {
                for (int l = 0; l < n; l++) {
                    if (!like(k, l)) continue;
                    if (std::fabs(distMid[static_cast<std::size_t>(k)] -
                                  distMid[static_cast<std::size_t>(l)]) > tol)
                        continue;
                    double pk[3], pl[3], point[3];
                    Pos(st.atoms[static_cast<std::size_t>(k)], pk);
                    Pos(st.atoms[static_cast<std::size_t>(l)], pl);
                    for (int q = 0; q < 3; q++) point[q] = (pk[q] + pl[q]) / 2.0;
                    if (SymTryC2(st, i, j, point, el) == 0) SymPushPrimary(st, el);
                }
            }
        }
    }
}

int SymTryCn(const SymState& st, int i, int j, int k, SymElement& el)
{
    double a[3], b[3], c[3];
    Rel(st, i, a);
    Rel(st, j, b);
    Rel(st, k, c);
    ResetElement(st, el);
    if (SymAxisFrom3Atoms(st, a, b, c, el) != 0) return -1;
    el.type = SymProperAxis;
    el.transform = SymRotate;
    return SymRefineElement(st, el, true);
}

void SymFindCn(SymState& st)
{
    const int n = static_cast<int>(st.atoms.size());
    const double tol = st.primaryTol;
    SymElement el;
    for (int i = 0; i < n; i++) {
        const std::size_t si = static_cast<std::size_t>(i);
        for (int j = i + 1; j < n; j++) {
            const std::size_t sj = static_cast<std::size_t>(j);
            if (st.atoms[si].mass != st.atoms[sj].mass ||
                std::fabs(st.centreDist[si] - st.centreDist[sj]) > tol)
                continue;
            for (int k = 0; k < n; k++) {
                const std::size_t sk = static_cast<std::size_t>(k);
                if (st.atoms[sk].mass != st.atoms[si].mass ||
                    std::fabs(st.centreDist[sk] - st.centreDist[si]) > tol ||
                    std::fabs(st.centreDist[sk] - st.centreDist[sj]) > tol)
                    continue;
                if (SymTryCn(st, i, j, k, el) == 0) SymPushPrimary(st, el);
            }
        }
    }
}

int SymTrySn(const SymState& st, int i, int j, int k, SymElement& el)
{
    double a[3], b[3], c[3];
    Rel(st, i, a);
    Rel(st, j, b);
    Rel(st, k, c);
    double v[3];
    for (int q = 0; q < 3; q++) v[q] = a[q] + c[q] + 2.0 * b[q];
    double len = Norm(v);
    if (!(len > st.sameAtomTol) || !(len > 0.0)) return -1;
    double w[3] = {v[0] / len, v[1] / len, v[2] / len};
    // b turned by half a turn about w lies at the height of a and c.
    double wb = Dot(w, b);
    double bt[3];
    for (int q = 0; q < 3; q++) bt[q] = 2.0 * wb * w[q] - b[q];
    ResetElement(st, el);
    if (SymAxisFrom3Atoms(st, a, bt, c, el) != 0) return -1;
    el.type = SymImproperAxis;
    el.transform = SymRotateImproper;
    return SymRefineElement(st, el, true);
}

void SymFindSn(SymState& st)
{
    const int n = static_cast<int>(st.atoms.size());
    SymElement el;
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            for (int k = 0; k < n; k++)
                if (SymTrySn(st, i, j, k, el) == 0) SymPushPrimary(st, el);
}
