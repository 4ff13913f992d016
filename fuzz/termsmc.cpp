// Monte-Carlo groups and ranges of the GED terms of water (TERMSMC).
#include "fuzz/harness.h"

// The fuzzed <fz> field is read by TERMSMC twice, first as AMPLPERC and then as RAABS, over the
// three atom pairs of water's GTRM terms that GEDTERMS reads before them.
VORN_FIELD_HARNESS("BASE READ <base> </base>\nZMATRIX m FREEZM <zm> </zm>\n"
                   "GEDTERMS m GTRM <gt> </gt>\nTERMSMC m AMPLPERC <fz> </fz>\n"
                   "TERMSMC m RAABS <fz> </fz>\nPRINT AMPLMCTMPL m\nPRINT TERMS m\n",
                   "<base>\nmolecules m\n</base>\n<m>\nformula H2O\n</m>\n"
                   "<zm>\nO\nH 1 0.9572\nH 1 0.9572 2 104.52\n</zm>\n"
                   "<gt>\nO1 H2 0.9572 0.0690 0.0 0.0\nO1 H3 0.9572 0.0690 0.0 0.0\n"
                   "H2 H3 1.5139 0.1100 0.0 0.0\n</gt>\n")
