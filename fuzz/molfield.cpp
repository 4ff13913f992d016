// The molecule field of fz: formula, settings, isotopologues, rotational data.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS("BASE READ <base> </base>\nZMATRIX fz FREEZM <zm> </zm>\nPRINT MOL fz\n"
                   "PRINT ROTCONST fz\nPRINT SYMMETRY fz\n",
                   "<base>\nmolecules fz\n</base>\n"
                   "<zm>\nO\nH 1 0.9572\nH 1 0.9572 2 104.52\n</zm>\n")
