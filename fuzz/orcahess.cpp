// An ORCA .hess file: the force field of its $hessian block and the modes of its
// $normal_modes block.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS(VORN_FUZZ_WATER_COMMANDS "F2C m ORCAHESS <fz> </fz>\n"
                   "VMOD m ORCAHESS <fz> </fz>\nPRINT F2CMATRIX m\nPRINT VMODMC m\n",
                   VORN_FUZZ_WATER_FIELDS)
