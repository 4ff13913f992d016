// Readers of Cartesian quadratic force fields (F2C) in the layouts of outside
// programs: a free list of the lower triangle, CFOUR's FCM file, log and FJOBARC
// dump, and the $hessian block of an ORCA .hess file. The Gaussian archive reader
// is in gaussarch.h.
//
// Each reader takes the molecule, tag1 and tag2 (null for a separate file tag1)
// and returns 0 on success and 1 on failure (logged, "Err" on standard output).
#pragma once
#include <cstdint>

struct Molecule;

// F2C FREEFC: the lower triangle row by row as blank-separated numbers.
int ReadF2CFree(Molecule* mol, const char* tag1, const char* tag2);
// F2C CFOURFCM: a header line, then the full matrix three numbers a line.
int ReadF2CCfourFcm(Molecule* mol, const char* tag1, const char* tag2);
// F2C CFOURLOG: the lower triangle in column blocks of six, rows labelled in the
// first ten columns.
int ReadF2CCfourLog(Molecule* mol, const char* tag1, const char* tag2);
// F2C CFOURFJA64: record D2EZORDR of an FJOBARC text dump, the full matrix.
int ReadF2CCfourFja64(Molecule* mol, const char* tag1, const char* tag2);
// F2C ORCAHESS: the $hessian block, the full matrix in column blocks of five.
int ReadF2COrcaHess(Molecule* mol, const char* tag1, const char* tag2);

// Lower-triangle positions in row order: (0,0), (1,0), (1,1), (2,0), ...
struct TrianglePos {
    std::int64_t row = 0;
    std::int64_t col = 0;
    void Advance()
    {
        if (++col > row) {
            row++;
            col = 0;
        }
    }
};

// F2C of the molecule ready for 3N coordinates and zeroed; the count of its lower
// triangle, 3N(3N+1)/2.
std::int64_t F2CPrepare(Molecule& mol);
// Copies the lower triangle of F2C onto the upper one.
void F2CMirror(Molecule& mol);
// " Initializing F2C: ..." (what "F2C" or "F3C") with the count and its size in MiB.
void LogInitializing(const char* what, std::int64_t count);
