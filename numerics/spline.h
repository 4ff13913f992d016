// Interpolating cubic splines (values and first derivatives by full search or with a
// remembered interval, bicubic grid evaluation), a least-squares scale factor against
// a spline-interpolated reference, Neville interpolation and table searches.
// Tables are 1-based views unless a routine says 0-based.
#pragma once
#include "numerics/vector.h"

// An end slope above this value means a natural end (second derivative 0).
inline constexpr double SplineNaturalSlope = 9.9e29;

// Second derivatives y2a[1..n] of the spline through (xa, ya), xa strictly
// increasing, n >= 2; yp1 and ypn are the end slopes (> 9.9e29: natural).
void spline_y2(const RealVec& xa, const RealVec& ya, int n, double yp1, double ypn, RealVec& y2a);

// Value (splint_ran) and first derivative (spld1y) at x, the interval found by
// bisection over the whole table; outside the table the end cubic is extrapolated.
void splint_ran(const RealVec& xa, const RealVec& ya, const RealVec& y2a, long n, double* y,
                double x);
void spld1y(const RealVec& xa, const RealVec& ya, const RealVec& y2a, int n, double* dy, double x);

// The same with a bracket klo < khi kept by the caller (1 and 2 before the first
// call of a series); on return khi = klo + 1 and x lies in the bracket or beyond
// the end of the table.
void splint_sec(const RealVec& xa, const RealVec& ya, const RealVec& y2a, long n, double* y,
                long* klo, double x, long* khi);
void spld1y_sec(const RealVec& xa, const RealVec& ya, const RealVec& y2a, int n, double* dy,
                long* klo, double x, long* khi);

// Row splines of the grid ya [1..m][1..n] over x2a into y2a (x1a is not used).
void splie2(const RealVec& x1a, const RealVec& x2a, const RealMat& ya, int m, int n, RealMat& y2a);
// Bicubic value at (x1, x2).
void splin2(const RealVec& x1a, const RealVec& x2a, const RealMat& ya, const RealMat& y2a, int m,
            int n, double x1, double x2, double* y);
// Bicubic value in two stages: mode 1 prepares the column spline for x2 (static
// storage), mode 0 evaluates it at x1, mode -1 releases it; other modes do nothing.
// One series at a time, main thread only.
void splin2_sec(const RealVec& x1a, const RealVec& x2a, const RealMat& ya, const RealMat& y2a,
                int m, int n, double x1, double x2, double* y, int mode);
// As splin2_sec with the column spline in the caller's y2tmp and yytmp [1..m].
void splin2_sec2(const RealVec& x1a, const RealVec& x2a, const RealMat& ya, const RealMat& y2a,
                 int m, int n, double x1, double x2, double* y, RealVec& y2tmp, RealVec& yytmp,
                 int mode);

// The factor k minimising sum (y_i - k r_i)^2, r_i the natural spline through the
// reference at x_i (0-based, ascending tables; sig is not read; rms may be null).
// Returns 0 success; 1 n < 1 or nref < 1; 2 the ranges do not overlap; 3 no x_i in
// the reference range, or a zero sum of r_i^2.
int spline_scale(int n, const double* x, const double* y, const double* sig, int nref,
                 const double* xref, const double* yref, double* k, double* rms);

// Value at x of the polynomial of degree n-1 through (xa, ya), with the last
// correction as error estimate in *dy.
void polint(const RealVec& xa, const RealVec& ya, int n, double* y, double* dy, double x);

// Bracket xx[*jlo] .. xx[*jlo+1] of x in a monotone table, hunting from the guess
// *jlo; 0 or n mean below or above the table.
void hunt(const RealVec& xx, unsigned long n, unsigned long* jlo, double x);

// j with x[j] <= xv < x[j+1] in the ascending 0-based table, hunting from *jhint and
// stored there; -1 (stored too) when xv < x[0] or xv >= x[n-1].
long locate_hunt(long* jhint, const double* x, long n, double xv);
