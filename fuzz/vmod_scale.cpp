// Scale factors of READSCALEMC over the modes of water.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS(VORN_FUZZ_WATER_COMMANDS VORN_FUZZ_WATER_MODES
                   "VMOD m READSCALEMC <fz> </fz>\nPRINT VMODMC m\n",
                   VORN_FUZZ_WATER_FIELDS)
