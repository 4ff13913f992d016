// The discrete Fourier transform of real data through FFTW (Frigo and Johnson, "The
// design and implementation of FFTW3", Proc. IEEE 93 (2005) 216): mixed-radix
// Cooley-Tukey for any length, with Rader's and Bluestein's algorithms for large
// prime factors, in O(n log n) with errors of O(eps log n) of the norm.
#include "numerics/realdft.h"

#include <fftw3.h>

#include <cmath>
#include <numbers>

#include "core/fpenv.h"

void RealDftPlanFree::operator()(fftw_plan_s* p) const
{
    if (p) fftw_destroy_plan(p);
}

int RealDftMake(RealDft& t, int n)
{
    t.plan.reset();
    t.n = 0;
    if (n < 1) return 1;
    t.in.assign(static_cast<std::size_t>(n), 0.0);
    t.out.assign(2 * (static_cast<std::size_t>(n) / 2 + 1), 0.0);
    fftw_plan p;
    {
        // The planner computes its own twiddle tables; an estimated plan runs nothing
        // and leaves the buffers alone.
        FpTrapsHeld held;
        p = fftw_plan_dft_r2c_1d(n, t.in.data(), reinterpret_cast<fftw_complex*>(t.out.data()),
                                 FFTW_ESTIMATE);
    }
    if (!p) return 2;
    t.plan.reset(p);
    t.n = n;
    return 0;
}

void RealDftRun(RealDft& t)
{
    if (!t.plan) return;
    FpTrapsHeld held;
    fftw_execute(t.plan.get());
}

int sinft_offset(const double* y, int n, double s0, double ds, double* F)
{
    if (n < 2 || !(ds > 0.0)) return 1;
    RealDft t;
    if (RealDftMake(t, 2 * (n - 1)) != 0) return 2;
    for (int j = 0; j < n; j++) t.in[static_cast<std::size_t>(j)] = y[j];
    RealDftRun(t);
    // X_k = sum y_j exp(-i pi j k / (n - 1)); sum y_j sin(theta + pi j k / (n - 1)) =
    // sin(theta) Re X_k - cos(theta) Im X_k with theta = r_k s0.
    const double rstep = std::numbers::pi / (static_cast<double>(n - 1) * ds);
    FpTrapsHeld held;
    for (int k = 0; k < n; k++) {
        const double re = t.out[2 * static_cast<std::size_t>(k)], im = t.out[2 * static_cast<std::size_t>(k) + 1];
        const double theta = static_cast<double>(k) * rstep * s0;
        F[k] = std::sin(theta) * re - std::cos(theta) * im;
    }
    return 0;
}
