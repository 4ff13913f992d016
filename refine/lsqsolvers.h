// The linear solvers of a damped step on the solver storage of the record: the
// row-indexed sparse matrix (conjugate gradients) and the tridiagonal system.
#pragma once
#include "numerics/vector.h"

struct LsqState;

// Solver 2: beta and the sparse matrix from the problem's normal equations, grad =
// -2 beta; lambda >= 0 multiplies the diagonal by 1 + lambda and starts da at 0,
// otherwise da is the start vector; da by conjugate gradients. No covariance.
void LsqSolveSparse(RealVec& da, int n, RealMat& alpha, RealVec& grad, double lambda, LsqState& st);
// Solver 3: the same on the tridiagonal system triSub/triDiag/triSup, solved
// directly (a zero pivot ends the run). No covariance.
void LsqSolveTridiag(RealVec& da, int n, RealMat& alpha, RealVec& grad, double lambda, LsqState& st);
