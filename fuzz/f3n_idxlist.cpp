// A cubic force field in normal coordinates (IDXLIST) over the modes of water, then
// its Cartesian form.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS(VORN_FUZZ_WATER_COMMANDS VORN_FUZZ_WATER_MODES
                   "F3N m IDXLIST <fz> </fz>\nPRINT F3NIDXLIST m\nF3C m CONVF3N\nPRINT F3CBLOCKS m\n",
                   VORN_FUZZ_WATER_FIELDS)
