// Geometric quantities of a molecule as functions of one refinement group.
#include "refine/geomderiv.h"

#include "core/fatal.h"
#include "core/log.h"
#include "molecule/geometry.h"
#include "molecule/inertia.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "molecule/zmxyz.h"
#include "refine/depesd.h"

namespace {
// Shifts every parameter of one family that carries the group.
double ShiftFamily(Molecule* mol, const ZmFamily& fam, std::int64_t count, std::int32_t type,
                   std::int64_t group, double x, double last)
{
    for (std::int64_t p = 0; p < count && p < static_cast<std::int64_t>(fam.groups.size()); p++)
        if (fam.groups[static_cast<std::size_t>(p)] == group)
            last = MolAddPrm(mol, type, static_cast<std::uint64_t>(p), x);
    return last;
}
} // namespace

double MolShiftGroup(Molecule* mol, std::int64_t group, int type, double x)
{
    if (!mol) return 0.0;
    MolZmatrix& zm = mol->zm;
    double last = 0.0;
    switch (type) {
    case PrmCart: return ShiftFamily(mol, zm.cart, zm.nCart, PrmCart, group, x, last);
    case PrmBond: return ShiftFamily(mol, zm.bond, zm.nBond, PrmBond, group, x, last);
    case PrmAngle:
    case PrmDihedral:
        last = ShiftFamily(mol, zm.angle, zm.nAngle, PrmAngle, group, x, last);
        return ShiftFamily(mol, zm.dihedral, zm.nDihedral, PrmDihedral, group, x, last);
    default: return last;
    }
}

double MinGeomFunc(int type, int group, int depType, int i, int j, int k, double x, int l,
                   Molecule* mol)
{
    MolShiftGroup(mol, group, type, x);
    MolXyzRefresh(*mol);
    double v = 0.0;
    switch (depType) {
    case DepDistance: v = MolDist(i, j, *mol); break;
    case DepAngle: v = MolAngle(i, j, k, *mol); break;
    case DepTorsion: v = MolTorsion(i, j, k, l, *mol); break;
    case DepOop: v = MolOop(i, j, k, l, *mol); break;
    case DepX: v = mol->atoms.x[static_cast<std::size_t>(i)]; break;
    case DepY: v = mol->atoms.y[static_cast<std::size_t>(i)]; break;
    case DepZ: v = mol->atoms.z[static_cast<std::size_t>(i)]; break;
    case DepRotA:
    case DepRotB:
    case DepRotC:
        MolCalcRotConst(*mol, 0);
        v = (depType == DepRotA ? mol->rot.rotA : depType == DepRotB ? mol->rot.rotB : mol->rot.rotC)
                .rrpatm;
        break;
    default:
        MolShiftGroup(mol, group, type, -x);
        MolXyzRefresh(*mol);
        Fatal(Msg("Unknown parameter type=%d", depType));
    }
    MolShiftGroup(mol, group, type, -x);
    MolXyzRefresh(*mol);
    return v;
}
