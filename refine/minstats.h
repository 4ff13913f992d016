// The statistics block of a structure refinement: numbers of parameters and data,
// X^2 by functional, agreement of the curves, the refined parameters with their
// standard deviations, the correlations and the error ellipsoid.
#pragma once

#include "numerics/vector.h"

struct LsqState;

// The correlation matrix of the covariance C (lower triangle in blocks of eight
// columns), the sums of its off-diagonal values and the list of large ones.
void MinPrintCorrelations(const LsqState& st, const RealMat& C);

// The rows of the list of large correlations: repeatedly the largest |R[i][j]|
// below the diagonal, written once per level it exceeds (0.5 .. 0.9), then set to
// 0, until none is left. With cellWise each cell and the line end are written on
// their own, so that the log sets a blank before each (the Monte-Carlo list).
void MinLargeCorrelationRows(const LsqState& st, RealMat& R, bool cellWise = false);

// The restraint summary by category (total, distances, angles, torsions,
// out-of-plane, all angles): the initial values before a minimisation, or with
// withEsd the final values with each category's ESD.
void MinRestrSummary(const LsqState& st, bool withEsd);

// Writes the block into the log; leaves the covariance matrix, svdV and svdInvW in
// the record and each group's ESD in the group and the molecules.
void MinStatistics(LsqState* st);
