// Reports on the experimental curves themselves: radial profiles for the Pentolo
// program, Poincare pairs of successive sM(s) residuals, and agreement factors of
// experimental and model sM(s) with the Durbin-Watson statistic.
#pragma once

struct InpLine;

// Every intensity curve as a symmetric radial profile for Pentolo.
void PrintPentoloCurves();
// Pairs (d_k-1, d_k) of the residuals d = sM_exp - Scale sM_mod of the curves the
// line names (all without references or without a line); nothing without curves.
// Both reports recompute the model of each curve first; with recompute false they
// use the model the curve holds (the layout tests use it).
void PrintPoincarePoints(const InpLine* line, bool recompute = true);
// R factors of the curves the line names in the sM, M and s^4 I representations,
// with totals.
void PrintRFactors(const InpLine* line, bool recompute = true);

// The Durbin-Watson ratio of the residuals d[0..n-1], sum (d_k - d_k-1)^2 over
// sum d_k^2 (Durbin and Watson, Biometrika 37 (1950) 409); 2.0, the value of
// uncorrelated residuals, when the denominator is at most MathInfo.eps.
double DurbinWatson(const double* d, int n);
