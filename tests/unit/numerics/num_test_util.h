// Small builders for the numerics tests: 1-based views from row-major tables.
#pragma once
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "core/log.h"
#include "numerics/vector.h"

// Messages go to standard output only while no log is open, and an earlier test of
// the same process may have left one open: for the life of the object none is.
struct NoLogFile {
    std::FILE* saved = LogFile;
    NoLogFile() { LogFile = nullptr; }
    ~NoLogFile() { LogFile = saved; }
    NoLogFile(const NoLogFile&) = delete;
    NoLogFile& operator=(const NoLogFile&) = delete;
};

inline RealMat MatFrom(int rows, int cols, std::initializer_list<double> values)
{
    RealMat m(1, rows, 1, cols);
    auto it = values.begin();
    for (int i = 1; i <= rows; i++)
        for (int j = 1; j <= cols; j++) m[i][j] = *it++;
    return m;
}

inline RealVec VecFrom(std::initializer_list<double> values)
{
    RealVec v(1, static_cast<long>(values.size()));
    long i = 1;
    for (double x : values) v[i++] = x;
    return v;
}

inline RealVec VecFrom(const std::vector<double>& values)
{
    RealVec v(1, static_cast<long>(values.size()));
    for (std::size_t i = 0; i < values.size(); i++) v[static_cast<long>(i) + 1] = values[i];
    return v;
}

// Largest |a[i][j] - b[i][j]| over rows x cols.
inline double MaxDiff(const RealMat& a, const RealMat& b, int rows, int cols)
{
    double d = 0.0;
    for (int i = 1; i <= rows; i++)
        for (int j = 1; j <= cols; j++) {
            double e = a[i][j] - b[i][j];
            if (e < 0) e = -e;
            if (e > d) d = e;
        }
    return d;
}
