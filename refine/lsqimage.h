// The normal equations of the image problem (kind 2) from the partial sums of its
// row blocks: the blocks are added in block order, so that the result does not
// depend on how many workers computed them, and the system of the step's solver is
// built from the total.
#pragma once
#include "numerics/vector.h"

struct LsqState;

// Zeroes every block's sums (beta 1..nd+nt, dense rows 1..nd over 1..nd+nt, diag and
// sup 1..nt), making them when absent; nd = bglGridX bglGridY + 4, nt = curvePoints.
void LsqImageClearSums(LsqState& st);
// Adds blocks 1.. into block 0 in block order, mirrors block 0's image-by-image part
// and fills, by the record's solver, beta[1..n] and alpha (solver 1, all nd + nt
// parameters), the tridiagonal storage (3, the nt curve values), the sparse storage
// (2, the image parameters of stageFlags & 15 and the curve values) or, for solver
// 4, the three diagonals beside block 0. A size n that does not fit the solver's
// parameter set ends the run.
void LsqImageSums(int n, RealMat& alpha, RealVec& beta, LsqState& st);
// The image parameters the sparse solver refines for stageFlags & 15: 2, 4 or all nd.
int LsqImageSparseHead(const LsqState& st);
