// The linear solvers of a damped step on the solver storage of the record: the
// row-indexed sparse matrix (conjugate gradients) and the tridiagonal system.
#pragma once
#include "numerics/vector.h"

struct LsqState;

// Solver 2: beta and the sparse matrix from the problem's normal equations, grad =
// -2 beta; lambda >= 0 multiplies the diagonal by 1 + lambda and starts da at 0,
// otherwise da is the start vector; da by conjugate gradients. No covariance.
void LsqSolveSparse(RealVec& da, int n, RealMat& alpha, RealVec& grad, double lambda, LsqState& st);
// Solver 4, the image block system (kind 2), with nd image parameters (centre rows
// 1..4, background nodes 5..nd) and nt curve values: the dense block D and coupling C
// from block 0 of blockSums, the tridiagonal curve block T. The model's background is
// its surface minus its ring means, which the curve's normal equations do not see:
// the dense parameters of the stage solve S0 u = r with the undamped Schur complement
// S0 = D - C T^-1 C^T and r = beta_d - C T^-1 beta_c, the background only within the
// shapes of LsqImageBglShapes (with bglSpread) over the nodes that bglHeld does not
// hold; a node at an end of its range (bglBound) whose addition leads further out is
// held too (marked 2 in bglHeld) and the step solved again without it, until none
// is. The centre's diagonal of S0 is damped by 1 + lambda and each shape's mu_l
// likewise, so that a shape's addition is its undamped one over 1 + lambda. The curve
// then solves the damped T v = beta_c - C_centre^T u_centre. The nodes' gradient is
// the projected one, -2 r; a held node's addition is 0. Nothing is solved (da = 0)
// unless stageFlags bit 1 is set. With lambda < 0 alpha receives the inverse of the
// undamped normal matrix of the same blocks (rows of parameters not refined, held
// nodes among them, 0), and condition that of the reduced system.
void LsqSolveImageBlock(RealVec& da, int n, RealMat& alpha, RealVec& grad, double lambda, LsqState& st);
// The background shapes a step may take: with G [1..nb][1..nb] the nodes' normal
// matrix and S0 its Schur complement against the curve, the generalized eigenvectors
// S0 u = mu G u with mu of at least 1e-3 (shapes that are not almost wholly radial),
// among the shapes that G determines, into the columns of V [1..nb][1..kv] (V^T G V
// = 1, V^T S0 V = diag(mu)) and mu [1..kv]; returns kv. spread [1..nb] weighs each
// node's share in a shape: a shape u with max_i |spread_i u_i| above sqrt(mu) is
// held too (all 0: none is). With spread_i the node's value per unit of the step's
// parameter times the noise's standard deviation, over the largest spread a held
// shape's value may have, this holds the shapes whose weight the pixels fix no
// better than that (its standard deviation is s / sqrt(mu)).
int LsqImageBglShapes(const RealMat& G, const RealMat& S0, int nb, const RealVec& spread, RealMat& V, RealVec& mu);
// Solver 3: the same on the tridiagonal system triSub/triDiag/triSup, solved
// directly (a zero pivot ends the run). No covariance.
void LsqSolveTridiag(RealVec& da, int n, RealMat& alpha, RealVec& grad, double lambda, LsqState& st);
