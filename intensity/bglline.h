// The background line of an intensity curve: the raw background from the intensity
// and the model (or a background read earlier), anchor points, its approximation by
// a smoothing spline, a polynomial or a Chebyshev series, and the experimental sM(s)
// of the curve's intensity model.
#pragma once

struct BglJob;

// Largest magnitude of a raw background value, and of the weighted values of a
// polynomial fit (basis over standard deviation, background over standard
// deviation). Far beyond any intensity, it keeps the squares and sums of the fit
// and of the chi-square inside the range of doubles.
inline constexpr double BglMaxValue = 1.0e100;

// One background computation for job.ref: the curve's bgl, smsExp, the lowest three
// bits of IModel, the RBPSD values and, with CalcSigma > 0, sigSM and hasSigSM.
// 0 success; 1 a zero multiplicative background or a failed spline criterion (the
// sM(s) before the failing point may be written); 2 an approximation other than
// 1..4. Everything else (too few points, an anchor off the data, a value out of
// range, a zero divisor such as a zero t-factor) ends the run.
int BglCalcOnce(BglJob& job);

// Smooths y over x (0-based, n points, dy the standard deviations) into out by the
// criterion of the job: the RBPSD target when given, else the inflection count or
// the given Q (the count wins). 0 with job.ninflOut and job.qOut set; 1 when the job
// names no criterion or the smoothing fails.
int BglSmooth(const double* x, const double* y, const double* dy, double* out, int n, BglJob& job);

// Value at s of the interpolating spline of the raw background held in the job
// (ctx is the BglJob): the function that the Chebyshev approximation samples.
double bgl_splint_cb(void* ctx, double s);
