// Cartesian coordinates in the ORCAVPT2 layout, then the reports that use them.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS("BASE READ <base> </base>\nMOLXYZ m ORCAVPT2 <fz> </fz>\nPRINT XYZ m\n"
                   "PRINT BOND m 1 2\nPRINT SYMMETRY m\nPRINT ROTCONST m\n",
                   "<base>\nmolecules m\n</base>\n<m>\nformula H2O\n</m>\n")
