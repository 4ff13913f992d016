// The bond graph of a molecule from its coordinates and atomic numbers.
#include "molecule/bondgraph.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "core/fatal.h"
#include "core/settings.h"
#include "molecule/atoms.h"
#include "molecule/geometry.h"
#include "molecule/molecule.h"
#include "molecule/periodic.h"
#include "molecule/zmatrix.h"
#include "molecule/zmxyz.h"
#include "numerics/angles.h"
#include "numerics/graph.h"

namespace {
// Contacts within this relative difference of the shortest one join fragments too.
constexpr double JoinTol = 0.001;
// Angles closer than this to 180 degrees (radians) define no torsion or plane.
constexpr double LinearAngleTol = 5.0 / DegPerRad;
// Largest out-of-plane angle (10 degrees, radians) of a terminal atom that is listed.
constexpr double OopMax = 0.17453292519943295;

// Unused atom slots are passed as 0, so a distance record holds 0 in atoms[2] and atoms[3].
GeomPrm Record(std::int32_t type, int a, int b, int c, int d, double value)
{
    GeomPrm g;
    g.type = type;
    g.atoms[0] = a;
    g.atoms[1] = b;
    g.atoms[2] = c;
    g.atoms[3] = d;
    g.value = value;
    return g;
}

// Linear scan of the forced pairs in either order; nForced 0 always gives false.
bool Forced(int i, int j, std::int64_t nForced, const std::int32_t* A, const std::int32_t* B)
{
    for (std::int64_t k = 0; k < nForced; k++)
        if ((A[k] == i && B[k] == j) || (A[k] == j && B[k] == i)) return true;
    return false;
}

// The distance indices of a and b (each ascending) from index from on, merged in
// ascending order without repeats, into out.
void MergeFrom(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b,
               std::size_t from, std::vector<std::size_t>& out)
{
    out.clear();
    std::size_t i = 0, j = 0;
    // Example: a = {1,4,6}, b = {4,7}, from = 5 gives {6,7}; a value in both lists is taken once.
    while (i < a.size() || j < b.size()) {
        std::size_t v;
        if (j == b.size() || (i < a.size() && a[i] < b[j])) v = a[i++];
        else if (i == a.size() || b[j] < a[i]) v = b[j++];
        else v = a[i++], j++;
        if (v >= from) out.push_back(v);
    }
}

bool NearlyLinear(const GeomPrm& ang, const double* x, const double* y, const double* z)
{
    const double v = GeomAngle(ang.atoms[0], ang.atoms[1], ang.atoms[2], x, y, z);
    return std::fabs(v - std::numbers::pi) < LinearAngleTol;
}
} // namespace

