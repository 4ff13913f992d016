// An experimental sM(s) curve of SMS READ into a curve of its own.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS("SMS READ <fz> </fz> 1-1\nPRINT SMS INT\n", "")
