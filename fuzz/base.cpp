// The BASE field: every keyword of the settings table with its range checks.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS("BASE READ <fz> </fz>\nPRINT INFO\n", "")
