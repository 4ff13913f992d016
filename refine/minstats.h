// The statistics block of a structure refinement: numbers of parameters and data,
// X^2 by functional, agreement of the curves, the refined parameters with their
// standard deviations, the correlations and the error ellipsoid.
#pragma once

#include "numerics/vector.h"

struct LsqState;

// The correlation matrix of the covariance C (lower triangle in blocks of eight
// columns), the sums of its off-diagonal values and the list of large ones.
void MinPrintCorrelations(const LsqState& st, const RealMat& C);

// Writes the block into the log; leaves the covariance matrix, svdV and svdInvW in
// the record and each group's ESD in the group and the molecules.
void MinStatistics(LsqState* st);
