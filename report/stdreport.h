// The report of the built-in calibration standards and their GED terms.
#pragma once

// PRINT STDPARAMS: the four standards (built first when needed) with r_a, l and the
// asymmetry constant of each term.
void PrintStdParams();
