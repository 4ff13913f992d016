// Bracketing of a minimum with golden and parabolic steps, and golden-section search
// (Kiefer, Proc. AMS 4 (1953) 502; Press et al., Numerical Recipes in C, 2nd ed.,
// section 10.1).
#include "numerics/minim1d.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "numerics/machar.h"

namespace {
// Magnification of successive bracketing intervals: the golden ratio.
constexpr double MnbrakGold = 1.618033988749895;
// Largest parabolic step, in units of the current interval.
constexpr double MnbrakGlimit = 100.0;
// Smallest denominator of the parabolic step.
constexpr double MnbrakTiny = 1.0e-20;
// Growth of the bracketing interval over the start interval beyond which the
// function counts as unbounded below. Each widening grows the interval by the golden
// ratio at least, so this allows about a hundred; it also keeps the products of the
// parabolic step (third powers of the interval over a denominator that may be 1e-20)
// far from overflow.
constexpr double MnbrakMaxGrowth = 1.0e20;
// The golden section and its complement.
constexpr double GoldenR = 0.6180339887498948;
constexpr double GoldenC = 0.3819660112501052;

inline double SignOf(double a, double b)
{
    return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

// Whether x lies strictly between a and b (in either order), compared rather than
// multiplied: (a - x) (x - b) > 0 overflows for abscissae beyond 1e154, which a
// smoothing value scaled with the data's intensities reaches.
inline bool Between(double x, double a, double b)
{
    return (a < x && x < b) || (b < x && x < a);
}
} // namespace

void mnbrak(double* ax, double* bx, double* cx, double* fa, double* fb, double* fc, Obj1dFn f,
            void* ctx)
{
    *fa = f(ctx, *ax);
    *fb = f(ctx, *bx);
    if (*fb > *fa) {
        std::swap(*ax, *bx);
        std::swap(*fa, *fb);
    }
    *cx = *bx + MnbrakGold * (*bx - *ax);
    *fc = f(ctx, *cx);
    const double width0 = std::fabs(*bx - *ax);
    while (*fb > *fc) {
        if (std::fabs(*cx - *bx) > MnbrakMaxGrowth * width0)
            Fatal(Msg("mnbrak> No minimum found (x=%e).", *cx));
        double u;
        {
            // Function values near the largest double (a caller's mark of a point to
            // stay away from) leave no parabola: the step is then the golden one.
            FpTrapsHeld held;
            double r = (*bx - *ax) * (*fb - *fc);
            double q = (*bx - *cx) * (*fb - *fa);
            // Stored inside the hold: the compiler may move arithmetic whose result
            // stays in a register past the end of the hold.
            volatile double step = *bx - ((*bx - *cx) * q - (*bx - *ax) * r) /
                                             (2.0 * SignOf(std::max(std::fabs(q - r), MnbrakTiny), q - r));
            u = step;
        }
        double ulim = *bx + MnbrakGlimit * (*cx - *bx);
        double fu;
        if (!std::isfinite(u)) {
            u = *cx + MnbrakGold * (*cx - *bx);
            fu = f(ctx, u);
        } else if (Between(u, *bx, *cx)) {
            // Parabolic minimum between bx and cx.
            fu = f(ctx, u);
            if (fu < *fc) {
                *ax = *bx;
                *bx = u;
                *fa = *fb;
                *fb = fu;
                return;
            } else if (fu > *fb) {
                *cx = u;
                *fc = fu;
                return;
            }
            u = *cx + MnbrakGold * (*cx - *bx);
            fu = f(ctx, u);
        } else if (Between(u, *cx, ulim)) {
            // Parabolic minimum between cx and the limit.
            fu = f(ctx, u);
            if (fu < *fc) {
                *bx = *cx;
                *cx = u;
                u = *cx + MnbrakGold * (*cx - *bx);
                *fb = *fc;
                *fc = fu;
                fu = f(ctx, u);
            }
        } else if (u == ulim || ulim == *cx || Between(ulim, *cx, u)) {
            u = ulim;
            fu = f(ctx, u);
        } else {
            u = *cx + MnbrakGold * (*cx - *bx);
            fu = f(ctx, u);
        }
        *ax = *bx;
        *bx = *cx;
        *cx = u;
        *fa = *fb;
        *fb = *fc;
        *fc = fu;
    }
}

// Besides the relative test, the search stops at a minimum at 0 (where the relative
// test cannot be met) and when the section no longer shrinks (a tolerance below the
// resolution of the abscissae).
double golden(Obj1dFn f, double* xmin, void* ctx, double ax, double bx, double cx, double tol)
{
    const double eps = MathInfo.eps;
    double x0 = ax, x3 = cx, x1, x2;
    if (std::fabs(cx - bx) > std::fabs(bx - ax)) {
        x1 = bx;
        x2 = bx + GoldenC * (cx - bx);
    } else {
        x2 = bx;
        x1 = bx - GoldenC * (bx - ax);
    }
    double f1 = f(ctx, x1);
    double f2 = f(ctx, x2);
    while (std::fabs(x3 - x0) > tol * (std::fabs(x1) + std::fabs(x2))) {
        double width = std::fabs(x3 - x0);
        if (f2 < f1) {
            x0 = x1;
            x1 = x2;
            x2 = GoldenR * x1 + GoldenC * x3;
            f1 = f2;
            f2 = f(ctx, x2);
        } else {
            x3 = x2;
            x2 = x1;
            x1 = GoldenR * x2 + GoldenC * x0;
            f2 = f1;
            f1 = f(ctx, x1);
        }
        if (std::fabs(x3 - x0) <= eps && (std::fabs(x1) <= eps || std::fabs(x2) <= eps)) break;
        if (!(std::fabs(x3 - x0) < width)) break;
    }
    if (f1 < f2) {
        *xmin = x1;
        return f1;
    }
    *xmin = x2;
    return f2;
}
