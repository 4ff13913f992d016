// The BASE field: every keyword of the settings table with its range checks, then a
// small job that uses the settings read, so that a value the checks accept and a
// later computation cannot take is found too: SO2 from a short sM(s) curve (the
// golden-section case's), its model, a refinement and its robust rounds, the terms
// with their printed errors, and the radial distribution. The molecule comes from a
// field of its own before; a fuzzed "molecules" line replaces it, as in a run.
#include <string>

#include "fuzz/harness.h"

namespace {
const char* const Commands = "BASE READ <b0> </b0>\nBASE READ <fz> </fz>\nPRINT INFO\n"
                             "ZMATRIX so2 FREEZM <zm> </zm>\nGEDTERMS so2 GTRM <gt> </gt>\n"
                             "SMS READ <sms> </sms> 1-1\nGF so2 AUTO 0.05 Units=A\n"
                             "MINIMIZE GEDSMS 1-1\nROBUSTM GEDSMS 1-1\nPRINT TERMS so2\nRDF\n";

const char* const Fields =
    "<b0>\nmolecules so2\nEDElScatFacMethod Born1Pot1\nEDInelScatFacMethod None\n</b0>\n"
    "<so2>\nformula SO2\n</so2>\n"
    "<zm>\nS\nO 1 rso\nO 1 rso 2 aoso\nrso 1.45 0.0 1\naoso 117.0 0.0 2\n</zm>\n"
    "<gt>\nS1 O2 1.45 0.040 0.0 0.0 0 3\nS1 O3 1.45 0.040 0.0 0.0 0 3\n"
    "O2 O3 2.47 0.056 0.0 0.0 0 0\n</gt>\n"
    "<sms>\n2.0 5.552932760403e-02\n3.0 -7.197247506692e-01\n4.0 -6.185348992907e-01\n"
    "5.0 7.074624919796e-01\n6.0 8.062332182254e-01\n7.0 -6.525929463900e-01\n"
    "8.0 -7.333825700478e-01\n9.0 2.327297151335e-01\n10.0 7.951401646874e-01\n"
    "11.0 6.622521613069e-02\n12.0 -9.378221429610e-01\n13.0 -1.243833567070e-01\n"
    "14.0 7.824979326968e-01\n15.0 3.509015555894e-01\n16.0 -5.514102233829e-01\n</sms>\n";
} // namespace

VORN_FIELD_HARNESS(Commands, Fields)
