// Symmetry elements of a molecule and their brute-force search.
//
// Candidates come from what single atoms, pairs and triples of atoms suggest, and
// only those that map the molecule onto itself are kept: planes bisect pairs of like
// atoms, two-fold axes pass through the centre and a midpoint, higher axes follow
// from three like atoms that one rotation carries each onto the next. Every
// element passes through the centre of the atoms, which any symmetry operation
// keeps in place.
//
// The screens that choose the candidates use the candidate tolerance, the primary
// tolerance bounded as SymScreenTolMax says; the build pairs atoms within the
// primary tolerance, and the final tolerance decides what is accepted. Most
// candidates are decided from the atoms within the final tolerance of their images
// alone (FinalPartners), with the outcome that the build and the tests would give.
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

// The box along axis k of the grid that holds the coordinate v, clamped to the grid:
// never decreasing in v, so that a window of coordinates covers its boxes.
std::int64_t GridBox(const SymAtomGrid& g, int k, double v)
{
    if (!(g.edge[k] > 0.0)) return 0;
    const double t = v - g.lo[k];
    const std::int64_t last = g.dim[k] - 1;
    if (!(t > 0.0)) return 0;
    // Compared before the division, which could otherwise leave the double range.
    if (t >= g.edge[k] * static_cast<double>(g.dim[k])) return last;
    return std::min(last, static_cast<std::int64_t>(std::floor(t / g.edge[k])));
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

// Makes el a fresh candidate. Its permutation keeps its storage and is filled by
// whoever completes the candidate: a pass over all atoms is saved for the many
// candidates that fail before.
void ResetElement(SymElement& el)
{
    std::vector<std::int64_t> perm = std::move(el.perm);
    el = SymElement{};
    el.perm = std::move(perm);
}

void IdentityPermutation(const SymState& st, SymElement& el)
{
    el.perm.resize(st.atoms.size());
    for (std::size_t k = 0; k < el.perm.size(); k++) el.perm[k] = static_cast<std::int64_t>(k);
}

// The atom grids. Their boxes along an axis number about the cube root of the atom
// count, so that a box holds about one atom of an evenly spread molecule, and are
// never shorter than the reach of the look-ups they serve, so that a look-up reads
// at most three boxes along each axis. The partner grid serves the build, which
// looks as far as twice the primary tolerance; the final grid the look-up of atoms
// within the final tolerance of an image, which stays cheap whatever the primary
// tolerance.
constexpr double GridReachMargin = 1e-9;  // relative margin of a reach over its distance
// Margin of a look-up window relative to the coordinate: it covers the rounding of
// the differences by which the distances are computed, which grows with the values.
constexpr double GridCoordMargin = 1e-12;

double PartnerReach(const SymState& st)
{
    return 2.0 * std::fabs(st.primaryTol) * (1.0 + GridReachMargin);
}

double FinalReach(const SymState& st)
{
    return std::fabs(st.finalTol) * (1.0 + GridReachMargin);
}

// Relative margin of the screen of atom pairs whose midpoint a two-fold axis could
// pass through: it covers the rounding of the distances it bounds.
constexpr double PairScreenMargin = 1e-9;

// Calls visit(j) for every atom j in the boxes that cover the point of a within
// reach along each axis (and the rounding margin of the coordinate).
template <class Visit>
void ForEachNear(const SymAtomGrid& g, const SymAtom& a, double reach, Visit&& visit)
{
    const double p[3] = {a.x, a.y, a.z};
    std::int64_t b0[3], b1[3];
    for (int k = 0; k < 3; k++) {
        const double r = reach + GridCoordMargin * std::fabs(p[k]);
        b0[k] = GridBox(g, k, p[k] - r);
        b1[k] = GridBox(g, k, p[k] + r);
    }
    for (std::int64_t bx = b0[0]; bx <= b1[0]; bx++)
        for (std::int64_t by = b0[1]; by <= b1[1]; by++)
            for (std::int64_t bz = b0[2]; bz <= b1[2]; bz++) {
                const std::size_t b = static_cast<std::size_t>((bx * g.dim[1] + by) * g.dim[2] + bz);
                for (std::int32_t q = g.first[b]; q < g.first[b + 1]; q++)
                    visit(static_cast<std::size_t>(g.order[static_cast<std::size_t>(q)]));
            }
}

void MakeGrid(const SymState& st, double reach, SymAtomGrid& g)
{
    const std::size_t n = st.atoms.size();
    g = SymAtomGrid{};
    g.atomCount = static_cast<std::int64_t>(n);
    g.reach = reach;
    if (n == 0) return;
    double hi[3];
    Pos(st.atoms[0], g.lo);
    Pos(st.atoms[0], hi);
    for (const SymAtom& a : st.atoms) {
        const double p[3] = {a.x, a.y, a.z};
        for (int k = 0; k < 3; k++) {
            g.lo[k] = std::min(g.lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
            g.mid[k] += p[k] / static_cast<double>(n);
        }
    }
    for (const SymAtom& a : st.atoms) {
        const double p[3] = {a.x, a.y, a.z};
        g.radius = std::max(g.radius, Dist(p, g.mid));
    }
    const double boxes = std::max(1.0, std::round(std::cbrt(static_cast<double>(n))));
    for (int k = 0; k < 3; k++) {
        const double extent = hi[k] - g.lo[k];
        g.edge[k] = std::max(g.reach, extent / boxes);
        g.dim[k] = g.edge[k] > 0.0
                       ? std::min(static_cast<std::int64_t>(boxes) + 1,
                                  static_cast<std::int64_t>(std::floor(extent / g.edge[k])) + 1)
                       : 1;
    }
    const std::size_t cells = static_cast<std::size_t>(g.dim[0] * g.dim[1] * g.dim[2]);
    std::vector<std::size_t> box(n);
    g.first.assign(cells + 1, 0);
    for (std::size_t i = 0; i < n; i++) {
        const SymAtom& a = st.atoms[i];
        box[i] = static_cast<std::size_t>(
            (GridBox(g, 0, a.x) * g.dim[1] + GridBox(g, 1, a.y)) * g.dim[2] + GridBox(g, 2, a.z));
        g.first[box[i] + 1]++;
    }
    for (std::size_t b = 0; b < cells; b++) g.first[b + 1] += g.first[b];
    g.order.assign(n, 0);
    std::vector<std::int32_t> fill(g.first.begin(), g.first.end() - 1);
    for (std::size_t i = 0; i < n; i++) g.order[static_cast<std::size_t>(fill[box[i]]++)] = static_cast<std::int32_t>(i);
}

// The grid of the block made by SymInit for these atoms and this reach, or else one
// made now (for a block that SymInit did not fill).
const SymAtomGrid& GridOf(const SymState& st, const SymAtomGrid& g, double reach, SymAtomGrid& local)
{
    if (g.atomCount == static_cast<std::int64_t>(st.atoms.size()) && g.reach == reach &&
        g.order.size() == st.atoms.size())
        return g;
    MakeGrid(st, reach, local);
    return local;
}

// Whether no two like atoms lie within twice the final tolerance of each other (and
// a margin): an image within half of it of one atom is then nearer to that atom than
// to any other like atom.
bool LikeAtomsApart(const SymState& st, const SymAtomGrid& g)
{
    const double reach = 2.0 * g.reach;
    const double apart2 = reach * reach;
    for (std::size_t i = 0; i < st.atoms.size(); i++) {
        const SymAtom& a = st.atoms[i];
        bool apart = true;
        ForEachNear(g, a, reach, [&](std::size_t j) {
            if (j != i && st.atoms[j].mass == a.mass && !(AtomDist2(a, st.atoms[j]) > apart2)) apart = false;
        });
        if (!apart) return false;
    }
    return true;
}

// The atom of the mass of the image, not marked in used (when given), nearest to the
// image and with a squared distance below limit2; the first in index order on equal
// distances, as a pass over all atoms in index order would choose. n when none;
// d2 receives its squared distance.
std::size_t NearestPartner(const SymState& st, const SymAtomGrid& g, const SymAtom& img,
                           const std::vector<char>* used, double limit2, double& d2)
{
    const std::size_t n = st.atoms.size();
    std::size_t best = n;
    d2 = limit2;
    if (!(limit2 > 0.0) || n == 0) return n;
    ForEachNear(g, img, g.reach, [&](std::size_t j) {
        if ((used && (*used)[j]) || st.atoms[j].mass != img.mass) return;
        const double dj = AtomDist2(img, st.atoms[j]);
        if (dj < d2 || (dj == d2 && best != n && j < best)) {
            d2 = dj;
            best = j;
        }
    });
    return best;
}

// Bound on the rounding of a transformed point relative to the sizes involved.
constexpr double NearOpRounding = 1e-10;

// The element's transform as the map x -> t + A (x - o) about the point o, read from
// the images of o and of o plus the unit vectors.
void AffineAbout(const SymElement& el, const double o[3], double A[3][3], double t[3])
{
    SymAtom src, img;
    src.x = o[0];
    src.y = o[1];
    src.z = o[2];
    el.transform(el, src, img);
    Pos(img, t);
    for (int k = 0; k < 3; k++) {
        SymAtom e = src;
        (k == 0 ? e.x : k == 1 ? e.y : e.z) += 1.0;
        el.transform(el, e, img);
        const double p[3] = {img.x, img.y, img.z};
        for (int r = 0; r < 3; r++) A[r][k] = p[r] - t[r];
    }
}

// Whether the candidate el moves every atom to within half the final tolerance of
// the partner that the listed element gives it (with inverse: of the atom that the
// listed element carries onto it), its deviation and the rounding of both
// transforms included: |t + A h - t' - A' h| <= |A - A'|_F |h| + |t - t'| for every
// atom at h from the grid's mid point. Each image then lies within the final
// tolerance of that partner and, when like atoms lie more than twice the final
// tolerance apart, nearer to it than to any other like atom, so FinalPartners would
// give el the listed permutation or its inverse, which the duplicate test rejects.
bool NearOperation(const SymState& st, const SymAtomGrid& g, const SymElement& el, const SymElement& listed,
                   bool inverse)
{
    double A[3][3], t[3], L[3][3], u[3];
    AffineAbout(el, g.mid, A, t);
    AffineAbout(listed, g.mid, L, u);
    if (inverse) {
        // Orthogonal: the inverse of x -> u + L (x - o) is x -> o + L' (x - u), which
        // takes o to o - L' (u - o).
        double T[3][3], v[3];
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++) T[r][k] = L[k][r];
        for (int r = 0; r < 3; r++)
            v[r] = g.mid[r] - (T[r][0] * (u[0] - g.mid[0]) + T[r][1] * (u[1] - g.mid[1]) + T[r][2] * (u[2] - g.mid[2]));
        for (int r = 0; r < 3; r++) {
            u[r] = v[r];
            for (int k = 0; k < 3; k++) L[r][k] = T[r][k];
        }
    }
    double dA = 0.0;
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++) dA += (A[r][k] - L[r][k]) * (A[r][k] - L[r][k]);
    const double dt[3] = {t[0] - u[0], t[1] - u[1], t[2] - u[2]};
    const double rounding =
        NearOpRounding * (g.radius + 1.0) * (Norm(g.mid) + Norm(t) + Norm(u) + 1.0);
    const double apart = std::sqrt(dA) * g.radius + Norm(dt) + listed.deviation + rounding;
    return st.likeApart && apart <= 0.5 * st.finalTol;
}

