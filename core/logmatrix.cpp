// The matrix printer of the log.
#include "core/logmatrix.h"

#include <cstdio>

#include "core/log.h"

void PrintMatrixRows(const RealMat& m, long r1, long r2, long c1, long c2)
{
    // Falls back to standard output while no log file is open.
    std::FILE* out = LogFile ? LogFile : stdout;
    // Both bounds are inclusive, matching the 1-based matrix; r2 below r1 prints nothing but still
    // flushes.
    for (long i = r1; i <= r2; i++) {
        for (long j = c1; j <= c2; j++) std::fprintf(out, " % 3.8f", m[i][j]);
        std::fprintf(out, " \n");
    }
    std::fflush(out);
}
