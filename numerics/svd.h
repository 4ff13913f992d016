// Dense linear algebra: Gauss-Jordan elimination, the singular value decomposition
// with its back-substitution, and the pseudo-inverse. Views are 1-based.
#pragma once
#include "numerics/vector.h"

// Solves a x = b for m right-hand sides with full pivoting: a becomes its inverse,
// b the solutions. m = 0 only inverts; n < 1 does nothing. An exactly zero pivot, or
// one whose reciprocal overflows, ends the run with "gaussj: Singular Matrix".
void gaussj(RealMat& a, int n, RealMat& b, int m);

// A = U diag(w) V^T: a [1..m][1..n] becomes U, w [1..n] the singular values (>= 0,
// unsorted), v [1..n][1..n] V itself. tag names the caller and is not used.
// Non-convergence within Cfg.SVDMaxIter passes ends the run.
void svdcmp(RealMat& a, int m, int n, RealVec& w, RealMat& v, const char* tag);

// sqrt(a^2 + b^2) without overflow or destructive underflow.
double pythag(double a, double b);

// x = V diag(1/w) U^T b; a w[j] that is exactly 0 contributes nothing.
void svbksb(const RealMat& u, const RealVec& w, const RealMat& v, int m, int n,
            const RealVec& b, RealVec& x);

// Moore-Penrose pseudo-inverse ainv [1..n][1..m] of a [1..m][1..n]; singular values
// below 1e-6 of the largest are dropped. a is destroyed (it receives U).
void svdinv(RealMat& a, long m, long n, RealMat& ainv);