// Whether a fresh candidate, whose first atom goes to p0, repeats a listed element of
// its kind or, above order 2, its inverse, by NearOperation.
bool RepeatsListed(const SymState& st, const SymAtomGrid& g, const SymElement& el, std::size_t p0)
{
    if (!(st.finalTol > 0.0)) return false;
    for (const SymElement& listed : st.primary) {
        if (listed.order != el.order || listed.paramCount != el.paramCount ||
            listed.transform != el.transform || listed.perm.size() != st.atoms.size())
            continue;
        if (listed.perm[0] == static_cast<std::int64_t>(p0) && NearOperation(st, g, el, listed, false))
            return true;
        if (listed.order > 2 && listed.perm[p0] == 0 && NearOperation(st, g, el, listed, true)) return true;
    }
    return false;
}

// What the acceptance of a fresh candidate comes to, read from the atoms within the
// final tolerance of each image (where the final test wants every partner): for each
// atom in turn, the like atom nearest to its image (the first in index order on equal
// distances) when that lies within the final tolerance. The final grid holds every
// atom that close, so this is the nearest of all like atoms.
//   1: the candidate is rejected. Either some image has none: whichever partner the
//      build gave it, the final test would find it farther than the final tolerance.
//      Or the candidate repeats a listed element (RepeatsListed), which is told as
//      soon as the first atom has its partner.
//   0: every image has one, no two images the same, each within the build's limits.
//      The build, which gives each atom in turn the nearest like atom not yet taken,
//      would give each exactly this one: perm holds the permutation it would build.
//   2: neither; the build has to decide.
int FinalPartners(const SymState& st, const SymElement& el, std::vector<std::int64_t>& perm)
{
    const std::size_t n = st.atoms.size();
    SymAtomGrid local;
    const SymAtomGrid& g = GridOf(st, st.finalGrid, FinalReach(st), local);
    const double compete2 = 4.0 * st.primaryTol * st.primaryTol;
    const double accept2 = st.primaryTol * st.primaryTol;
    std::vector<char> taken;
    bool built = true;
    SymAtom img;
    for (std::size_t i = 0; i < n; i++) {
        el.transform(el, st.atoms[i], img);
        std::size_t best = n;
        double bestD2 = 0.0;
        ForEachNear(g, img, g.reach, [&](std::size_t j) {
            if (st.atoms[j].mass != img.mass) return;
            const double d2 = AtomDist2(img, st.atoms[j]);
            if (best == n || d2 < bestD2 || (d2 == bestD2 && j < best)) {
                bestD2 = d2;
                best = j;
            }
        });
        // The final test's own comparison, on the same numbers.
        if (best == n || !(std::sqrt(bestD2) <= st.finalTol)) return 1;
        if (i == 0) {
            if (RepeatsListed(st, g, el, best)) return 1;
            perm.assign(n, -1);
            taken.assign(n, 0);
        }
        built = built && !taken[best] && bestD2 < compete2 && bestD2 <= accept2;
        taken[best] = 1;
        perm[i] = static_cast<std::int64_t>(best);
    }
    return built ? 0 : 2;
}

