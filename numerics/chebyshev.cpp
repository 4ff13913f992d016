// Chebyshev approximation, Clenshaw's recurrence and the derivative of a series
// (Press et al., Numerical Recipes in C, 2nd ed., sections 5.8 and 5.9; Clenshaw,
// MTAC 9 (1955) 118). An x outside [a, b] ends the run; so does an empty interval
// a = b, which every mapping onto [-1, 1] would divide by.
#include "numerics/chebyshev.h"

#include <cmath>
#include <numbers>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "numerics/machar.h"
#include "numerics/vector.h"

namespace {
// x outside [a, b] (either order), or no number at all. Compared, not multiplied:
// (x - a)(x - b) overflows on an interval as wide as [-1e300, 1e300].
inline bool OutOfRange(double a, double b, double x)
{
    return std::isnan(x) || x < std::fmin(a, b) || x > std::fmax(a, b);
}

// Ends of an interval must be finite and at most a quarter of the largest double:
// then 2x - a - b, the numerator of every mapping onto [-1, 1], stays finite.
inline void CheckEnds(const char* who, double a, double b)
{
    const double end = MathInfo.xmax / 4.0;
    if (!std::isfinite(a) || !std::isfinite(b) || std::fabs(a) > end || std::fabs(b) > end)
        Fatal(Msg("%s> Range (%e,%e) is out of range.", who, a, b));
}

inline void CheckInterval(const char* who, double a, double b)
{
    if (a == b) Fatal(Msg("%s> Empty range (%e,%e)", who, a, b));
    CheckEnds(who, a, b);
}

// The mapping of chebbasis and chebbasis_d2.
inline double BasisY(double a, double b, double x)
{
    return (x - (a + b) / 2.0) / ((b - a) / 2.0);
}
} // namespace

void chebft(double* c, int n, ChebFn f, void* ctx, double a, double b)
{
    if (n < 1) return;
    CheckEnds("chebft", a, b);
    RealVec fk = dvector(0, n - 1);
    double bma = 0.5 * (b - a), bpa = 0.5 * (b + a);
    for (int k = 0; k < n; k++) {
        double y = std::cos(std::numbers::pi * (k + 0.5) / n);
        fk[k] = f(ctx, y * bma + bpa);
    }
    double fac = 2.0 / n;
    for (int j = 0; j < n; j++) {
        double sum = 0.0;
        {
            FpTrapsHeld held;
            for (int k = 0; k < n; k++) sum += fk[k] * std::cos(std::numbers::pi * j * (k + 0.5) / n);
            c[j] = fac * sum;
        }
        if (!std::isfinite(c[j]))
            Fatal(Msg("chebft> Coefficient %d is out of range (%e).", j, c[j]));
    }
}

double chebev(const double* c, int m, double a, double b, double x)
{
    CheckInterval("chebev", a, b);
    if (OutOfRange(a, b, x)) Fatal(Msg("chebev> x=%e not in range (%e,%e)", x, a, b));
    if (m < 1) return 0.0;
    double d = 0.0, dd = 0.0, v;
    {
        // Coefficients near the largest double overflow in the recurrence.
        FpTrapsHeld held;
        double y = (2.0 * x - a - b) / (b - a);
        double y2 = 2.0 * y;
        for (int j = m - 1; j >= 1; j--) {
            double sv = d;
            d = y2 * d - dd + c[j];
            dd = sv;
        }
        v = y * d - dd + 0.5 * c[0];
    }
    if (!std::isfinite(v)) Fatal(Msg("chebev> Value at x=%e is out of range (%e).", x, v));
    return v;
}

double chebtn(int n, double a, double b, double x)
{
    CheckInterval("chebev", a, b);
    if (OutOfRange(a, b, x)) Fatal(Msg("chebev> x=%e is not in range (%e,%e)", x, a, b));
    double y = (2.0 * x - a - b) / (b - a);
    if (n < 0) return 0.0;
    if (n == 0) return 1.0;
    if (n == 1) return y;
    double t0 = 1.0, t1 = y;
    for (int k = 2; k <= n; k++) {
        double t2 = 2.0 * y * t1 - t0;
        t0 = t1;
        t1 = t2;
    }
    return t1;
}

// A series of one term is a constant, whose derivative is 0.
void chder(const double* c, double* cder, int n, double a, double b)
{
    if (n < 1) return;
    CheckInterval("chder", a, b);
    cder[n - 1] = 0.0;
    if (n < 2) return;
    cder[n - 2] = 2.0 * (n - 1) * c[n - 1];
    for (int j = n - 3; j >= 0; j--) cder[j] = cder[j + 2] + 2.0 * (j + 1) * c[j + 1];
    double con = 2.0 / (b - a);
    for (int j = 0; j < n; j++) cder[j] *= con;
}

// Only t[0..n-1] is written, also for n < 2.
void chebbasis(double* t, int n, double a, double b, double x)
{
    CheckInterval("chebev", a, b);
    if (OutOfRange(a, b, x)) Fatal(Msg("chebev> x=%e in not in range (%e,%e)", x, a, b));
    if (n < 1) return;
    double y = BasisY(a, b, x);
    t[0] = 1.0;
    if (n >= 2) t[1] = y;
    for (int k = 2; k < n; k++) t[k] = 2.0 * y * t[k - 1] - t[k - 2];
    t[0] = 0.5;
}

// Only t2[0..n-1] is written, also for n < 2.
void chebbasis_d2(double* t2, int n, double a, double b, double x)
{
    CheckInterval("chebev", a, b);
    if (OutOfRange(a, b, x)) Fatal(Msg("chebev> x=%e in not in range (%e,%e)", x, a, b));
    if (n < 1) return;
    int len = n < 2 ? 2 : n;
    RealVec t = dvector(0, len - 1), t1 = dvector(0, len - 1), t2v = dvector(0, len - 1);
    double y = BasisY(a, b, x);
    t[0] = 1.0;
    t[1] = y;
    t1[0] = 0.0;
    t1[1] = 1.0;
    t2v[0] = t2v[1] = 0.0;
    for (int k = 2; k < n; k++) {
        t[k] = 2.0 * y * t[k - 1] - t[k - 2];
        t1[k] = 2.0 * y * t1[k - 1] + 2.0 * t[k - 1] - t1[k - 2];
        t2v[k] = 2.0 * y * t2v[k - 1] + 4.0 * t1[k - 1] - t2v[k - 2];
    }
    double s = 2.0 / (b - a);
    for (int k = 0; k < n; k++) t2[k] = t2v[k] * (s * s);
}
