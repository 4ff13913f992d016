// Truncated Chebyshev series on an interval [a, b]: coefficients of a function, value
// and derivative of a series, single polynomials and the basis with its second
// derivatives. A series c[0..m-1] stands for c[0]/2 + sum c[k] T_k(y), y being x
// mapped onto [-1, 1]. Arrays are 0-based.
#pragma once

using ChebFn = double (*)(void* ctx, double x);

// c[0..n-1]: the coefficients of f on [a, b] from its values at the n Chebyshev nodes
// (f is called n times, in node order).
void chebft(double* c, int n, ChebFn f, void* ctx, double a, double b);

// Value of the series c[0..m-1] at x in [a, b] (Clenshaw's recurrence).
double chebev(const double* c, int m, double a, double b, double x);

// T_n at x mapped from [a, b]; 0 for n < 0.
double chebtn(int n, double a, double b, double x);

// cder[0..n-1]: the coefficients of the derivative of the series c[0..n-1].
void chder(const double* c, double* cder, int n, double a, double b);

// t[0] = 1/2 and t[k] = T_k at x for k = 1..n-1: the derivatives of the series by
// its coefficients.
void chebbasis(double* t, int n, double a, double b, double x);

// t2[k] = d^2 T_k / dx^2 at x for k = 0..n-1.
void chebbasis_d2(double* t2, int n, double a, double b, double x);
