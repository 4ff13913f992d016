// A list of geometric restraints in the INPVORN layout, then its report.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS("BASE READ <base> </base>\nZMATRIX m FREEZM <zm> </zm>\n"
                   "RESTRGEOM m INPVORN <fz> </fz>\nPRINT RESTRGEOM m\n",
                   "<base>\nmolecules m\n</base>\n<m>\nformula H2O\n</m>\n"
                   "<zm>\nO\nH 1 0.9572\nH 1 0.9572 2 104.52\n</zm>\n")
