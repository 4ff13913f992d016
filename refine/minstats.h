// The statistics block of a structure refinement: numbers of parameters and data,
// X^2 by functional, agreement of the curves, the refined parameters with their
// standard deviations, the correlations and the error ellipsoid.
#pragma once

struct LsqState;

// Writes the block into the log; leaves the covariance matrix, svdV and svdInvW in
// the record and each group's ESD in the group and the molecules.
void MinStatistics(LsqState* st);
