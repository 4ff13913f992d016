// Quadrature: the trapezoid rule on a table, the extended trapezoid rule and Romberg
// integration of a function.
#pragma once

using IntegrandFn = double (*)(double x);

// Trapezoid integral of y[0..n-1] over x[0..n-1] (any spacing); 0 for n < 2.
double trapz(const double* y, const double* x, int n);

// Stage n (called for n = 1, 2, 3, ... in order) of the extended trapezoid rule on
// [a, b]; the running sum is static: one integration at a time, main thread only.
double trapzd(IntegrandFn f, double a, double b, int n);

// Romberg integration of f over [a, b] to a relative accuracy of 1e-6; not
// re-entrant (uses trapzd).
double qromb(IntegrandFn f, double a, double b);
