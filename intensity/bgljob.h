// The background-line job: one background computation for one curve, filled by its
// caller (the BGL command, the Monte-Carlo estimation, the standards background) and
// read, with its result fields written, by the background routines.
#pragma once
#include "core/parser.h"
#include "intensity/curves.h"
#include "numerics/vector.h"

// What a job approximates the raw background with (approx).
enum BglApprox { BglApproxSpline = 1, BglApproxPolynom = 2, BglApproxCheb = 3, BglApproxNone = 4 };

// Where the raw background of a job comes from (source); any other value gives zeros.
enum BglSource { BglSourceModel = 0, BglSourceStored = 1 };

// One background job. It lives on its caller's stack; a value that is not given holds
// -1 (integers and CubSplQ, where any negative value means not given) or
// CurveUnsetReal (rbpsdThr only).
struct BglJob {
    CurveRef ref;              // the curve, from 0
    int model = ImodelNone;    // ImodelFlags: mbgl 1, a1bgl 2, a2bgl 4, tested in this order
    int source = BglSourceModel;
    int approx = BglApproxSpline;
    int verbose = 0;           // log the details of the computation
    int printRaw = 0;          // with verbose: log the raw background
    int maxIter = 0;           // iterations of the scale or t-factor refinement; 0 none
    double tol = 0.0;          // convergence threshold of that refinement
    double CubSplQ = -1.0;     // given smoothing value Q; negative: not given
    double qOut = -1.0;        // Q reached, or the chi-square of a polynomial fit; -1 none
    int ninflIn = -1;          // most inflection points of the spline; -1 not given
    int ninflOut = -1;         // inflection points of the final spline; -1 not set
    int smoothReduced = 0;     // with mbgl: approximate B / (S t Iat)
    int polPow = -1;           // power of the polynomial and Chebyshev approximations
    double rbpsdThr = CurveUnsetReal;  // RBPSD target of the spline in dB; 0 is a target
    int CalcSigma = -1;        // -1 not given, 0 false, 1 standard deviations of sM(s)
    int calcRbpsd = 0;         // with mbgl: store the curve's RBPSD values afterwards
    // Interpolating spline of the raw background for the Chebyshev approximation
    // (1-based); the background computation fills and empties it.
    int splineN = 0;
    RealVec splineX, splineY, splineY2;
    // Anchor points (s, background, standard deviation), owned by the caller.
    const double* anchorS = nullptr;
    const double* anchorB = nullptr;
    const double* anchorSigma = nullptr;
    int anchorCount = 0;
};
