// The discrete Fourier transform of real data through FFTW (Frigo and Johnson, "The
// design and implementation of FFTW3", Proc. IEEE 93 (2005) 216): mixed-radix
// Cooley-Tukey for any length, with Rader's and Bluestein's algorithms for large
// prime factors, in O(n log n) with errors of O(eps log n) of the norm.
#include "numerics/realdft.h"

#include <fftw3.h>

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
