// Optimisation of the weight of one of two functionals, so that after a complete
// minimisation both contribute equally to X^2.
#pragma once
#include <cstdint>

struct LsqState;

// The number of functionals selected in funcs.
int MinFuncCount(std::uint32_t funcs);
// (ln Q1 - ln Q2)^2: 0 when the two parts are equal; the largest double when
// either part is 0 (or not positive), so that the search moves away from there.
double MinAlphaBalance(double q1, double q2);
// The function of the weight: sets it (1e-30 for alpha <= 0), minimises LastLsq
// quietly from the start values of its groups, puts the groups back and returns the
// balance of the two parts; 0 without a supported pair of functionals. ctx unused.
double MinAlphaFunc(void* ctx, double alpha);
// Brackets and minimises MinAlphaFunc; the result stays in the weight's setting.
// An unsupported pair of functionals ends the run.
void MinOptAlpha(LsqState* st);
