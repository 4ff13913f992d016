// Robust refinement: rounds of quiet refinement, each followed by a re-weighting of
// the observations with Tukey's bisquare function of their scaled residuals.
#pragma once
#include <vector>

struct LsqState;

// Tuning constant of the bisquare function and the factor from the median of the
// absolute residuals to a standard deviation.
inline constexpr double RobustTuning = 4.685;
inline constexpr double RobustTuning2 = 21.949225;
inline constexpr double RobustMadScale = 1.4826;

// The deviation that gives a point of scaled residual d the bisquare weight
// (1 - (d/c)^2)^2 as (1/factor)^2: 1 / (1 - d^2/c^2) for d <= c, the largest double
// beyond c (weight 0).
double MinRobustFactor(double d);
// Replaces every factor[i] by the robust factor of resid[i] / (1.4826 m), m the
// median of the non-zero absolute residuals; returns m. When m is 0 (all residuals
// 0, fewer than two non-zero ones or none at all) nothing is changed and 0 returned.
double MinRobustFactors(const std::vector<double>& resid, std::vector<double>& factor);
// The rounds before a ROBUSTM refinement: the new deviations stay in the curves and
// the molecules. A zero median ends the run.
void MinRobust(LsqState* st);
