// The smoothing cubic spline of Reinsch for a given smoothing value, and the choice of
// that value (Q) by an inflection limit, a spectral (RBPSD) target or the caller.
#pragma once
#include "numerics/vector.h"

struct BglJob;

// Iterations of Reinsch's Newton search for the Lagrange parameter; one evaluation
// more that meets no stop test ends the run.
inline constexpr int SplineMaxIter = 100;

// The smoothing spline through the points first..last of x (strictly increasing), y
// and dy (positive standard deviations) whose weighted sum of squared deviations,
// sum ((y - a)/dy)^2, reaches S >= 0 (Reinsch, Numer. Math. 10 (1967) 177): on
// [x_i, x_i+1] it is a_i + b_i h + c_i h^2 + d_i h^3, h = x - x_i, with c = 0 at
// both ends. a and c are written over first..last, b and d over first..last-1.
// S = 0 gives the interpolating natural spline; a single point gives a = y, c = 0.
// Abscissae that do not increase, or no convergence, end the run.
void Spline(int first, int last, const RealVec& x, const RealVec& y, const RealVec& dy, double S,
            RealVec& a, RealVec& b, RealVec& c, RealVec& d);

// Inflection points of a spline from its c[1..n]: inner coefficients that are exactly
// 0, and sign changes to the next coefficient by more than eps. 0 for n < 3.
int count_inflections(int n, const RealVec& c);

// Smooths y over x (0-based, n points; dy null means unit weights) into out and
// returns the inflection count of the final spline, -1 when x, y or out is null or
// n is 0. The smoothing value is chosen, in this order of precedence:
//  - rbpsdTarget given and not CurveUnsetReal: the smallest Q whose line keeps its
//    structural power relative to the curve's intensity at or below the target and
//    its noise power at or below BglPSDNoiseThr (the curve, its model and the
//    smooth-reduced flag come from job; x must be the curve's s from its first point);
//  - ninfl < 0: the given *Q >= 0;
//  - otherwise the smallest Q whose spline has at most ninfl inflection points.
// In the two searches the Q found is stored into *Q when Q is not null.
int spline_smooth(const double* x, const double* y, const double* dy, double* out, int n,
                  int ninfl, double* Q, const double* rbpsdTarget, int verbose, const BglJob* job);
