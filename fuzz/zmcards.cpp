// The z-matrix cards of ZMATRIX FREEZM, then the reports that use the geometry.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS("BASE READ <base> </base>\nZMATRIX m FREEZM <fz> </fz>\nPRINT ZMATRIX m\n"
                   "PRINT XYZ m\nPRINT SYMMETRY m\nPRINT ROTCONST m\nSET BOND m 1 2 1.0\n",
                   "<base>\nmolecules m\n</base>\n<m>\nformula H2O\n</m>\n")
