// The sector function: an analytic model of the radius on the detector times a reduced
// correction given by points and interpolated by natural cubic splines.
#pragma once
#include <cstddef>
#include <vector>

// Analytic models of the sector function (SectorFunction::model).
enum SecModelType { SecModelRpn = 1, SecModelSinpn = 2, SecModelConst = 3 };

// Bits of SetRedSec and AddRedSec, applied in this order.
enum SecFlags {
    SecSetR = 1,         // the radius of the point
    SecSetRed = 2,       // its reduced value
    SecSetSigma = 4,     // its standard deviation
    SecSplineRed = 8,    // respline y2 through (r, red)
    SecSplineSigma = 16, // respline sy2 through (r, sigma)
};

struct SectorFunction {
    int model = SecModelRpn;    // SecModelType
    double A = 0.0;             // amplitude of the model
    double n = 0.0;             // power of the model
    double rmax = 0.0;          // radius scale of the model
    int npts = 0;               // number of reduced points; 0 = none
    // The five point arrays hold npts values each, or are all empty; the radii stay
    // in the order given. y2 and sy2 are valid after a respline.
    std::vector<double> r;      // radii of the reduced points
    std::vector<double> red;    // reduced values
    std::vector<double> y2;     // spline second derivatives through (r, red)
    std::vector<double> sigma;  // standard deviations of the reduced values, 1 unless given
    std::vector<double> sy2;    // spline second derivatives through (r, sigma)
};

extern SectorFunction GedSector;     // the experiment's
extern SectorFunction GedRegSector;  // the regularisation target of the standards refinement

// Start-up state of both records: model rpn, A = 2 pi, n = 3, rmax = 100, no points.
void SecInitAll();
// Frees the five point arrays and sets npts to 0; the model stays. Safe twice.
void SecFree(SectorFunction& sec);

// The analytic part at r: rpn A (r/rmax)^n, sinpn A sin(r/rmax)^n, const A. An unknown
// model, and a value that has no finite result, end the run.
double SecModel(const SectorFunction& sec, double r);
// The spline through the reduced points at r (the end cubics continue outside the
// radii); 1.0 without points.
double RedSecValue(const SectorFunction& sec, double r);
// RedSecValue at the radii r[0..n-1] into out[0..n-1], the traps held once for all:
// the batch of the derivatives by the reduced values.
void RedSecValues(const SectorFunction& sec, const double* r, double* out, std::size_t n);
// SecModel times RedSecValue.
double SecValue(const SectorFunction& sec, double r);
// First derivative of the reduced spline at r; 0.0 without points.
double RedSecDeriv(const SectorFunction& sec, double r);
// The spline through the standard deviations at r; 1.0 without points.
double RedSecStdev(const SectorFunction& sec, double r);
// The evaluations above only read the record: worker threads may call them while the
// main thread leaves it alone.

// Replaces the points by count zero points with sigma 1.0. Returns 0.
int SecAlloc(SectorFunction& sec, int count);
// Sets (SetRedSec) or adds to (AddRedSec) the fields of point index that the SecFlags
// name, then resplines as they say. An index outside 0..npts-1 ends the run, also
// for a respline alone. Return 0.
int SetRedSec(SectorFunction& sec, int index, int flags, double r, double value, double sigma);
int AddRedSec(SectorFunction& sec, int index, int flags, double dr, double dvalue, double dsigma);

// Reads the reduced points from a field: tag2 null means tag1 names a file read
// whole. mode 1: total values (divided by the model), mode 2: reduced values.
// 0 success (a field without data lines keeps the old points); 1 the field cannot
// be opened, a line is no data line, the radii do not increase or fewer than two
// points were given; 2 any other mode. On failure the record is unchanged.
int ReadSec(const char* tag1, const char* tag2, SectorFunction& sec, int mode);
// Replaces the reduced values by a cubic smoothing spline whose smoothing is chosen by
// generalized cross-validation, and resplines them. Fewer than 4 points end the run.
// Returns 0.
int SmoothSec(SectorFunction& sec, int verbose);
