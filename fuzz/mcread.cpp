// A Monte-Carlo log section read back (MCREAD) twice, so that the second set has
// the first one's seeds, then a Monte-Carlo run of one bond of HCl whose header is
// that of the kept seeds, so that a set read may be merged into its statistics. Few
// histogram bins: the confidence limits of 1000 bins took nearly all of an input.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS("BASE READ <base> </base>\nZMATRIX hcl FREEZM <zm> </zm>\n"
                   "REGPRM INPVORN <reg> </reg>\nMCREAD VORNMC <fz> </fz>\n"
                   "MCREAD VORNMC <fz> </fz>\nMCMIN REGPRM\n",
                   "<base>\nmolecules hcl\nMCRandData 1\nMCMaxIter 3\nMCHistBins 20\n"
                   "MCRandDataSeed 33\n"
                   "MCRandParamsSeed 44\n</base>\n<hcl>\nformula HCl\n</hcl>\n"
                   "<zm>\nCl\nH 1 r\nr 1.50 0.0 1\n</zm>\n<reg>\n1 1.52 0.01\n1 1.55 0.02\n</reg>\n")
