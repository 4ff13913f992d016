// The minimisation loop of a structure refinement: Levenberg-Marquardt steps with
// adaptive lambda and damping, golden-section sweeps by group, the stop tests and
// the iteration report.
#pragma once

struct LsqState;

// Largest lambda the loop lets grow: beyond it the damped diagonal would leave the
// range of doubles long before a further step could change anything.
inline constexpr double LsqLambdaMax = 1e100;

// Runs the loop with its reports (log and standard output); returns the best X^2.
double MinLoop(LsqState* st, int verbose);
// The same loop without any report.
double MinLoopQuiet(LsqState* st);
