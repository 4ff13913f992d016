// The two sM(s) curves that the radial distribution function transforms: the named
// experimental curves merged into one, extended by the scaled model beyond the data,
// divided by a g-function and damped; and the merged s grid and per-curve splines
// that COMBINE shares.
#pragma once
#include <cstddef>
#include <vector>

#include "numerics/vector.h"

struct GedCurve;
struct InpLine;

// One point of a merged curve, in increasing s.
struct MergedPoint {
    double s = 0.0;
    double value = 0.0;
    double sigma = 0.0;
};

// A curve of (s, value) points in increasing s.
struct SmsCurve {
    std::vector<double> s;
    std::vector<double> v;
    int n() const { return static_cast<int>(s.size()); }
};

// The order of two s values: 0 when they differ by at most MinDs, -1 when a < b,
// 1 when a > b.
int CmpDoubleMinDs(double a, double b);
// Index of an entry of grid (increasing) within MinDs of s, or -1.
long MergedGridFind(const std::vector<double>& grid, double s);
// Adds every s[0..n-1] that is not within MinDs of an entry of grid, keeping grid
// increasing.
void MergedGridAdd(std::vector<double>& grid, const double* s, int n);

// Natural cubic splines of a curve's values and standard deviations over its s
// points (1-based tables).
struct CurveSplines {
    int n = 0;
    RealVec s, v, sig, v2, sig2;
};
// The splines through (s, v) and (s, sig), n >= 2 points in increasing s; a null sig
// makes the values' spline alone. Values beyond the double range give non-finite
// splines, which the callers refuse.
void CurveSplinesMake(CurveSplines& c, int n, const double* s, const double* v, const double* sig);
// True when first s <= x <= last s.
bool CurveSplinesCover(const CurveSplines& c, double x);
// Value and standard deviation (0 without their spline) of the splines at x.
void CurveSplinesAt(const CurveSplines& c, double x, double& v, double& sig);
// The weight 1/sigma^2 of a merged point into w; false when it is 0 or beyond the
// range of doubles (sigma 0 among them).
bool MergeWeight(double sigma, double& w);

// The standard deviation of experimental sM(s) point j of a curve: the point's own
// when the curve has them (hasSigSM 1), else the curve's sMesd when not 0, else sigSM.
double RdfPointSigma(const GedCurve& c, std::size_t j);

// Model (model) and experimental (exp) curve of the RDF command line: its curve
// references in line order, or the model alone on the grid GFsmin..GFsmax when it
// names none; scaled, extended, divided and damped by the Rdf settings. print != 0
// writes the progress lines. Returns 0; every failure ends the run.
int RdfPrepSms(const InpLine& line, int print, SmsCurve& model, SmsCurve& exp);
