// Refinable parameters by type code: the molecular codes of the z-matrix and the
// mole fraction. The GED-term and potential codes need records that this build
// does not hold and end the run.
#include "molecule/molprm.h"

#include "molecule/molecule.h"
#include "molecule/zmatrix.h"
#include "run/fatal.h"
#include "run/log.h"

namespace {
// The family of a z-matrix type code, or null for every other code.
ZmFamily* Family(Molecule& mol, std::int32_t type)
{
    switch (type) {
    case PrmBond: return &mol.zm.bond;
    case PrmAngle: return &mol.zm.angle;
    case PrmDihedral: return &mol.zm.dihedral;
    case PrmCart: return &mol.zm.cart;
    default: return nullptr;
    }
}

// Codes whose records (GED terms, potential coefficients) are not part of this
// build.
[[noreturn]] void Unsupported(const char* routine, std::int32_t type)
{
    Fatal(Msg("%s> Parameter type %d is not supported by this build.", routine, type));
}

bool IsTermOrPot(std::int32_t type)
{
    return type >= PrmAmpl && type <= PrmRa;
}

double& StaticSlot(Molecule& mol, std::int32_t type, std::uint64_t index, const char* routine)
{
    ZmFamily* f = Family(mol, type);
    if (!f || index >= f->values.size())
        Fatal(Msg("%s> Invalid index %lu of parameter type %d for %s.", routine,
                  static_cast<unsigned long>(index + 1), type, mol.name.c_str()));
    return f->values[index];
}

// The record a dynamic molecule answers from: the first child that yields one.
Molecule* AnswerOf(Molecule& mol)
{
    for (Molecule& child : mol.children)
        if (Molecule* m = MolFirstStaticOrFirst(&child)) return m;
    return nullptr;
}

void CheckMolx(const Molecule& mol, const char* fmt, double v)
{
    if (v > 1.0 || v < 0.0) Fatal(Msg(fmt, v, mol.name.c_str()));
}
} // namespace

double MolQueryPrm(Molecule* mol, std::int32_t type, std::uint64_t index)
{
    if (!mol) Fatal("MolQueryPrm> NULL pointer to molecule.");
    if (type == PrmMolx) return mol->molx;
    if (IsTermOrPot(type)) Unsupported("MolQueryPrm", type);
    if (!Family(*mol, type)) return 0.0;
    if (mol->kind == MolKindDynamic) {
        Molecule* m = AnswerOf(*mol);
        if (!m) Fatal("MolQueryPrm> NULL pointer to molecule.");
        return MolQueryPrm(m, type, index);
    }
    if (mol->kind != MolKindStatic) return 0.0;
    return StaticSlot(*mol, type, index, "MolQueryPrm");
}

double MolSetPrm(Molecule* mol, std::int32_t type, std::uint64_t index, double value)
{
    if (!mol) Fatal("MolSetPrm> NULL pointer to molecule.");
    if (type == PrmMolx) {
        const double old = mol->molx;
        mol->molx = value;
        CheckMolx(*mol, "Set> Wrong mole fraction X=%e for molecule '%s'!", value);
        return old;
    }
    if (IsTermOrPot(type)) Unsupported("MolSetPrm", type);
    if (!Family(*mol, type)) return 0.0;
    if (mol->kind == MolKindDynamic) {
        const double old = MolQueryPrm(MolFirstStaticOrFirst(mol), type, index);
        if (mol->pcnum == 0) return old;
        for (Molecule& child : mol->children) MolAddPrm(&child, type, index, value - old);
        return old;
    }
    if (mol->kind != MolKindStatic) return 0.0;
    double& slot = StaticSlot(*mol, type, index, "MolSetPrm");
    const double old = slot;
    slot = value;
    mol->zm.zmFlags |= ZmChanged;
    return old;
}

double MolAddPrm(Molecule* mol, std::int32_t type, std::uint64_t index, double delta)
{
    if (!mol) Fatal("MolAddPrm> Link to Mol not found.");
    if (type == PrmMolx) {
        mol->molx += delta;
        CheckMolx(*mol, "Add> Wrong mole fraction X=%.15e for molecule [%s]!", mol->molx);
        return mol->molx;
    }
    if (IsTermOrPot(type)) Unsupported("MolAddPrm", type);
    if (!Family(*mol, type)) return delta;
    if (mol->kind == MolKindDynamic) {
        for (Molecule& child : mol->children) MolAddPrm(&child, type, index, delta);
        return delta;
    }
    if (mol->kind != MolKindStatic) return delta;
    double& slot = StaticSlot(*mol, type, index, "MolAddPrm");
    slot += delta;
    mol->zm.zmFlags |= ZmChanged;
    return slot;
}

namespace {
// Atoms counted from 1; a line's references are 0-based, -1 where none.
bool Same2(long a, long b, long p, long q)
{
    return (a == p && b == q) || (a == q && b == p);
}
bool Same3(long a, long b, long c, long p, long q, long r)
{
    return b == q && ((a == p && c == r) || (a == r && c == p));
}
bool Same4(long a, long b, long c, long d, long p, long q, long r, long s)
{
    return (a == p && b == q && c == r && d == s) || (a == s && b == r && c == q && d == p);
}
} // namespace

std::int64_t MolFindZmPrm(const Molecule* mol, long a, long b, long c, long d)
{
    if (!mol || !(mol->zm.zmFlags & ZmMade) || a == 0 || b == 0) return -1;
    if (c == 0 && d != 0) return -1;
    const MolZmatrix& zm = mol->zm;
    if (c != 0 && mol->atoms.atomCount < 2) return -1;
    for (std::size_t k = 1; k < zm.zmOrder.size(); k++) {
        const long X = zm.zmOrder[k] + 1;
        const ZmLine& L = zm.zmLines[static_cast<std::size_t>(zm.zmOrder[k])];
        if (L.kind != ZmLineInternal) continue;
        const long r1 = L.ref1 + 1, r2 = L.ref2 + 1, r3 = L.ref3 + 1;
        const int v = L.variant;
        if (c == 0) {
            if (a == b) return -1;
            if (v >= -3 && v <= 3 && Same2(a, b, X, r3)) return L.slotPrm3;
            if ((v == 2 || v == -2 || v == 3 || v == -3) && Same2(a, b, X, r2)) return L.slotPrm2;
            if ((v == 3 || v == -3) && Same2(a, b, X, r1)) return L.slotPrm1;
        } else if (d == 0) {
            if (v >= -1 && v <= 1 && Same3(a, b, c, X, r3, r2)) return L.slotPrm2;
            if ((v == 1 || v == -1) && Same3(a, b, c, X, r3, r1)) return L.slotPrm1;
            if ((v == 2 || v == -2) && Same3(a, b, c, X, r2, r1)) return L.slotPrm1;
        } else {
            if (v == 0 && Same4(a, b, c, d, X, r3, r2, r1)) return L.slotPrm1;
        }
    }
    return -1;
}
