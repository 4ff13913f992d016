// The sector function: an analytic model times a reduced correction given by points.
#pragma once
#include <vector>

struct SectorFunction {
    int model = 1;          // 1 rpn, 2 sinpn, 3 const
    double A = 0.0;         // amplitude of the model
    double n = 0.0;         // power of the model
    double rmax = 0.0;      // radius scale of the model
    int npts = 0;           // number of reduced points
    std::vector<double> r;      // radii of the reduced points, as given
    std::vector<double> red;    // reduced values
    std::vector<double> y2;     // spline second derivatives through (r, red)
    std::vector<double> sigma;  // standard deviations of the reduced values
    std::vector<double> sy2;    // spline second derivatives through (r, sigma)
};

extern SectorFunction GedSector;     // the experiment's
extern SectorFunction GedRegSector;  // the regularisation target of the standards refinement

// Start-up state of both records: model rpn, A = 2 pi, n = 3, rmax = 100, no points.
void SecInitAll();
// Frees the five point arrays and sets npts to 0; the model stays.
void SecFree(SectorFunction& sec);
