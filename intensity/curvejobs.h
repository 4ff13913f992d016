// Jobs that transform the points of experimental curves in place: s^4 weighting,
// normalisation, division by the reduced sector function or by a smooth modifying
// function, smoothing, scaling to a first curve or by t-factors, and added noise.
// Curves are addressed from 0 and printed from 1. Every job returns 0; whatever the
// data can get wrong ends the run inside the job.
#pragma once

struct CurveRef;

// What IntTransform does to I (and sigI when the curve has its own deviations).
enum IntTransformType {
    IntMultS4 = 1,     // times s^4
    IntNormInt = 2,    // divided by the trapezoid integral of I over s
    IntRedSecDiv = 3,  // divided by the reduced sector function at the radius of each point
};

// What IntAddNoise adds noise to, and which noise.
enum NoiseData { NoiseOnInt = 1, NoiseOnSms = 4 };
enum NoiseKind { NoiseGauss = 1 };

// One of the IntTransformType operations; any other type does nothing.
int IntTransform(int cat, int curve, int type, int verbose);
// Divides I (and sigI) by a smoothing spline of I with at most ninfl inflection points.
int IntSplDiv(int cat, int curve, int ninfl, int verbose);
// Replaces I (IntSmooth) or the experimental sM(s) (SmsSmooth) by a cubic smoothing
// spline, weights 1/sigma^2, whose smoothing minimises generalized cross-validation.
int IntSmooth(int cat, int curve, int verbose);
int SmsSmooth(int cat, int curve, int verbose);
// Scales I (and sigI) of curves 2..n of the list to the first curve by least squares.
int IntScale(int n, const CurveRef* refs, int verbose);
// Divides I (and sigI) of every listed curve by its t-factor and sets it to 1.
int IntTscale(int n, const CurveRef* refs, int verbose);
// Adds Gaussian noise of the points' standard deviations to I (NoiseOnInt) or to the
// experimental sM(s) (NoiseOnSms), drawn from the curve's NoiseSeed: every call
// adds the same sequence again.
int IntAddNoise(int cat, int curve, int dataType, int noiseType);
