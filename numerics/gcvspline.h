// Natural smoothing splines of order 2m with a knot at every abscissa, their
// smoothing parameter chosen by generalized cross-validation or by the estimated
// true mean squared error, and the evaluation of the spline and its derivatives.
// Arrays x, y, w and c hold n values indexed from 0.
#pragma once

// Doubles of the work array of gcvspl: six statistics, then the factored system
// matrix, the basis band matrix and the weighted penalty band matrix.
inline constexpr int GcvWorkSize(int m, int n)
{
    return 6 + (6 * m + 1) * n;
}

// The statistics in wk[0..5] after a successful gcvspl.
enum GcvStat : int {
    GcvFunction = 0,   // wk[1] / (wk[2]/n)^2
    GcvMeanSqRes = 1,  // sum of w (fit - y)^2, divided by n
    GcvDof = 2,        // tr(I - A), A the influence matrix
    GcvSmooth = 3,     // p / (1 + p); 0 or 1 when p was clamped
    GcvTrueMse = 4,    // estimated true mean squared error
    GcvVariance = 5,   // Gauss-Markov estimate of the error variance
};

// Fits the spline (coefficients into c) with weights w. val < 0: the smoothing
// parameter minimises the GCV function; val > 0: it minimises the estimated true
// mean squared error for the error variance val; val = 0: one fit with smoothing 0.
// wk holds GcvWorkSize(m, n) doubles.
// 0 success; 1 m <= 0 or n < 2m; 2 w[0] <= 0, or w[k] <= 0 or x[k-1] >= x[k] for
// some k >= 1 (tested in index order), or an x or w that is not finite; 3 a y or val
// that is not finite, or data so extreme that the fit leaves the double range.
// On a result other than 0, c is untouched for 1 and 2 and undefined for 3.
int gcvspl(const double x[], const double y[], const double w[], int m, int n, double c[], double val,
           double wk[]);

// The ider-th derivative (0 = the value) at t of the spline given by x and c; 0 for
// ider >= 2m or ider < 0, a NaN for a t that is not finite. q is scratch of 2m
// doubles; *l is an interval hint, read and updated as by gcv_search.
double splder(int ider, int m, int n, const double x[], const double c[], int* l, double t, double q[]);

// The interval l (1-based, x_(k) = x[k-1]) with x_(l) <= t < x_(l+1): 0 below x[0],
// n at or above x[n-1]. *l is the start hint. A NaN t leaves *l alone.
void gcv_search(int n, const double x[], int* l, double t);

// Internal steps, each a routine of the published algorithm (Woltring, Adv. Eng.
// Software 8, 104, 1986); band matrices are stored node by node, the entries of row
// i for the columns i-h..i+h together (h the half-bandwidth).

// Band matrix b (half-bandwidth m-1) of the basis values at the nodes, and bl, the
// mean absolute band entry per node.
void gcv_basis(int m, int n, const double x[], double b[], double* bl);
// Weighted band matrix we (half-bandwidth m) of the derivative penalty and el, its
// mean absolute entry per node.
void gcv_prep(int m, int n, const double x[], const double w[], double we[], double* el);
// LU decomposition in place of a band matrix of half-bandwidth m, without pivoting.
void bandet(double e[], int m, int n);
// Solves with that decomposition.
void bansol(const double e[], const double y[], double c[], int m, int n);
// Trace of b times the inverse of the factored e, from the central band of the
// inverse, which overwrites e.
double trinv(const double b[], double e[], int m, int n);
// One fit for smoothing parameter p with the statistics into wk; returns the
// criterion (wk[0] for val < 0, else wk[1] - (2 wk[2]/n - 1) val).
double splc(int m, int n, const double y[], const double w[], double c[], double wk[], double val, double p,
            double eps, double el, const double b[], const double we[], double e[]);
