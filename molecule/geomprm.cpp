// Internal geometric parameters and their current values.
#include "molecule/geomprm.h"

#include "molecule/atoms.h"
#include "molecule/geometry.h"
#include "molecule/molecule.h"
#include "molecule/zmatrix.h"
#include "molecule/zmxyz.h"
#include "run/fatal.h"
#include "run/log.h"

int GeomPrmCalc(Molecule* mol, std::int64_t n, GeomPrm* list)
{
    if (!mol) return 1;
    if (mol->zm.zmFlags & ZmChanged)
        MolXyzRefresh(*mol);
    else if (!(mol->atoms.geomFlags & GeomXyzValid))
        return 1;
    for (std::int64_t p = 0; p < n; p++) {
        GeomPrm& g = list[p];
        const std::int32_t* a = g.atoms;
        switch (g.type) {
        case GeomPrmDistance: g.value = MolDist(a[0], a[1], *mol); break;
        case GeomPrmAngle: g.value = MolAngle(a[0], a[1], a[2], *mol); break;
        case GeomPrmTorsion: g.value = MolTorsion(a[0], a[1], a[2], a[3], *mol); break;
        case GeomPrmOop: g.value = MolOop(a[0], a[1], a[2], a[3], *mol); break;
        default:
            g.value = 0.0;
            Fatal(Msg("Unknown geom parameter type=%d\n", g.type));
        }
    }
    return 0;
}

const char* GeomPrmTypeName(std::int32_t type)
{
    switch (type) {
    case GeomPrmDistance: return "distance";
    case GeomPrmAngle: return "angle";
    case GeomPrmTorsion: return "torsion";
    case GeomPrmOop: return "o-o-p";
    default: return "unknown";
    }
}

GeomPrm* GeomPrmAppend(const GeomPrm& prm, std::vector<GeomPrm>& list)
{
    list.push_back(prm);
    return &list.back();
}
