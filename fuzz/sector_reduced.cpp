// The sector function of SECTOR READREDUCED, smoothed and printed.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS("SECTOR READREDUCED <fz> </fz>\nSECTOR SMOOTH\nPRINT SECTOR\n", "")
