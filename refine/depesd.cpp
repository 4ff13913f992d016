// Standard deviations of dependent geometric quantities.
#include "refine/depesd.h"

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
