// Names, permutation search and atom look-up of symmetry elements.
#include "molecule/symelem.h"

#include <cstdio>
#include <cstring>

#include "core/fields.h"
#include "molecule/pointgroups.h"

int SymFindSamePerm(const std::vector<SymElement>& list, const std::vector<std::int64_t>& perm,
                    std::int64_t type)
{
    // A linear scan that returns the first hit; vector equality also demands equal sizes, so a
    // permutation of another length never matches.
    for (std::size_t k = 0; k < list.size(); k++)
        if ((type == 0 || list[k].type == type) && list[k].perm == perm) return static_cast<int>(k);
    return -1;
}

char* SymElementName(const SymElement& el, char* buffer, long length)
{
    if (length <= 0) return buffer;
    const std::size_t size = static_cast<std::size_t>(length);
    // Zeroing the whole buffer gives StrLCat an empty string to append to.
    std::memset(buffer, 0, size);
    char text[64];
    switch (el.type) {
    case SymInversion: std::snprintf(text, sizeof text, "(i)"); break;
    case SymPlane: std::snprintf(text, sizeof text, "(P)"); break;
    case SymMolPlane: std::snprintf(text, sizeof text, "(Pwm)"); break;
    case SymInfAxis: std::snprintf(text, sizeof text, "(Cinf)"); break;
    case SymC2Axis: std::snprintf(text, sizeof text, "(C2)"); break;
    case SymProperAxis: std::snprintf(text, sizeof text, "(C%ld)", static_cast<long>(el.order)); break;
    case SymImproperAxis: std::snprintf(text, sizeof text, "(S%ld)", static_cast<long>(el.order)); break;
    case SymIdentity: std::snprintf(text, sizeof text, "(E)"); break;
    default: std::snprintf(text, sizeof text, "(?)"); break;
    }
    StrLCat(buffer, text, size);
    // Only axes of order 3 and above carry a power, and power 1 is left out: C3 with power -1
    // reads "(C3)^(-1)", while a SymC2Axis always reads "(C2)".
    if ((el.type == SymProperAxis || el.type == SymImproperAxis) && el.power != 1) {
        std::snprintf(text, sizeof text, "^(%ld)", static_cast<long>(el.power));
        StrLCat(buffer, text, size);
    }
    return buffer;
}

void SymElementTag(const SymElement& el, char (&tag)[SymTagSize])
{
    // Names longer than SymTagSize - 1 characters are cut.
    SymElementName(el, tag, static_cast<long>(SymTagSize));
}

std::int32_t SymAtomIndex(const Molecule* mol, std::int64_t atom)
{
    // A null molecule is accepted and gives -1.
    if (!mol || mol->sym.atoms.empty()) return -1;
    for (std::size_t k = 0; k < mol->sym.atoms.size(); k++)
        if (mol->sym.atoms[k].atom == atom) return static_cast<std::int32_t>(k);
    return -1;
}

std::int64_t SymAtomImage(const Molecule& mol, const SymElement& el, std::int64_t atom)
{
    std::int32_t s = SymAtomIndex(&mol, atom);
    // Two range checks: the atom's position must lie inside the element's permutation, and the
    // image must be a position among the symmetry atoms; if either fails the result is -1 and
    // nothing is read out of range.
    if (s < 0 || static_cast<std::size_t>(s) >= el.perm.size()) return -1;
    std::int64_t t = el.perm[static_cast<std::size_t>(s)];
    if (t < 0 || static_cast<std::size_t>(t) >= mol.sym.atoms.size()) return -1;
    return mol.sym.atoms[static_cast<std::size_t>(t)].atom;
}
