// Power-spectrum analysis of an intensity curve and its background line: the power
// of the background relative to that of the intensity in the background, structural
// and noise ranges of the distance r conjugate to s (RBPSD, in dB).
#pragma once
#include <vector>

#include "numerics/realdft.h"

struct GedCurve;

// The half of the analysis that depends only on the abscissae, the intensity and the
// structural range asked for: made once, then compared with any number of lines.
struct PsdIntensity {
    int n = 0;
    int m = 0;                   // frequencies r_k = k v, k < m = n/2
    double v = 0.0;              // frequency step, Angstrom
    bool detrend = false;        // the intensity's straight line k x + c is removed
    double k = 0.0, c = 0.0;
    std::vector<double> line;    // that line at each point (0 without detrending)
    std::vector<double> window;  // the Hann window
    std::vector<double> PI;      // the intensity's power spectrum, k < m
    bool finite = false;         // PI is finite
    double rmin = 0.0, rmax = 0.0;
    RealDft dft;
};

// Checks x and yint, detrends, windows and transforms the intensity into p, logging
// the first lines of a verbose analysis. Returns 0; every failure ends the run.
int PsdPrepare(PsdIntensity& p, const double* x, const double* yint, int n, double rmin,
               double rmax, int verbose);
// The rest of psd_analysis for the line ybgl (n values) against a prepared intensity.
int PsdCompare(PsdIntensity& p, const double* ybgl, double* rlo, double* rhi, double* bglDb,
               double* strDb, double* noiseDb, int verbose);

// Detrends both curves by the least-squares line of yint, applies a Hann window,
// transforms them and integrates the power spectra over three ranges of r: up to
// the structural range [rmin, rmax] aligned to the frequency grid, the structural
// range, and above it. *rlo and *rhi receive the range used; the three results are
// 10 log10(background power / intensity power) of each range, -1 where the
// intensity has no power. x, yint and ybgl hold n values each and are not changed;
// n >= 2 with x[n-1] > x[0]. Returns 0; every failure ends the run.
int psd_analysis(const double* x, const double* yint, const double* ybgl, int n, double* rlo,
                 double* rhi, double rmin, double rmax, double* bglDb, double* strDb,
                 double* noiseDb, int verbose);

// Fills a negative *rmin and *rmax with the structural range of the curve cat-curve
// (from 0): the settings BglPSDStrRmin and BglPSDStrRmax when they are not negative,
// else the shortest and longest term distances of the molecules with the shifts
// BglPSDStrRminShift and BglPSDStrRmaxShift added. Values >= 0 on entry stay.
// 0 success; 1 an automatic end cannot be found (no molecules, or none with terms).
int BglPsdRange(int cat, int curve, double* rmin, double* rmax);

// psd_analysis of the curve's I and bgl over its points, reduced by sector function,
// t-factor and atomic intensity when BglSmoothReduced is set and the curve's model
// includes mbgl. The range comes from BglPsdRange and the range used is written back
// into *rmin and *rmax. 1 when BglPsdRange fails (the dB values are not written),
// else the result of psd_analysis.
int BglRelPower(int cat, int curve, double* rmin, double* rmax, double* bglDb, double* strDb,
                double* noiseDb, int verbose);

// Divides a[0..n-1] (and b, when not null) point by point by the curve's sector
// value, t-factor and atomic intensity; who is the prefix of the messages. A zero
// sector value (tested first) or atomic intensity ends the run, as does a divisor
// that is zero or out of range for any other reason.
void PsdReduce(const GedCurve& c, int n, double* a, double* b, const char* who);
