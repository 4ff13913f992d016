// Conjugacy classes and character-table columns of the symmetry elements, the
// element kinds of a point group as text, and the multiplication table.
//
// Elements are compared only through their atom permutations: two elements are the
// same operation when their types are equal and their permutations identical. The
// product "h followed by g" has the permutation G[H[k]], and the conjugate of h by g
// the permutation G[H[G'[k]]] with G' the inverse of G.
#include "molecule/symclasses.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/settings.h"
#include "molecule/symelem.h"

namespace {

using Perm = std::vector<std::int64_t>;

Perm Inverse(const Perm& g)
{
    Perm inv(g.size());
    for (std::size_t k = 0; k < g.size(); k++) inv[static_cast<std::size_t>(g[k])] = static_cast<std::int64_t>(k);
    return inv;
}

// h followed by g.
Perm Product(const Perm& g, const Perm& h)
{
    Perm p(g.size());
    for (std::size_t k = 0; k < g.size(); k++) p[k] = g[static_cast<std::size_t>(h[k])];
    return p;
}

// The first element of the type (any type when 0) with the permutation, in the
// primary list and then in the secondary list; null when none.
SymElement* FindElement(SymState& st, const Perm& perm, std::int64_t type)
{
    int k = SymFindSamePerm(st.primary, perm, type);
    if (k >= 0) return &st.primary[static_cast<std::size_t>(k)];
    k = SymFindSamePerm(st.secondary, perm, type);
    if (k >= 0) return &st.secondary[static_cast<std::size_t>(k)];
    return nullptr;
}

// Atoms that an element leaves in place.
long FixedAtoms(const SymElement& el)
{
    long u = 0;
    for (std::size_t k = 0; k < el.perm.size(); k++)
        if (el.perm[k] == static_cast<std::int64_t>(k)) u++;
    return u;
}

// Columns by position in the lists, for the rows whose classes cannot be told apart
// by type and size. Returns false for every other row.
bool CharactersByPosition(SymState& st, std::int64_t row)
{
    auto setPrimary = [&](std::size_t pos, std::int64_t col) {
        if (pos < st.primary.size()) st.primary[pos].charColumn = col;
    };
    switch (row) {
    case PgRowC3:
        if (st.secondary.empty()) Fatal("Sym> failed to find additional elements.");
        setPrimary(0, 0);
        setPrimary(1, 1);
        st.secondary[0].charColumn = 2;
        return true;
    case PgRowC4:
        // The search finds the two-fold element of the C4 line before the C4 itself.
        if (st.secondary.empty()) Fatal("Sym> failed to find additional elements.");
        setPrimary(0, 0);
        setPrimary(1, 2);
        setPrimary(2, 1);
        st.secondary[0].charColumn = 3;
        return true;
    case PgRowD2:
        for (std::size_t p = 0; p < 4; p++) setPrimary(p, static_cast<std::int64_t>(p));
        return true;
    case PgRowCinfv:
        for (std::size_t p = 0; p < 3; p++) setPrimary(p, 0);
        return true;
    case PgRowDinfh:
        for (std::size_t p = 0; p < 6; p++) setPrimary(p, 0);
        return true;
    default: return false;
    }
}

} // namespace

