// Quadrature by the trapezoid rule and by Romberg's extrapolation of it to zero step
// (Press et al., Numerical Recipes in C, 2nd ed., sections 4.2 and 4.3).
#include "numerics/quad.h"

#include <array>
#include <cmath>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "numerics/divcheck.h"

namespace {
// Stages of the trapezoid rule before Romberg integration gives up.
constexpr int RombergMaxStages = 20;
// Points of the extrapolation to zero step.
constexpr int RombergOrder = 5;
// Relative accuracy of the Romberg result.
constexpr double RombergTol = 1.0e-6;

// The running sum of the current trapzd integration.
double TrapzdSum = 0.0;

// Neville's extrapolation to x = 0 of the RombergOrder points (xa, ya), with the
// last correction as error estimate.
void RombergExtrapolate(const double* xa, const double* ya, double* y, double* dy)
{
    constexpr int n = RombergOrder;
    const double x = 0.0;
    std::array<double, n + 1> c{}, d{};
    int ns = 1;
    double dif = std::fabs(x - xa[0]);
    for (int i = 1; i <= n; i++) {
        double dift = std::fabs(x - xa[i - 1]);
        if (dift < dif) {
            ns = i;
            dif = dift;
        }
        c[i] = ya[i - 1];
        d[i] = ya[i - 1];
    }
    *y = ya[ns - 1];
    ns--;
    *dy = 0.0;
    for (int m = 1; m < n; m++) {
        for (int i = 1; i <= n - m; i++) {
            double ho = xa[i - 1] - x;
            double hp = xa[i + m - 1] - x;
            double w = c[i + 1] - d[i];
            double den = ho - hp;
            if (den == 0.0) Fatal("Error in polint");
            den = w / den;
            d[i] = hp * den;
            c[i] = ho * den;
        }
        *dy = 2 * ns < n - m ? c[ns + 1] : d[ns--];
        *y += *dy;
    }
}
} // namespace

double trapz(const double* y, const double* x, int n)
{
    double s = 0.0;
    for (int i = 1; i < n; i++) s += (0.5 * y[i - 1] + 0.5 * y[i]) * (x[i] - x[i - 1]);
    return s;
}

// The sums of integrands near the largest double, or over an interval as wide as it,
// overflow: the arithmetic of the rule runs with the traps held (the integrand itself
// keeps them) and a sum that left the range of doubles ends the run.
double trapzd(IntegrandFn f, double a, double b, int n)
{
    if (n <= 1) {
        const double fa = f(a), fb = f(b);
        {
            FpTrapsHeld held;
            TrapzdSum = (b - a) * (0.5 * fa + 0.5 * fb);
        }
    } else {
        long it = 1L << (n - 2);
        double tnm = static_cast<double>(it);
        double del, sum = 0.0;
        {
            FpTrapsHeld held;
            del = (b - a) / tnm;
        }
        for (long k = 1; k <= it; k++) {
            const double v = f(a + (static_cast<double>(k) - 0.5) * del);
            if (!std::isfinite(v) || SumOverflows(sum, v))
                Fatal(Msg("trapzd> Integral over (%e,%e) is out of range.", a, b));
            sum += v;
        }
        // Halves and sum / tnm first: scaling by a power of 2 is exact, so the value
        // is the same, and no intermediate overflows where the integral does not.
        FpTrapsHeld held;
        TrapzdSum = 0.5 * TrapzdSum + 0.5 * ((b - a) * (sum / tnm));
    }
    if (!std::isfinite(TrapzdSum))
        Fatal(Msg("trapzd> Integral over (%e,%e) is out of range (%e).", a, b, TrapzdSum));
    return TrapzdSum;
}

double qromb(IntegrandFn f, double a, double b)
{
    std::array<double, RombergMaxStages + 2> s{}, h{};
    h[1] = 1.0;
    for (int j = 1; j <= RombergMaxStages; j++) {
        s[j] = trapzd(f, a, b, j);
        if (j >= RombergOrder) {
            double ss, dss;
            {
                FpTrapsHeld held;
                RombergExtrapolate(&h[j - RombergOrder + 1], &s[j - RombergOrder + 1], &ss, &dss);
            }
            if (!std::isfinite(ss) || !std::isfinite(dss))
                Fatal(Msg("qromb> Integral over (%e,%e) is out of range (%e).", a, b, ss));
            if (std::fabs(dss) <= RombergTol * std::fabs(ss)) return ss;
        }
        h[j + 1] = 0.25 * h[j];
    }
    Fatal("Romberg integration failed.");
}
