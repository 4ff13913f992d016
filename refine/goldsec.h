// Golden-section refinement of the groups one at a time: each group is bracketed
// and minimised along its own axis while the others stay fixed.
#pragma once

struct LsqState;

// X^2 with the group goldGroup moved to x (kept when goldKeep is set, else undone).
// ctx is not used: the sweep's problem is held by this module during a sweep.
double MinGroupFunc(void* ctx, double x);
// One sweep from the last group to the first; returns the X^2 of the last final
// evaluation, or x2 without groups. verbose with debug > 0 logs two lines a group.
double MinGoldSec(LsqState* st, int verbose, double x2);
double MinGoldSecQuiet(LsqState* st, double x2);