void SymFindClasses(Molecule& mol)
{
    SymState& st = mol.sym;
    for (SymElement& el : st.primary) el.classIndex = 0;
    for (SymElement& el : st.secondary) el.classIndex = 0;
    std::int64_t classes = 0;
    // Operations that commute with every other one are classes of their own.
    for (std::int64_t type : {SymIdentity, SymInversion, SymMolPlane})
        for (SymElement& el : st.primary)
            if (el.type == type) el.classIndex = ++classes;

    bool failed = false;
    std::vector<Perm> inverses;
    auto conjugateBy = [&](const SymElement& g, const Perm& gInv, const Perm& h) {
        return Product(g.perm, Product(h, gInv));
    };
    auto openClass = [&](std::size_t pos, bool secondary) {
        const SymElement& h = secondary ? st.secondary[pos] : st.primary[pos];
        const std::int64_t type = h.type;
        const Perm hPerm = h.perm;
        const std::int64_t number = ++classes;
        std::size_t gi = 0;
        for (const std::vector<SymElement>* list : {&st.primary, &st.secondary}) {
            for (std::size_t k = 0; k < list->size(); k++, gi++) {
                Perm c = conjugateBy((*list)[k], inverses[gi], hPerm);
                if (SymElement* f = FindElement(st, c, type)) {
                    f->classIndex = number;
                    continue;
                }
                char tag[SymTagSize];
                SymElementTag(secondary ? st.secondary[pos] : st.primary[pos], tag);
                LogPrint(Msg("Sym> Failed to find class for element %s \n", tag));
                for (std::size_t a = 0; a < c.size(); a++)
                    LogPrint(Msg("%ld-%ld \n", static_cast<long>(a + 1), static_cast<long>(c[a] + 1)));
                failed = true;
            }
        }
    };
    for (const SymElement& g : st.primary) inverses.push_back(Inverse(g.perm));
    for (const SymElement& g : st.secondary) inverses.push_back(Inverse(g.perm));
    for (std::size_t p = 0; p < st.primary.size(); p++)
        if (st.primary[p].classIndex == 0) openClass(p, false);
    for (std::size_t s = 0; s < st.secondary.size(); s++)
        if (st.secondary[s].classIndex == 0) openClass(s, true);
    if (failed) Fatal("Cannot find classes for some symmetry element(s).");
}

void SymFindCharacters(Molecule& mol)
{
    SymState& st = mol.sym;
    const std::int64_t row = st.pointGroupRow;
    if (row < 0 || row >= PointGroupCount) return;
    for (SymElement& el : st.primary) el.charColumn = -1;
    for (SymElement& el : st.secondary) el.charColumn = -1;

    if (!CharactersByPosition(st, row)) {
        const PointGroup& g = PointGroupTable[row];
        std::int64_t classes = 0;
        for (std::size_t p = 0; p < st.primary.size(); p++) {
            if (st.primary[p].classIndex < 1)
                Fatal(Msg("Icorrect class number of %ld element.", static_cast<long>(p + 1)));
            classes = std::max(classes, st.primary[p].classIndex);
        }
        for (std::size_t s = 0; s < st.secondary.size(); s++) {
            if (st.secondary[s].classIndex < 1)
                Fatal(Msg("Icorrect class number of %ld additional element.", static_cast<long>(s + 1)));
            classes = std::max(classes, st.secondary[s].classIndex);
        }

        // C2v without a molecular plane has two plane columns of one type and size.
        // As for a planar molecule, whose plane is sigma_v'(yz) (R. S. Mulliken,
        // J. Chem. Phys. 23 (1955) 1997), the plane that holds more atoms takes the
        // sigma_v'(yz) column 3 and the other sigma_v(xz), column 2; on equal counts
        // the first plane in the list takes column 2.
        std::int64_t planeClass[2] = {0, 0}, planeColumn[2] = {-1, -1};
        if (row == PgRowC2v) {
            const SymElement* planes[2] = {nullptr, nullptr};
            int found = 0;
            for (const SymElement& el : st.primary)
                if (el.type == SymPlane && found < 2) planes[found++] = &el;
            if (found == 2) {
                planeClass[0] = planes[0]->classIndex;
                planeClass[1] = planes[1]->classIndex;
                planeColumn[0] = FixedAtoms(*planes[0]) > FixedAtoms(*planes[1]) ? 3 : 2;
                planeColumn[1] = 5 - planeColumn[0];
            }
        }

        for (std::int64_t j = 1; j <= classes; j++) {
            std::int64_t type = 0, size = 0;
            for (const std::vector<SymElement>* list : {&st.primary, &st.secondary})
                for (const SymElement& el : *list)
                    if (el.classIndex == j) {
                        if (size == 0) type = el.type;
                        size++;
                    }
            if (size == 0) continue;
            std::int64_t column = -1;
            for (int m = 0; m < g.classCount; m++)
                if (g.classTypes[m] == type && g.classSizes[m] == size) {
                    column = m;
                    break;
                }
            for (int q = 0; q < 2; q++)
                if (planeClass[q] == j && planeColumn[q] >= 0) column = planeColumn[q];
            if (column < 0 && Cfg.debug > 0)
                LogPrint(Msg("Sym> Failed to find the class %ld in table.\n", static_cast<long>(j)));
            for (std::vector<SymElement>* list : {&st.primary, &st.secondary})
                for (SymElement& el : *list)
                    if (el.classIndex == j) el.charColumn = column;
        }
    }

    if (Cfg.debug > 0) {
        for (std::size_t p = 0; p < st.primary.size(); p++)
            if (st.primary[p].charColumn < 0)
                LogPrint(Msg("Sym> Failed to find characters for primary element %ld.\n",
                             static_cast<long>(p + 1)));
        for (std::size_t s = 0; s < st.secondary.size(); s++)
            if (st.secondary[s].charColumn < 0)
                LogPrint(Msg("Sym> Failed to find characters for secondary element %ld.\n",
                             static_cast<long>(s + 1)));
    }
}

