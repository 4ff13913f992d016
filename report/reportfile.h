// What every report shares: the stream it writes to and the matrix printer.
#pragma once
#include <cstdio>

#include "numerics/vector.h"

// The stream reports write to: the log, or standard output while no log is open.
std::FILE* ReportFile();

// Rows r1..r2, columns c1..c2 of m, each element as " % 3.8f", a row ended by
// " \n"; flushes the log.
void PrintMatrixRows(const RealMat& m, long r1, long r2, long c1, long c2);
