// GED terms of a GTRM field, then the term reports.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS("BASE READ <base> </base>\nZMATRIX m FREEZM <zm> </zm>\n"
                   "GEDTERMS m GTRM <fz> </fz>\nPRINT TERMS m\nPRINT GRAPHTERMS m\n",
                   "<base>\nmolecules m\n</base>\n<m>\nformula H2O\n</m>\n"
                   "<zm>\nO\nH 1 0.9572\nH 1 0.9572 2 104.52\n</zm>\n")
