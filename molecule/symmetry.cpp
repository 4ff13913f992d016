// Point-group determination of a molecule.
#include "molecule/symmetry.h"

#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/settings.h"
#include "molecule/atoms.h"
#include "molecule/pointgroups.h"
#include "molecule/symclasses.h"
#include "molecule/symelem.h"
#include "molecule/symsearch.h"
#include "molecule/zmxyz.h"

namespace {

// Rule of the symmetry-unique atoms table.
constexpr const char* UniqueAtomsRule =
    "------------------------------------------------------------------\n";

// The powers base^2 .. base^(n-1) of an axis, each handed to add with its
// permutation; the running permutation advances at every power.
template <typename Add>
void ForEachPower(const SymElement& base, Add add)
{
    // cur starts as the axis itself (power 1) and each round composes it once more with base.perm,
    // so an axis of order 4 hands powers 2 and 3 to add, and an order of 2 or below hands nothing.
    const std::size_t n = base.perm.size();
    std::vector<std::int64_t> cur = base.perm, next(n);
    for (std::int64_t g = 2; g <= base.order - 1; g++) {
        for (std::size_t k = 0; k < n; k++)
            next[k] = cur[static_cast<std::size_t>(base.perm[k])];
        cur.swap(next);
        add(g, cur);
    }
}

SymElement SecondaryElement(std::int64_t type, std::int64_t order, std::int64_t power,
                            const std::vector<std::int64_t>& perm)
{
    SymElement el;
    el.type = type;
    el.order = order;
    el.power = power;
    el.secondary = 1;
    el.perm = perm;
    return el;
}

// Debug dump of a list: each element's tag, then every atom pair of its permutation, counted from
// 1.
void DebugElementList(const std::vector<SymElement>& list)
{
    char tag[SymTagSize];
    for (const SymElement& el : list) {
        SymElementTag(el, tag);
        LogPrint(Msg("%s \n", tag));
        for (std::size_t k = 0; k < el.perm.size(); k++)
            LogPrint(Msg(" %ld-%ld \n", static_cast<long>(k + 1), static_cast<long>(el.perm[k] + 1)));
    }
}

} // namespace

void SymPushIdentity(SymState& st)
{
    SymElement el;
    el.type = SymIdentity;
    el.order = 1;
    el.power = 1;
    el.paramCount = 0;
    el.distance = 1.0;
    // The identity maps each of st.atomCount atoms onto itself, so st.atomCount must be set before
    // this call; SymDetermine makes this call right after SymInit.
    el.perm.resize(static_cast<std::size_t>(st.atomCount));
    for (std::size_t k = 0; k < el.perm.size(); k++) el.perm[k] = static_cast<std::int64_t>(k);
    SymPushPrimary(st, el);
}

int SymMatchPointGroup(const SymState& st)
{
    for (int r = 0; r < PointGroupCount; r++) {
        const PointGroup& g = PointGroupTable[r];
        int used[PgMaxKinds] = {};
        int total = 0;
        for (int k = 0; k < g.kindCount; k++) total += g.kindCounts[k];
        int matched = 0;
        for (const SymElement& el : st.primary) {
            // Each primary element goes to the first kind with its type and order that still has
            // room; an element with no such kind stays unmatched.
            for (int k = 0; k < g.kindCount; k++) {
                if (g.kindTypes[k] == el.type && g.kindOrders[k] == el.order &&
                    used[k] < g.kindCounts[k]) {
                    used[k]++;
                    matched++;
                    break;
                }
            }
        }
        // Both tests are needed: the first rejects a row where some element found no kind, the
        // second a row where some kind is short. The first row that passes wins, and secondary
        // elements play no part.
        if (matched == st.primaryCount() && matched == total) return r;
    }
    return -1;
}