char* SymClassLabel(const PointGroup* row, char* buffer, std::size_t length)
{
    if (length == 0 || !row) return buffer;
    std::memset(buffer, 0, length);
    char text[32];
    for (int k = 0; k < row->kindCount; k++) {
        if (row->kindCounts[k] > 1) {
            std::snprintf(text, sizeof text, "%d", row->kindCounts[k]);
            StrLCat(buffer, text, length);
        }
        switch (row->kindTypes[k]) {
        case SymInversion: std::snprintf(text, sizeof text, "i"); break;
        case SymPlane: std::snprintf(text, sizeof text, "P"); break;
        case SymMolPlane: std::snprintf(text, sizeof text, "Pm"); break;
        case SymInfAxis: std::snprintf(text, sizeof text, "Cinf"); break;
        case SymC2Axis: std::snprintf(text, sizeof text, "C2"); break;
        case SymProperAxis: std::snprintf(text, sizeof text, "C%d", row->kindOrders[k]); break;
        case SymImproperAxis: std::snprintf(text, sizeof text, "S%d", row->kindOrders[k]); break;
        case SymIdentity: std::snprintf(text, sizeof text, "E"); break;
        default: std::snprintf(text, sizeof text, "?"); break;
        }
        StrLCat(buffer, text, length);
        if (k + 1 < row->kindCount) StrLCat(buffer, ",", length);
    }
    return buffer;
}

void SymPrintMultTable(const Molecule& mol)
{
    const SymState& st = mol.sym;
    char ti[SymTagSize], tk[SymTagSize], tf[SymTagSize];
    auto report = [&](const Perm& product, const char* first, const char* second) {
        for (const std::vector<SymElement>* list : {&st.primary, &st.secondary}) {
            int f = SymFindSamePerm(*list, product);
            if (f < 0) continue;
            SymElementTag((*list)[static_cast<std::size_t>(f)], tf);
            LogPrint(Msg("%s*%s=%s \n", first, second, tf));
        }
    };
    for (std::size_t i = 0; i < st.primary.size(); i++) {
        for (std::size_t k = i; k < st.primary.size(); k++) {
            SymElementTag(st.primary[i], ti);
            SymElementTag(st.primary[k], tk);
            report(Product(st.primary[i].perm, st.primary[k].perm), ti, tk);
            report(Product(st.primary[k].perm, st.primary[i].perm), tk, ti);
        }
    }
}