// Acceptance of a fresh candidate whose permutation is still to be built, with the
// outcome of SymRefineElement on a permutation of -1 entries. Most candidates fail at
// the image of the first atom, before any permutation is laid out, and most of the
// rest have their permutation from FinalPartners without the build.
int RefineNew(const SymState& st, SymElement& el)
{
    const std::size_t n = st.atoms.size();
    if (n > 0 && el.transform) {
        std::vector<std::int64_t> perm;
        switch (FinalPartners(st, el, perm)) {
        case 1: return -1;
        case 0:
            el.perm = std::move(perm);
            return SymRefineElement(st, el, false);
        default: break;
        }
    }
    el.perm.assign(n, -1);
    return SymRefineElement(st, el, true);
}

// The entries of key within about halfWidth of centre: every one within halfWidth and
// perhaps a few more, for the caller's exact test. They are byKey[from .. to), byKey
// listing the indices by ascending key, and their keys lie in [lo, hi].
struct KeySpan {
    std::size_t from = 0, to = 0;
    double lo = 0.0, hi = 0.0;
    bool holds(double v) const { return v >= lo && v <= hi; }
};

KeySpan KeyRange(const std::vector<double>& key, const std::vector<std::int32_t>& byKey, double centre,
                 double halfWidth)
{
    KeySpan sp;
    const double w = halfWidth * (1.0 + GridReachMargin) + GridCoordMargin * (std::fabs(centre) + halfWidth);
    sp.lo = centre - w;
    sp.hi = centre + w;
    auto below = [&](std::int32_t i, double v) { return key[static_cast<std::size_t>(i)] < v; };
    auto above = [&](double v, std::int32_t i) { return v < key[static_cast<std::size_t>(i)]; };
    sp.from = static_cast<std::size_t>(std::lower_bound(byKey.begin(), byKey.end(), sp.lo, below) - byKey.begin());
    sp.to = static_cast<std::size_t>(std::upper_bound(byKey.begin(), byKey.end(), sp.hi, above) - byKey.begin());
    sp.to = std::max(sp.to, sp.from);
    return sp;
}