void SymAddSecondary(Molecule& mol)
{
    SymState& st = mol.sym;
    st.secondary.clear();
    auto add = [&](SymElement el) {
        // An element is skipped when either list already holds one of the same type with the same
        // permutation; the same permutation under another type is still added.
        if (SymFindSamePerm(st.primary, el.perm, el.type) >= 0) return;
        if (SymFindSamePerm(st.secondary, el.perm, el.type) >= 0) return;
        st.secondary.push_back(std::move(el));
    };

    // Inverses of the proper and improper axes.
    for (std::size_t p = 0; p < st.primary.size(); p++) {
        const SymElement& base = st.primary[p];
        if (base.type != SymProperAxis && base.type != SymImproperAxis) continue;
        std::vector<std::int64_t> inv(base.perm.size());
        for (std::size_t k = 0; k < base.perm.size(); k++)
            inv[static_cast<std::size_t>(base.perm[k])] = static_cast<std::int64_t>(k);
        // Stored as power -1, so C3 yields C3^(-1); two-fold axes have their own type and get no
        // inverse.
        add(SecondaryElement(base.type, base.order, -1, inv));
    }
    // Only the inverses lie below inverseEnd, and the improper pass takes its bases from there,
    // not from the powers appended later.
    const std::size_t inverseEnd = st.secondary.size();

    // Powers of proper axes: C_n^m is C_(n/m) when m divides n, else C_n^m reduced
    // by common factors of two; an order of 2 makes it a two-fold axis.
    for (std::size_t p = 0; p < st.primary.size(); p++) {
        if (st.primary[p].type != SymProperAxis || st.primary[p].order < 3) continue;
        const SymElement base = st.primary[p];
        ForEachPower(base, [&](std::int64_t g, const std::vector<std::int64_t>& perm) {
            // For a C6 of power 1: g = 2 gives C3, g = 3 gives order 2 and so SymC2Axis, g = 4
            // gives C6^4 halved to C3^2, and g = 5 gives C6^5.
            std::int64_t n = base.order, m = base.power * g;
            std::int64_t order, power;
            if (n % m == 0) {
                order = n / m;
                power = 1;
            } else {
                order = n;
                power = m;
                // Only factors of two are removed, so C9^6 stays C9^6.
                while (order % 2 == 0 && power % 2 == 0) {
                    order /= 2;
                    power /= 2;
                }
            }
            add(SecondaryElement(order == 2 ? SymC2Axis : SymProperAxis, order, power, perm));
        });
    }

    // Powers of improper axes and of their inverses: S_n^m with m odd stays improper,
    // with m even and n odd it is the proper C_n^m; the powers that divide n (and the
    // even powers of even n) are found elsewhere in the group.
    auto improperPowers = [&](const SymElement& base, std::int64_t sign) {
        ForEachPower(base, [&](std::int64_t g, const std::vector<std::int64_t>& perm) {
            std::int64_t n = base.order;
            // For S5, g = 2 gives C5^2, g = 3 gives S5^3 and g = 4 gives C5^4. For S6, g = 2 and 3
            // divide 6 and g = 4 is even, so only S6^5 is added.
            if (n % g == 0) return;
            if (g % 2 == 1) add(SecondaryElement(SymImproperAxis, n, sign * g, perm));
            else if (n % 2 == 1) add(SecondaryElement(SymProperAxis, n, sign * g, perm));
        });
    };
    for (std::size_t p = 0; p < st.primary.size(); p++) {
        if (st.primary[p].type != SymImproperAxis || st.primary[p].order < 3) continue;
        const SymElement base = st.primary[p];
        improperPowers(base, 1);
    }
    for (std::size_t s = 0; s < inverseEnd; s++) {
        if (st.secondary[s].type != SymImproperAxis || st.secondary[s].order < 3) continue;
        // A copy, because add appends to st.secondary and may move its elements.
        const SymElement base = st.secondary[s];
        improperPowers(base, -1);
    }

    if (Cfg.debug > 0) {
        DebugElementList(st.primary);
        DebugElementList(st.secondary);
    }
}

