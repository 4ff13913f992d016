// Intensity curves of INT READ: header lines with their settings, points, the checks.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS("INT READ <fz> </fz>\nPRINT INT SMS\n", "")
