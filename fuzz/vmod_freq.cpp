// Frequencies of READFREQ over the modes of water, then the thermodynamic functions.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS(VORN_FUZZ_WATER_COMMANDS VORN_FUZZ_WATER_MODES
                   "VMOD m READFREQ <fz> </fz>\nPRINT VMODMC m\nTHERMO STAT m\n",
                   VORN_FUZZ_WATER_FIELDS)
