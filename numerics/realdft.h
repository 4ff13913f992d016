// The discrete Fourier transform of real data of any length, through FFTW, and the
// sine transform built on it for points that start anywhere.
#pragma once
#include <memory>
#include <vector>

struct fftw_plan_s;
struct RealDftPlanFree {
    void operator()(fftw_plan_s* p) const;
};

// One transform length with its buffers and the library's plan; it can be moved but
// not copied. Plans are made on the main thread only (the library's planner is not
// safe across threads); running a made plan touches only its own buffers.
struct RealDft {
    int n = 0;
    std::vector<double> in;   // the n real values to transform
    std::vector<double> out;  // re, im of F_0 .. F_n/2, one after the other
    std::unique_ptr<fftw_plan_s, RealDftPlanFree> plan;
};

// Prepares t for transforms of n real values. 0; 1 n < 1; 2 the library made no plan.
int RealDftMake(RealDft& t, int n);

// t.out = F_j = sum_k t.in[k] exp(-2 pi i j k / n), j = 0..n/2, unscaled: the
// forward dft of real data, whose other half is the complex conjugate. Values beyond
// the double range come out as they fall, without a trap: the caller checks them.
void RealDftRun(RealDft& t);

// F[k] = sum_{j=0}^{n-1} y[j] sin(r_k (s0 + j ds)) for r_k = k pi / ((n - 1) ds),
// k = 0..n-1: the sine transform of points that need not start at s = 0, through one
// transform of length 2 (n - 1) (the phase r_k s0 turns its cosine and sine sums).
// Values beyond the double range come out as they fall. 0; 1 n < 2 or ds not
// positive; 2 the library made no plan.
int sinft_offset(const double* y, int n, double s0, double ds, double* F);
