// The sector function of SECTOR READTOTAL, smoothed and printed.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS("SECTOR READTOTAL <fz> </fz>\nSECTOR SMOOTH\nPRINT SECTOR\n", "")
