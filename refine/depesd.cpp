// Standard deviations of dependent geometric quantities.
#include "refine/depesd.h"

#include "molecule/atoms.h"
#include "molecule/geomprm.h"
#include "molecule/molecule.h"
#include "molecule/zmatrix.h"
#include "molecule/zmxyz.h"

// A standard deviation is propagated from the covariance of a refinement; no
// refinement has run in this build, so none is known and 0 is reported.
double MinDepPrmEsd(int mode, int type, Molecule* mol, int i, int j, int k, int l)
{
    (void)mode;
    (void)type;
    (void)mol;
    (void)i;
    (void)j;
    (void)k;
    (void)l;
    return 0.0;
}

int GeomPrmEsd(Molecule* mol, long n, GeomPrm* list)
{
    if (!mol) return 1;
    if (mol->zm.zmFlags & ZmChanged)
        MolXyzRefresh(*mol);
    else if (!(mol->atoms.geomFlags & GeomXyzValid))
        return 1;
    MinDepPrmEsd(1, DepDistance, mol, -1, -1, -1, -1);
    for (long p = 0; p < n; p++) {
        const std::int32_t* a = list[p].atoms;
        list[p].esd = MinDepPrmEsd(0, list[p].type, mol, a[0], a[1], a[2], a[3]);
    }
    MinDepPrmEsd(-1, DepDistance, mol, -1, -1, -1, -1);
    return 0;
}
