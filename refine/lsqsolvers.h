// The linear solvers of a damped step on the solver storage of the record: the
// row-indexed sparse matrix (conjugate gradients) and the tridiagonal system.
#pragma once
#include "numerics/vector.h"

struct LsqState;

// Solver 2: beta and the sparse matrix from the problem's normal equations, grad =
// -2 beta; lambda >= 0 multiplies the diagonal by 1 + lambda and starts da at 0,
// otherwise da is the start vector; da by conjugate gradients. No covariance.
void LsqSolveSparse(RealVec& da, int n, RealMat& alpha, RealVec& grad, double lambda, LsqState& st);
// Solver 4, the image block system (kind 2): with nd image parameters and nt curve
// values, the image block D and coupling B from block 0 of blockSums and the
// tridiagonal curve block T, solves through the Schur complement S = D - B T^-1 B^T,
// so that only S (nd x nd) is decomposed. Nothing is solved (da = 0) unless
// stageFlags bit 1 is set; otherwise alpha holds the inverse of the (damped) normal
// matrix and condition that of S.
void LsqSolveImageBlock(RealVec& da, int n, RealMat& alpha, RealVec& grad, double lambda, LsqState& st);
// Solver 3: the same on the tridiagonal system triSub/triDiag/triSup, solved
// directly (a zero pivot ends the run). No covariance.
void LsqSolveTridiag(RealVec& da, int n, RealMat& alpha, RealVec& grad, double lambda, LsqState& st);