int MolBondGraph(std::int64_t n, const std::int32_t* Z, const double* x, const double* y,
                 const double* z, std::int64_t nForced, const std::int32_t* forcedA,
                 const std::int32_t* forcedB, std::vector<GeomPrm>& list)
{
    // Only atoms with Z > 0 take part; first, the lowest such atom, is the root of every walk
    // below.
    int nreal = 0, first = -1;
    for (std::int64_t a = 0; a < n; a++)
        if (Z[a] > 0) {
            if (first < 0) first = static_cast<int>(a);
            nreal++;
        }
    // Fewer than two real atoms return 1 before list is cleared.
    if (nreal < 2) return 1;
    list.clear();
    Graph g = graph_new(static_cast<int>(n));

    for (int i = 0; i < n; i++) {
        if (Z[i] <= 0) continue;
        for (int j = i + 1; j < n; j++) {
            if (Z[j] <= 0) continue;
            const double D = GeomDist(i, j, x, y, z);
            const double R = CovalentRadius(Z[i]) + CovalentRadius(Z[j]);
            // A pair bonds when forced or when D <= R (1 + GeomBondTol); radii 0.76 and 0.31 with
            // tolerance 0.1 give up to 1.177.
            if (Forced(i, j, nForced, forcedA, forcedB) || D <= R + Cfg.GeomBondTol * R) {
                list.push_back(Record(GeomPrmDistance, i, j, 0, 0, D));
                graph_add(g, i, j);
                graph_add(g, j, i);
            }
        }
    }

    // Each pass walks from first; if a real atom is unreached, the shortest distance from the
    // reached atoms to the unreached ones becomes a bond. Each pass adds at least one bond, so
    // nreal passes bound the joining.
    for (int pass = 0; pass < nreal; pass++) {
        GraphWalk t = graph_walk_new(g);
        graph_dfs(t, first);
        bool all = true;
        for (int a = 0; a < n; a++)
            if (Z[a] > 0 && t.index[a] < 0) all = false;
        if (all) break;
        double dmin = 0.0;
        bool found = false;
        for (int a = 0; a < n; a++) {
            if (Z[a] <= 0 || t.index[a] < 0) continue;
            for (int b = 0; b < n; b++) {
                if (Z[b] <= 0 || t.index[b] >= 0) continue;
                const double G = GeomDist(a, b, x, y, z);
                if (!found || G < dmin) dmin = G, found = true;
            }
        }
        // Coincident atoms (distance 0) end the run here, since the relative test below divides by
        // dmin.
        if (!found || dmin <= 0.0)
            Fatal("Cannot determine rmin for component of the molecular graph.");
        for (int a = 0; a < n; a++) {
            if (Z[a] <= 0 || t.index[a] < 0) continue;
            for (int b = 0; b < n; b++) {
                if (Z[b] <= 0 || t.index[b] >= 0) continue;
                const double G = GeomDist(a, b, x, y, z);
                // Every contact within 0.1 % of the shortest one joins too; for dmin = 2.0, pairs
                // up to 2.002 are added.
                if (std::fabs(G - dmin) / dmin <= JoinTol) {
                    list.push_back(Record(GeomPrmDistance, a, b, 0, 0, G));
                    graph_add(g, a, b);
                    graph_add(g, b, a);
                }
            }
        }
    }
    graph_free(g);
    const std::size_t ndist = list.size();
    if (ndist == 0) return 2;

    // The distances at every atom, in list order: each angle, torsion and plane below
    // looks only at the distances of its own atoms.
    std::vector<std::vector<std::size_t>> at(static_cast<std::size_t>(n));
    // Each distance is listed under both of its atoms, in ascending index order, as MergeFrom
    // requires.
    for (std::size_t d = 0; d < ndist; d++) {
        at[static_cast<std::size_t>(list[d].atoms[0])].push_back(d);
        at[static_cast<std::size_t>(list[d].atoms[1])].push_back(d);
    }
    auto distancesAt = [&](int a) -> const std::vector<std::size_t>& {
        return at[static_cast<std::size_t>(a)];
    };

    std::vector<std::size_t> near;
    // Every later distance sharing an atom with distance r makes one angle with the shared atom in
    // the middle; starting at r + 1 lists each pair once. Distances 0-1 and 1-2 give the angle
    // 0-1-2.
    for (std::size_t r = 0; r < ndist; r++) {
        const int D = list[r].atoms[0], E = list[r].atoms[1];
        MergeFrom(distancesAt(D), distancesAt(E), r + 1, near);
        for (std::size_t s : near) {
            const int P = list[s].atoms[0], Q = list[s].atoms[1];
            if (P == D)
                list.push_back(Record(GeomPrmAngle, E, D, Q, 0, 0.0));
            else if (P == E)
                list.push_back(Record(GeomPrmAngle, D, E, Q, 0, 0.0));
            else if (Q == D)
                list.push_back(Record(GeomPrmAngle, E, D, P, 0, 0.0));
            else if (Q == E)
                list.push_back(Record(GeomPrmAngle, D, E, P, 0, 0.0));
        }
    }
    // The list now holds distances in [0, ndist), angles in [ndist, nang); torsions and
    // out-of-plane records follow.
    const std::size_t nang = list.size();

    // A torsion and its reverse are one: the set holds the smaller of the two orders.
    std::set<std::array<int, 4>> torsions;
    // A non-linear angle A0-A1-A2 grows into a torsion through each distance at A0 or A2 reaching
    // a fourth atom: prepended at A0, appended at A2. Distances inside the angle are skipped.
    for (std::size_t an = ndist; an < nang; an++) {
        const GeomPrm ang = list[an];
        if (NearlyLinear(ang, x, y, z)) continue;
        const int A0 = ang.atoms[0], A1 = ang.atoms[1], A2 = ang.atoms[2];
        MergeFrom(distancesAt(A0), distancesAt(A2), 0, near);
        for (std::size_t d : near) {
            const int E = list[d].atoms[0], F = list[d].atoms[1];
            const bool eIn = E == A0 || E == A1 || E == A2;
            const bool fIn = F == A0 || F == A1 || F == A2;
            std::array<int, 4> c;
            if (eIn) {
                if (fIn || E == A1) continue;
                if (E == A0) c = {F, A0, A1, A2};
                else c = {A0, A1, A2, F};
            } else {
                if (F == A0) c = {E, A0, A1, A2};
                else if (F == A2) c = {A0, A1, A2, E};
                else continue;
            }
            // The lexicographically smaller order is the key: {5,1,2,3} and {3,2,1,5} both store
            // {3,2,1,5}, and the record keeps the order found first.
            const std::array<int, 4> rev = {c[3], c[2], c[1], c[0]};
            if (torsions.insert(std::min(c, rev)).second)
                list.push_back(Record(GeomPrmTorsion, c[0], c[1], c[2], c[3], 0.0));
        }
    }

    // For each non-linear angle A0-V-A2, every other atom bonded to V that has no further bond is
    // tested; its out-of-plane angle is listed when within 10 degrees.
    for (std::size_t an = ndist; an < nang; an++) {
        const GeomPrm ang = list[an];
        if (NearlyLinear(ang, x, y, z)) continue;
        const int A0 = ang.atoms[0], V = ang.atoms[1], A2 = ang.atoms[2];
        for (std::size_t d : distancesAt(V)) {
            const int T = list[d].atoms[0] == V ? list[d].atoms[1] : list[d].atoms[0];
            if (T == A0 || T == A2 || distancesAt(T).size() != 1) continue;
            const double G = GeomOop(T, V, A0, A2, x, y, z);
            if (std::fabs(G) <= OopMax) list.push_back(Record(GeomPrmOop, T, V, A0, A2, G));
        }
    }
    return 0;
}

int MolBonds(Molecule* mol, std::vector<GeomPrm>& list)
{
    if (!mol) return 1;
    // Returns 1 unless the z-matrix changed or the coordinates are valid; MolXyzRefresh then runs
    // before the arrays are read.
    if (!(mol->zm.zmFlags & ZmChanged) && !(mol->atoms.geomFlags & GeomXyzValid)) return 1;
    MolXyzRefresh(*mol);
    const MolAtoms& a = mol->atoms;
    const MolGeomLists& g = mol->lists;
    // The forced bonds are the first GenBondsInclude() pairs of genBondsA and genBondsB.
    return MolBondGraph(a.atomCount, a.atomicNumbers.data(), a.x.data(), a.y.data(), a.z.data(),
                        g.GenBondsInclude(), g.genBondsA.data(), g.genBondsB.data(), list);
}
