// Curvista's automatic shifts: vertical offsets that keep the curves of one plot apart,
// computed against a buffer of the curves already placed.
#pragma once
#include <vector>

#include "tools/curvista/logreader.h"

// Bounds reported when no curve is found.
constexpr double BufNoMin = 1e99;
constexpr double BufNoMax = -1e99;

// One placed curve: a copy of its abscissae and of its ordinates with the shift added,
// and the last interpolation interval used.
struct CurveBufEntry {
    int n = 0;
    int hi = 0;
    int lo = 0;
    std::vector<double> x;
    std::vector<double> y;
};

using CurveBuf = std::vector<CurveBufEntry>;

// Appends a copy of the curve, every ordinate plus shift. A curve of fewer than two
// points cannot bracket an abscissa and is left out.
void AddCurveBuf(CurveBuf& buf, int n, const double* x, const double* y, double shift);

// The smallest and largest ordinate at x of the buffered curves whose abscissae span x
// (linear interpolation); count is their number. 0; 1 two equal abscissae bracket x
// (printed).
int CurveBufMinMax(CurveBuf& buf, double x, double& min, double& max, int& count);

// The largest shift that puts the curve at or below every buffered curve where they
// overlap (0 without overlap); min and max are the curve's own. 0; 1 as CurveBufMinMax.
int ShiftBelowBuf(CurveBuf& buf, int n, const double* x, const double* y, double& min,
                  double& max, double& shift);

// The smallest shift that puts the curve at or above every buffered curve.
int ShiftAboveBuf(CurveBuf& buf, int n, const double* x, const double* y, double& min,
                  double& max, double& shift);

// Computes and stores the shifts of every set of curve group g and kept column of data
// group d. dataGroup holds the data group of each kept column. 0; 1 an interpolation
// step error (printed).
int AutoShifts(const CurvistaSettings& s, CurveData& data, const std::vector<int>& dataGroup, int g,
               int d);
