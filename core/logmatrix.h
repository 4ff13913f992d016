// The matrix printer of the log: rows of a 1-based matrix, one line each, for the
// tables and the debug output of every layer.
#pragma once

#include "numerics/vector.h"

// Rows r1..r2, columns c1..c2 of m, each element as " % 3.8f", a row ended by
// " \n", into the log (standard output while no log is open); flushes.
void PrintMatrixRows(const RealMat& m, long r1, long r2, long c1, long c2);