void SymPrintUniqueAtoms(const Molecule& mol)
{
    const SymState& st = mol.sym;
    const std::size_t n = st.atoms.size();
    std::vector<std::int64_t> mark(n, -1);
    LogPrint("Symmetry-unique atoms:\n");
    LogPrint(UniqueAtomsRule);
    // Before atom j is tested, its images under every primary element are marked. An atom is
    // therefore printed only when no atom of lower index maps onto it: with atoms 0 and 1 swapped
    // by a plane, 0 is printed and 1 is skipped.
    for (std::size_t j = 0; j < n; j++) {
        for (const SymElement& el : st.primary) {
            std::int64_t k = el.perm[j];
            if (k >= 0 && static_cast<std::size_t>(k) < n && static_cast<std::size_t>(k) != j)
                mark[static_cast<std::size_t>(k)] = static_cast<std::int64_t>(j);
        }
        if (mark[j] != -1) continue;
        const std::size_t a = static_cast<std::size_t>(st.atoms[j].atom);
        char c1 = ' ', c2 = ' ';
        if (a < mol.atoms.atomSymbols.size()) {
            c1 = mol.atoms.atomSymbols[a][0];
            c2 = mol.atoms.atomSymbols[a][1];
        }
        LogPrint(Msg("%c%c   % 16.10f   % 16.10f   % 16.10f \n", c1, c2, mol.atoms.x[a],
                     mol.atoms.y[a], mol.atoms.z[a]));
    }
    LogPrint(UniqueAtomsRule);
}

void SymDetermine(Molecule* mol)
{
    // Coordinates of a changed z-matrix are rebuilt before they are read.
    if (mol) MolXyzRefresh(*mol);
    int r = SymInit(mol);
    if (r != 0) Fatal(Msg("Symmetry determination error. ret=%ld \n", static_cast<long>(r)));
    SymState& st = mol->sym;
    // The search order fixes the positions in the primary list, with the identity first.
    // SymFindCharacters relies on those positions for the C3, C4, D2, Cinfv and Dinfh rows.
    SymPushIdentity(st);
    SymCentre(st);
    SymFindInversion(st);
    SymFindPlanes(*mol);
    SymFindCinf(st);
    SymFindC2(st);
    SymFindCn(st);
    SymFindSn(st);

    int row = SymMatchPointGroup(st);
    if (row < 0) {
        // Without a matching row the molecule is reported as C1, and no secondary elements,
        // classes or characters are computed.
        LogPrint("  The set of symmetry operations do not correspond to any point group.\n");
        st.pointGroupRow = PgRowC1;
        return;
    }
    st.pointGroupRow = row;
    // The order matters. Classes are conjugated over both lists, so the secondary elements must
    // exist first. SymFindCharacters stops the program on any element whose class number is still
    // below 1.
    SymAddSecondary(*mol);
    SymFindClasses(*mol);
    SymFindCharacters(*mol);
    if (Cfg.PrintSymUniqAtoms != 0) SymPrintUniqueAtoms(*mol);
}

bool SymHasCoordinates(Molecule& mol)
{
    MolXyzRefresh(mol);
    return (mol.atoms.geomFlags & GeomXyzValid) != 0;
}

void SymRefresh(Molecule& mol)
{
    MolXyzRefresh(mol);
    // Determination runs only when SymIsCurrent reports the stored symmetry out of date.
    if (!SymIsCurrent(mol)) SymDetermine(&mol);
}

int SymRefreshIfSearchable(Molecule& mol)
{
    const bool coords = SymHasCoordinates(mol);
    if (coords && SymIsCurrent(mol)) return 0;
    // 1 when there are no coordinates, 2 when SymAtomsFault reports a fault, 0 otherwise.
    const int rc = !coords ? 1 : SymAtomsFault(mol) != 0 ? 2 : 0;
    if (rc != 0) {
        SymFree(&mol);
        // -1 lies outside the rows SymFindCharacters accepts, so that call returns at once.
        mol.sym.pointGroupRow = -1;
        return rc;
    }
    SymDetermine(&mol);
    return 0;
}
