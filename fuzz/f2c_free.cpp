// A quadratic force field in the FREEFC layout, then the modes and thermodynamic
// functions made from it.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS(VORN_FUZZ_WATER_COMMANDS "F2C m FREEFC <fz> </fz>\nPRINT F2CMATRIX m\n"
                   "PRINT F2CSHRINK m\nVMOD m DIAGF2MC\nPRINT VMODMC m\nTHERMO STAT m\n",
                   VORN_FUZZ_WATER_FIELDS)
