// Z-matrix storage: allocation, fitting, running ranges and release.
#include "molecule/zmatrix.h"

#include <cstring>

#include "core/fatal.h"
#include "core/log.h"
#include "molecule/molecule.h"
#include "molecule/zmcard.h"
#include "numerics/machar.h"

// Slot type 0, a negative type or any value above 3 falls to the default branch, so the Cartesian
// family is also what a line without a typed slot gets.
ZmFamily& ZmFamilyOf(Molecule& mol, std::int32_t slotType)
{
    switch (slotType) {
    case ZmSlotDistance: return mol.zm.bond;
    case ZmSlotAngle: return mol.zm.angle;
    case ZmSlotDihedral: return mol.zm.dihedral;
    default: return mol.zm.cart;
    }
}

const ZmFamily& ZmFamilyOf(const Molecule& mol, std::int32_t slotType)
{
    // The const overload casts away const only to reuse the switch; it returns a member reference
    // and writes nothing, and callers get it back as const.
    return ZmFamilyOf(const_cast<Molecule&>(mol), slotType);
}

namespace {
// All eleven per-parameter arrays are kept at one length, so an index that is valid in values is
// valid in every other array. Growing keeps the existing entries and zero-fills the new ones
// (names empty); shrinking drops the tail.
void FamilyResize(ZmFamily& f, std::int64_t n)
{
    const auto count = static_cast<std::size_t>(n);
    f.values.resize(count, 0.0);
    f.csFlags.resize(count, 0);
    f.mcFlags.resize(count, 0);
    f.runMin.resize(count, 0.0);
    f.runMax.resize(count, 0.0);
    f.mcMin.resize(count, 0.0);
    f.mcMax.resize(count, 0.0);
    f.groups.resize(count, 0);
    f.sigma.resize(count, 0.0);
    f.csValue.resize(count, 0.0);
    f.names.resize(count);
}

void FamilyStart(ZmFamily& f, std::int64_t n)
{
    // Starting from an empty family means a count of 0 or less leaves every array empty instead of
    // keeping entries from an earlier z-matrix.
    f = ZmFamily{};
    if (n > 0) FamilyResize(f, n);
}

void FamilyResetRange(ZmFamily& f, std::int64_t n)
{
    // The bound on values.size() keeps the loop inside the arrays when the stored count is larger
    // than what was allocated. Example: a fixed parameter of 1.5 gets the range [1.5, 1.5].
    for (std::size_t i = 0; i < static_cast<std::size_t>(n) && i < f.values.size(); i++) {
        if (f.groups[i] != 0) {
            f.runMin[i] = MathInfo.xmax;
            f.runMax[i] = -MathInfo.xmax;
        } else {
            f.runMin[i] = f.runMax[i] = f.values[i];
        }
    }
}
} // namespace

void ZmAlloc(Molecule& mol, std::int64_t nBond, std::int64_t nAngle, std::int64_t nDihedral,
             std::int64_t nCart)
{
    const std::int64_t n = mol.atoms.atomCount;
    if (n <= 0) Fatal(Msg("Invalid number of atoms: %ld", static_cast<long>(n)));
    MolZmatrix& zm = mol.zm;
    zm.zmLines.assign(static_cast<std::size_t>(n), ZmLine{});
    zm.zmOrder.assign(static_cast<std::size_t>(n), 0);
    FamilyStart(zm.bond, nBond);
    FamilyStart(zm.angle, nAngle);
    FamilyStart(zm.dihedral, nDihedral);
    FamilyStart(zm.cart, nCart);
    // The OR leaves the other bits, such as ZmChanged, as they were.
    zm.zmFlags |= ZmMade;
}

void ZmRealloc(Molecule& mol)
{
    MolZmatrix& zm = mol.zm;
    // A family whose count is 0 is left as it is, not emptied.
    if (zm.nBond) FamilyResize(zm.bond, zm.nBond);
    if (zm.nAngle) FamilyResize(zm.angle, zm.nAngle);
    if (zm.nDihedral) FamilyResize(zm.dihedral, zm.nDihedral);
    if (zm.nCart) FamilyResize(zm.cart, zm.nCart);
}

void ZmReallocIfSet(Molecule& mol)
{
    if (mol.zm.zmFlags & ZmMade) ZmRealloc(mol);
}

void ZmFree(Molecule& mol)
{
    MolZmatrix& zm = mol.zm;
    if (!zm.zmLines.empty() && mol.atoms.atomCount <= 0)
        Fatal("Internal error: cannot cleanup ZM parameters.");
    // Replacing the vectors with empty ones drops their contents; with ZmMade cleared below,
    // ZmReallocIfSet then does nothing.
    zm.zmLines = {};
    zm.zmOrder = {};
    zm.bond = zm.angle = zm.dihedral = zm.cart = ZmFamily{};
    zm.nBond = zm.nAngle = zm.nDihedral = zm.nCart = 0;
    zm.zmFlags &= ~ZmMade;
}

void ZmResetPrmRange(Molecule& mol)
{
    MolZmatrix& zm = mol.zm;
    FamilyResetRange(zm.cart, zm.nCart);
    FamilyResetRange(zm.bond, zm.nBond);
    FamilyResetRange(zm.angle, zm.nAngle);
    FamilyResetRange(zm.dihedral, zm.nDihedral);
}

int ZmVarFind(const ZmVar* vars, int count, const char* name, double& value, double& sigma,
              std::int64_t& group)
{
    // The search is a linear, case-sensitive exact match, so with repeated names the lowest index
    // wins.
    for (int i = 0; i < count; i++) {
        if (std::strcmp(vars[i].name, name) != 0) continue;
        value = vars[i].value;
        sigma = vars[i].sigma;
        group = vars[i].group;
        return i;
    }
    return -1;
}
