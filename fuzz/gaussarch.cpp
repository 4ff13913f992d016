// A Gaussian archive entry: the quadratic force field, the modes and thermodynamic
// functions made from it, then the cubic force field and its normal-coordinate form.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS(VORN_FUZZ_WATER_COMMANDS "F2C m GAUSSIANARCH <fz> </fz>\nPRINT F2CMATRIX m\n"
                   "VMOD m DIAGF2MC\nTHERMO STAT m\nF3C m GAUSSIANARCH <fz> </fz>\n"
                   "PRINT F3CBLOCKS m\nF3N m CONVF3C\nPRINT F3NIDXLIST m\n",
                   VORN_FUZZ_WATER_FIELDS)