// The indices of KeyRange in ascending order.
void KeyWindow(const std::vector<double>& key, const std::vector<std::int32_t>& byKey, double centre,
               double halfWidth, std::vector<std::int32_t>& out)
{
    const KeySpan sp = KeyRange(key, byKey, centre, halfWidth);
    out.assign(byKey.begin() + static_cast<std::ptrdiff_t>(sp.from), byKey.begin() + static_cast<std::ptrdiff_t>(sp.to));
    std::sort(out.begin(), out.end());
}

// The indices 0..n-1 ordered by key.
std::vector<std::int32_t> SortedBy(const std::vector<double>& key)
{
    std::vector<std::int32_t> idx(key.size());
    for (std::size_t i = 0; i < idx.size(); i++) idx[i] = static_cast<std::int32_t>(i);
    std::sort(idx.begin(), idx.end(), [&](std::int32_t a, std::int32_t b) {
        return key[static_cast<std::size_t>(a)] < key[static_cast<std::size_t>(b)];
    });
    return idx;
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
    // Every atom under every candidate axis asks for one of a few angles.
    thread_local std::int64_t memoOrder = -1;
    thread_local double memoC = 1.0, memoS = 0.0;
    if (order != memoOrder) {
        double t = 2.0 * std::numbers::pi / static_cast<double>(order);
        memoC = std::cos(t);
        memoS = std::sin(t);
        memoOrder = order;
    }
    c = memoC;
    s = memoS;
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

// What the atom arrays lack for a search: 0 nothing; 2 real atoms; 3 coordinates;
// 4 masses.
int AtomArraysFault(const MolAtoms& at)
{
    if (at.realAtomCount <= 0) return 2;
    const std::size_t n = at.atomCount > 0 ? static_cast<std::size_t>(at.atomCount) : 0;
    if (n == 0 || at.x.size() < n || at.y.size() < n || at.z.size() < n) return 3;
    if (at.masses.size() < n) return 4;
    return 0;
}

// The real atoms of a molecule whose arrays are complete, in its order, as the
// search takes them. False at the first coordinate whose square or sum could
// overflow, with that atom (counted from 1, dummy atoms included) and value.
bool CollectAtoms(const MolAtoms& at, std::vector<SymAtom>& out, std::size_t& badAtom,
                  double& badValue)
{
    const std::size_t n = static_cast<std::size_t>(at.atomCount);
    out.clear();
    out.reserve(static_cast<std::size_t>(at.realAtomCount));
    for (std::size_t i = 0; i < n; i++) {
        if (i < at.atomicNumbers.size() && at.atomicNumbers[i] == -1) continue;  // dummy atom
        for (double v : {at.x[i], at.y[i], at.z[i]}) {
            if (!std::isfinite(v) || std::fabs(v) > SymCoordMax) {
                badAtom = i + 1;
                badValue = v;
                return false;
            }
        }
        SymAtom a;
        a.x = at.x[i];
        a.y = at.y[i];
        a.z = at.z[i];
        a.mass = at.masses[i];
        a.atom = static_cast<std::int32_t>(i);
        out.push_back(a);
    }
    return true;
}

// Two atoms that the molecular-plane trial cannot take as two points.
bool TooClose(const double a[3], const double b[3])
{
    return Dist(a, b) < MathInfo.eps;
}

// Two atoms of equal mass, len apart, whose bisector plane has no normal.
bool Coincide(double len, double sameAtomTol)
{
    return len < sameAtomTol || !(len > 0.0);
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
    st.grid = SymAtomGrid{};
    st.finalGrid = SymAtomGrid{};
}

int SymInit(Molecule* mol)
{
    if (!mol) return 1;
    const MolAtoms& at = mol->atoms;
    const char* name = mol->name.c_str();
    switch (AtomArraysFault(at)) {
    case 2: LogPrint(Msg("No atoms were defined for '%s'!", name)); return 2;
    case 3: LogPrint(Msg("No Cartesian coordinates were defined for atoms of '%s'", name)); return 3;
    case 4: LogPrint(Msg("No masses were defined for atoms of '%s'", name)); return 4;
    default: break;
    }

    SymState& st = mol->sym;
    SymFree(mol);
    st.centre[0] = st.centre[1] = st.centre[2] = 0.0;
    const double tol = Cfg.SymTol;
    st.symTol = tol;
    st.sameAtomTol = tol * SymSameAtomTolScale;
    st.primaryTol = tol * SymPrimaryTolScale;
    st.finalTol = tol * SymFinalTolScale;
    st.maxAxisOrder = SymMaxAxisOrder;
    std::size_t bad = 0;
    double v = 0.0;
    // Squares and sums of the coordinates must stay finite.
    if (!CollectAtoms(at, st.atoms, bad, v))
        Fatal(Msg("Sym> Invalid coordinate (%e) of atom %zu in '%s'", v, bad, name));
    if (st.atoms.empty()) {
        LogPrint(Msg("No atoms were defined for '%s'!", name));
        return 2;
    }
    st.atomCount = static_cast<std::int64_t>(st.atoms.size());
    st.centreDist.assign(st.atoms.size(), 0.0);
    MakeGrid(st, PartnerReach(st), st.grid);
    MakeGrid(st, FinalReach(st), st.finalGrid);
    st.likeApart = LikeAtomsApart(st, st.finalGrid);
    // Candidates as at the default SymTol, unless the final tolerance asks for wider
    // screens.
    st.candidateTol = std::min(st.primaryTol, std::max(SymScreenTolMax, SymScreenOverFinal * st.finalTol));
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
    el.perm.assign(st.atoms.size(), -1);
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
    SymAtomGrid local;
    const SymAtomGrid& g = GridOf(st, st.grid, PartnerReach(st), local);
    SymAtom img;
    for (std::size_t i = 0; i < n; i++) {
        if (el.perm[i] != -1) continue;
        el.transform(el, st.atoms[i], img);
        double bestD2;
        const std::size_t best = NearestPartner(st, g, img, &used, compete2, bestD2);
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
    const double tol = st.candidateTol;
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
    ResetElement(el);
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
            if (TooClose(pi, pj))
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
    IdentityPermutation(st, el);
    return SymRefineElement(st, el, false);
}

int SymTryPlane(const SymState& st, int i, int j, SymElement& el)
{
    ResetElement(el);
    el.type = SymPlane;
    el.order = 2;
    el.paramCount = 4;
    el.transform = SymReflect;
    double pi[3], pj[3];
    Pos(st.atoms[static_cast<std::size_t>(i)], pi);
    Pos(st.atoms[static_cast<std::size_t>(j)], pj);
    double d[3] = {pi[0] - pj[0], pi[1] - pj[1], pi[2] - pj[2]};
    double len = Norm(d);
    if (Coincide(len, st.sameAtomTol)) Fatal("Atoms coincide \n");
    for (int k = 0; k < 3; k++) el.normal[k] = d[k] / len;
    double mid[3] = {(pi[0] + pj[0]) / 2.0, (pi[1] + pj[1]) / 2.0, (pi[2] + pj[2]) / 2.0};
    el.distance = Dot(el.normal, mid);
    if (el.distance < 0.0) {
        el.distance = -el.distance;
        for (double& x : el.normal) x = -x;
    }
    return RefineNew(st, el);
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
    ResetElement(el);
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
    IdentityPermutation(st, el);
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
    if (std::fabs(Dist(pi, point) - Dist(pj, point)) > st.candidateTol) return -1;
    ResetElement(el);
    el.type = SymC2Axis;
    el.order = 2;
    el.paramCount = 7;
    el.transform = SymRotate;
    SetCentrePoint(st, el);
    double m[3];
    for (int k = 0; k < 3; k++) m[k] = (pi[k] + pj[k]) / 2.0 - point[k];
    double dir[3];
    if (Norm(m) > st.candidateTol) {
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
    return RefineNew(st, el);
}

void SymFindC2(SymState& st)
{
    const int n = static_cast<int>(st.atoms.size());
    const double tol = st.candidateTol;
    SymElement el;
    std::vector<double> distMid(static_cast<std::size_t>(n), 0.0), u(distMid.size(), 0.0);
    std::vector<std::int32_t> window;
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
            // A trial through the midpoint q of atoms k and l first asks atoms i and j
            // to lie about equally far from q. |pi - q|^2 - |pj - q|^2 = c - u_k - u_l
            // with u = p . (pi - pj) and c = |pi|^2 - |pj|^2, and |pi - q| + |pj - q| is
            // at most |pi - pj| + 2 max |p - mid|: only an l with u_l within tol times
            // that bound of c - u_k can pass, give or take the rounding of it all.
            const double d[3] = {pi[0] - pj[0], pi[1] - pj[1], pi[2] - pj[2]};
            const double c = Dot(pi, pi) - Dot(pj, pj);
            double rm = 0.0, pmax = 0.0;
            for (int k = 0; k < n; k++) {
                const std::size_t sk = static_cast<std::size_t>(k);
                double pk[3];
                Pos(st.atoms[sk], pk);
                distMid[sk] = Dist(pk, mid);
                u[sk] = Dot(pk, d);
                rm = std::max(rm, distMid[sk]);
                pmax = std::max(pmax, Norm(pk));
            }
            const double smax = Norm(d) + 2.0 * rm;
            const double width = tol * smax * (1.0 + PairScreenMargin) +
                                 PairScreenMargin * (pmax + 1.0) * (pmax + Norm(d) + smax + 1.0);
            // Of the two screens, the narrower picks the atoms and the other filters them.
            const std::vector<std::int32_t> byU = SortedBy(u), byMid = SortedBy(distMid);
            for (int k = 0; k < n; k++) {
                const std::size_t sk = static_cast<std::size_t>(k);
                const KeySpan su = KeyRange(u, byU, c - u[sk], width);
                const KeySpan sm = KeyRange(distMid, byMid, distMid[sk], tol);
                const bool byu = su.to - su.from <= sm.to - sm.from;
                const std::vector<std::int32_t>& pick = byu ? byU : byMid;
                const KeySpan& span = byu ? su : sm;
                window.clear();
                for (std::size_t q = span.from; q < span.to; q++) {
                    const std::size_t l = static_cast<std::size_t>(pick[q]);
                    if (byu ? sm.holds(distMid[l]) : su.holds(u[l])) window.push_back(pick[q]);
                }
                std::sort(window.begin(), window.end());
                for (std::int32_t l : window) {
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
    ResetElement(el);
    if (SymAxisFrom3Atoms(st, a, b, c, el) != 0) return -1;
    el.type = SymProperAxis;
    el.transform = SymRotate;
    return RefineNew(st, el);
}

void SymFindCn(SymState& st)
{
    const int n = static_cast<int>(st.atoms.size());
    const double tol = st.candidateTol;
    SymElement el;
    // The atoms whose centre distances lie near atom i's, in index order: the only
    // ones that the screens below can pass.
    const std::vector<std::int32_t> byDist = SortedBy(st.centreDist);
    std::vector<std::int32_t> shell;
    for (int i = 0; i < n; i++) {
        const std::size_t si = static_cast<std::size_t>(i);
        KeyWindow(st.centreDist, byDist, st.centreDist[si], tol, shell);
        for (std::int32_t j : shell) {
            if (j <= i) continue;
            const std::size_t sj = static_cast<std::size_t>(j);
            if (st.atoms[si].mass != st.atoms[sj].mass ||
                std::fabs(st.centreDist[si] - st.centreDist[sj]) > tol)
                continue;
            for (std::int32_t k : shell) {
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
    ResetElement(el);
    if (SymAxisFrom3Atoms(st, a, bt, c, el) != 0) return -1;
    el.type = SymImproperAxis;
    el.transform = SymRotateImproper;
    return RefineNew(st, el);
}

void SymFindSn(SymState& st)
{
    const int n = static_cast<int>(st.atoms.size());
    const double tol = st.candidateTol;
    SymElement el;
    // An axis from atoms i, j, k needs their distances from the centre to agree within
    // the tolerance (the half turn of j keeps its distance but for rounding, which
    // the window's margin covers), so j and k come from the window around atom i's.
    std::vector<double> norm(st.centreDist.size());
    for (std::size_t i = 0; i < norm.size(); i++) norm[i] = std::sqrt(st.centreDist[i]);
    const std::vector<std::int32_t> byNorm = SortedBy(norm);
    std::vector<std::int32_t> shell;
    for (int i = 0; i < n; i++) {
        const double ra = norm[static_cast<std::size_t>(i)];
        KeyWindow(norm, byNorm, ra, tol, shell);
        for (std::int32_t j : shell) {
            if (j <= i) continue;
            for (std::int32_t k : shell) {
                // The test of the axis itself, on the same values.
                if (std::fabs(ra - norm[static_cast<std::size_t>(k)]) > tol) continue;
                if (SymTrySn(st, i, j, k, el) == 0) SymPushPrimary(st, el);
            }
        }
    }
}

bool SymIsCurrent(const Molecule& mol)
{
    const SymState& st = mol.sym;
    if (st.pointGroupRow < 0 || st.primary.empty() || st.symTol != Cfg.SymTol) return false;
    const MolAtoms& at = mol.atoms;
    if (AtomArraysFault(at) != 0) return false;
    std::size_t k = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(at.atomCount); i++) {
        if (i < at.atomicNumbers.size() && at.atomicNumbers[i] == -1) continue;  // dummy atom
        if (k >= st.atoms.size()) return false;
        const SymAtom& a = st.atoms[k++];
        if (a.atom != static_cast<std::int32_t>(i) || a.x != at.x[i] || a.y != at.y[i] || a.z != at.z[i] ||
            a.mass != at.masses[i])
            return false;
    }
    return k == st.atoms.size();
}

int SymAtomsFault(const Molecule& mol)
{
    if (AtomArraysFault(mol.atoms) != 0) return 1;
    std::vector<SymAtom> atoms;
    std::size_t bad = 0;
    double v = 0.0;
    if (!CollectAtoms(mol.atoms, atoms, bad, v)) return 2;
    if (atoms.empty()) return 1;
    const double sameAtomTol = Cfg.SymTol * SymSameAtomTolScale;
    for (std::size_t i = 1; i < atoms.size(); i++) {
        double pi[3];
        Pos(atoms[i], pi);
        for (std::size_t j = 0; j < i; j++) {
            double pj[3];
            Pos(atoms[j], pj);
            if (TooClose(pi, pj)) return 3;
            if (atoms[i].mass == atoms[j].mass && Coincide(Dist(pi, pj), sameAtomTol)) return 4;
        }
    }
    return 0;
}
