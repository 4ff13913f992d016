// What every report shares: the stream it writes to and the matrix printer
// (PrintMatrixRows, kept with the log so that the models' debug output can use it).
#pragma once
#include <cstdio>

#include "core/logmatrix.h"

// The stream reports write to: the log, or standard output while no log is open.
std::FILE* ReportFile();
