// The regularisation set (REGPRM), then a refinement of water that pulls its groups
// towards the targets read.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS("BASE READ <base> </base>\nZMATRIX water FREEZM <zw> </zw>\n"
                   "REGPRM INPVORN <fz> </fz>\nMINIMIZE REGPRM\nPRINT ZMATRIX water\n",
                   "<base>\nmolecules water\nMaxIter 5\ndebug 1\n</base>\n<water>\nformula H2O\n</water>\n"
                   "<zw>\nO\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.96 0.0 1\nahoh 104.0 0.0 2\n</zw>\n")
