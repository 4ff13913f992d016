// The objective of a structure refinement: X^2 of the selected functionals after
// additions to the refined groups, with the agreement figures of the curves.
#pragma once

#include "numerics/vector.h"

struct LsqState;

// Applies the additions add[1..n] (in orthogonal parameters when stepMode is 2; the
// mole fractions kept within [0, 1]), brings the model up to date and returns X^2.
// With undo and X^2 above limit the step is taken back, the model recomputed at the
// restored point, and X^2 of the evaluated point returned. add ends holding the
// additions applied (negated after an undo).
double MinCalcFunc(RealVec& add, int undo, LsqState* st, double limit);
