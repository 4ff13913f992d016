// Monte-Carlo ranges (ZMATMC) and values (ZMATCS) of the z-matrix parameters of water.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS("BASE READ <base> </base>\nZMATRIX m FREEZM <zm> </zm>\n"
                   "ZMATMC m ABS <fz> </fz>\nPRINT ZMATMCTMPL m\nZMATCS m PERC <fz> </fz>\n"
                   "PRINT CZMTMPL m\n",
                   "<base>\nmolecules m\n</base>\n<m>\nformula H2O\n</m>\n"
                   "<zm>\nO\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.9572\nahoh 104.52\n</zm>\n")
