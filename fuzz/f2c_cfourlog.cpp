// A quadratic force field as a CFOUR log prints it, then the modes and
// thermodynamic functions made from it.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS(VORN_FUZZ_WATER_COMMANDS "F2C m CFOURLOG <fz> </fz>\nPRINT F2CMATRIX m\n"
                   "VMOD m DIAGF2MC\nPRINT VMODMC m\nTHERMO STAT m\n",
                   VORN_FUZZ_WATER_FIELDS)
