// The detector response function: a detector does not record the scattered
// intensity linearly, and this one process-wide function maps a measured signal to
// a relative intensity. It is read as a table (RESPFUNC READ), calibrated as a
// Chebyshev series from recordings of one pattern at several exposures (RESPFUNC
// CALCIDS), and applied to intensity curves (INT RESPCORR).
#pragma once
#include <vector>

struct CurveRef;
struct InpLine;

// Kinds of the response function.
enum RespKind { RespNone = 0, RespTable = 1, RespCheb = 2 };

struct RespFunction {
    int kind = RespNone;
    // Table: n points x[1..n], y[1..n] and the second derivatives y2[1..n] of the
    // natural spline through them; index 0 holds nothing.
    int n = 0;
    std::vector<double> x, y, y2;
    // Series on [min, max]: f(x) = coef[0]/2 + sum coef[j] T_j(u), u = (2x - min -
    // max)/(max - min), ncoef coefficients (the power plus one).
    int ncoef = 0;
    double min = 0.0, max = 0.0;
    std::vector<double> coef;
};

extern RespFunction GedRespFunc;

// RESPFUNC READ: the table from the lines of the field between tag1 and tag2 of the
// file path (the whole file when a tag is null), one "x y" pair a line, '#' lines
// skipped. 0; 1 the field cannot be opened or a line is no pair (logged). A line
// over 500 characters ends the run.
int RespRead(const char* path, const char* tag1, const char* tag2);
// RESPFUNC CALCIDS: the series of power RespFuncPolPower that makes the corrected
// curves f(I_k) most nearly proportional to their t-factors t_k. The curves must lie
// on one s grid. 0; 1 (logged) fewer than two curves, different grids, a t-factor
// that is not positive, or intensities that are all equal.
int CalcIds(int n, const CurveRef* refs);
// INT RESPCORR on one curve (from 0): I becomes f(I) and sigI, when given, |f'(I)|
// sigI. 0; 1 no response function, or an empty one. A table of one point or with
// a signal that does not increase, an intensity outside the range of a series, and
// a corrected value beyond the double range end the run.
int RespCorr(int cat, int curve);
// Frees the table and the coefficients and sets n and ncoef to 0; the kind stays.
// Safe twice.
void RespFree();
// An empty function of the kind on a released one: a table of count points (count + 1
// zeroed entries), a series of count zeroed coefficients; any other kind is none.
void RespInit(int kind, int count);

// RESPFUNC READ tag1 tag2 | CALCIDS sets.
int RespCommand(const InpLine& line);
