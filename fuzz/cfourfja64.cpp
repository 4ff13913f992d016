// An FJOBARC text dump of CFOUR: the force field of record D2EZORDR and the
// modes of record NORMCORD.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS(VORN_FUZZ_WATER_COMMANDS "F2C m CFOURFJA64 <fz> </fz>\n"
                   "VMOD m CFOURFJA64 <fz> </fz>\nPRINT F2CMATRIX m\nPRINT VMODMC m\n",
                   VORN_FUZZ_WATER_FIELDS)
