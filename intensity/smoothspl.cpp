// The smoothing spline of Reinsch (Numer. Math. 10 (1967) 177-183, procedure smooth)
// and the search for its smoothing value by bracketing and golden section.
#include "intensity/smoothspl.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/settings.h"
#include "intensity/bgljob.h"
#include "intensity/curves.h"
#include "intensity/psd.h"
#include "numerics/machar.h"
#include "numerics/minim1d.h"
#include "numerics/vector.h"

namespace {
// The bracketing steps of the search: the golden ratio and its square.
constexpr double Gold = 1.618033988749895;
constexpr double GoldSq = 2.618033988749895;
// Relative tolerances of the golden-section search of Q in the two modes.
constexpr double InflSearchTol = 1.0e-4;
constexpr double RbpsdSearchTol = 1.0e-3;
// Q found below this many machine epsilons is 0.
constexpr double ZeroQEps = 10.0;
// Largest weighted squared deviation from the mean that a search accepts: its
// brackets reach 1e20 times that value and its objectives multiply them further.
constexpr double SmoothMaxDev = 1.0e200;

// Reinsch's iteration with the work arrays indexed first-1..last+1. Returns 0 after
// a stop test, 1 at the iteration limit, 2 when values left the double range.
int ReinschSolve(int n1, int n2, const RealVec& x, const RealVec& y, const RealVec& dy, double S,
                 RealVec& a, RealVec& b, RealVec& c, RealVec& d)
{
    RealVec r = dvector(n1 - 1, n2 + 1), r1 = dvector(n1 - 1, n2 + 1), r2 = dvector(n1 - 1, n2 + 1);
    RealVec t = dvector(n1 - 1, n2 + 1), t1 = dvector(n1 - 1, n2 + 1);
    RealVec u = dvector(n1 - 1, n2 + 1), v = dvector(n1 - 1, n2 + 1);
    const int m1 = n1 + 1, m2 = n2 - 1;
    const double eps = MathInfo.eps;

    // Q'y into a, the band of Q'D^2 Q into b (diagonal), c and d (off-diagonals),
    // and T into t and t1.
    double h = x[m1] - x[n1];
    double f = (y[m1] - y[n1]) / h;
    double e, g;
    for (int i = m1; i <= m2; i++) {
        g = h;
        h = x[i + 1] - x[i];
        e = f;
        f = (y[i + 1] - y[i]) / h;
        a[i] = f - e;
        t[i] = 2.0 * (g + h) / 3.0;
        t1[i] = h / 3.0;
        r2[i] = dy[i - 1] / g;
        r[i] = dy[i + 1] / h;
        r1[i] = -dy[i] / g - dy[i] / h;
    }
    for (int i = m1; i <= m2; i++) {
        b[i] = r[i] * r[i] + r1[i] * r1[i] + r2[i] * r2[i];
        c[i] = r[i] * r1[i + 1] + r1[i] * r2[i + 1];
        d[i] = r[i] * r2[i + 2];
    }

    double p = 0.0, f2 = -S;
    int j = 0;
    for (;;) {
        // (p Q'D^2 Q + T) u = Q'y by the band LDL' decomposition: r holds 1/D, r1 and
        // r2 the two subdiagonals of L.
        f = g = h = 0.0;
        for (int i = m1; i <= m2; i++) {
            r1[i - 1] = f * r[i - 1];
            r2[i - 2] = g * r[i - 2];
            r[i] = 1.0 / (p * b[i] + t[i] - f * r1[i - 1] - g * r2[i - 2]);
            u[i] = a[i] - r1[i - 1] * u[i - 1] - r2[i - 2] * u[i - 2];
            f = p * c[i] + t1[i] - h * r1[i - 1];
            g = h;
            h = d[i] * p;
        }
        for (int i = m2; i >= m1; i--) u[i] = r[i] * u[i] - r1[i] * u[i + 1] - r2[i] * u[i + 2];
        // v = D^2 Q u and e = |D Q u|^2; f2 = p^2 e is the weighted residual.
        e = h = 0.0;
        for (int i = n1; i <= m2; i++) {
            g = h;
            h = (u[i + 1] - u[i]) / (x[i + 1] - x[i]);
            v[i] = (h - g) * dy[i] * dy[i];
            e += v[i] * (h - g);
        }
        g = v[n2] = -h * dy[n2] * dy[n2];
        e -= g * h;
        g = f2;
        f2 = e * p * p;
        j++;
        if (!std::isfinite(e) || !std::isfinite(f2)) return 2;
        if (Cfg.debug > 1) LogMsg("j=%d s=%.15e g=%.15e h=%.15e f2=%.15e\n", j, S, g, h, f2);
        if (f2 > S || std::fabs(f2 - S) < eps || f2 < g || std::fabs(f2 - g) < eps) break;
        if (j > SplineMaxIter) return 1;
        // Newton step on the secular equation: f = z'(p Q'D^2 Q + T)^-1 z, z = Q'v.
        f = 0.0;
        h = (v[m1] - v[n1]) / (x[m1] - x[n1]);
        for (int i = m1; i <= m2; i++) {
            g = h;
            h = (v[i + 1] - v[i]) / (x[i + 1] - x[i]);
            g = h - g - r1[i - 1] * r[i - 1] - r2[i - 2] * r[i - 2];
            f += g * r[i] * g;
            r[i] = g;
        }
        h = e - p * f;
        if (h <= 0.0) break;
        p += (S - f2) / ((std::sqrt(S / e) + p) * h);
        if (!std::isfinite(p)) return 2;
    }

    for (int i = n1; i <= n2; i++) {
        a[i] = y[i] - p * v[i];
        c[i] = u[i];
    }
    for (int i = n1; i <= m2; i++) {
        h = x[i + 1] - x[i];
        d[i] = (c[i + 1] - c[i]) / (3.0 * h);
        b[i] = (a[i + 1] - a[i]) / h - (h * d[i] + c[i]) * h;
    }
    for (int i = n1; i <= n2; i++)
        if (!std::isfinite(a[i]) || !std::isfinite(c[i])) return 2;
    for (int i = n1; i <= m2; i++)
        if (!std::isfinite(b[i]) || !std::isfinite(d[i])) return 2;
    return 0;
}

// The state that spline_smooth shares with its objectives.
struct SmoothSearch {
    int nm1 = 0;
    RealVec x, y, dy;            // 1-based copies of the data; dy 1 without weights
    RealVec a, b, c, d;          // spline coefficients of the last evaluation
    double Qscale = 0.0;         // Q_s, by which the objectives scale
    int ninfl = 0;               // requested inflection count N
    int prevInfl = -1;           // count of the previous evaluation
    double rbpsdT = 0.0;         // structural target T, dB
    double strDb = 0.0;          // structural value of the last evaluation
    double noiseT = 0.0;         // noise threshold T_n, dB
    double noiseDb = 0.0;        // noise value of the last evaluation
    double noiseW = 0.0;         // noise weight w_n
    double rmin = -1.0;          // structural range, Angstrom; -1 automatic
    double rmax = -1.0;
    int n = 0;
    const double* xs = nullptr;  // the caller's abscissae
    std::vector<double> yint;    // intensity of the power analysis
    std::vector<double> line;    // the current smoothed line
    PsdIntensity psd;            // the intensity's spectrum, the same for every trial
    int verbose = 0;
    int count = 0;               // evaluations
};

void Fit(SmoothSearch& st, double S)
{
    Spline(1, st.n, st.x, st.y, st.dy, S, st.a, st.b, st.c, st.d);
}

// Objective of the inflection criterion: below 1 and rising with Q while the spline
// has at most N inflection points, above 1 otherwise, so that its minimum lies at
// the smallest Q that meets the limit.
double spline_smooth_ninfl(void* ctx, double Q)
{
    SmoothSearch& st = *static_cast<SmoothSearch*>(ctx);
    st.count++;
    const double q = std::fabs(Q);
    Fit(st, q);
    const int L = count_inflections(st.n, st.c);
    if (st.verbose && L != st.prevInfl) LogMsg("%6d Q=%e L=%d\n", st.count, q, L);
    st.prevInfl = L;
    if (L > st.ninfl) return (L - st.ninfl) * (1.0 + st.Qscale) / (1.0 + q);
    return (1.0 + q) / (1.0 + st.Qscale);
}

// Objective of the spectral criterion, of the same shape: above 1 while the line's
// structural or noise power exceeds its target, penalised by the excess.
double spline_smooth_rbpsd(void* ctx, double Q)
{
    SmoothSearch& st = *static_cast<SmoothSearch*>(ctx);
    st.count++;
    const double q = std::fabs(Q);
    Fit(st, q);
    for (int i = 0; i < st.n; i++) st.line[static_cast<std::size_t>(i)] = st.a[i + 1];
    double rlo, rhi, pb, ps, pn;
    if (PsdCompare(st.psd, st.line.data(), &rlo, &rhi, &pb, &ps, &pn, 0) != 0)
        Fatal("Calculation of RBPSD has failed!");
    st.strDb = ps;
    st.noiseDb = pn;
    double ret;
    {
        // Targets and weights come from the input: an objective beyond the double
        // range is refused below instead of trapped.
        FpTrapsHeld held;
        if (ps > st.rbpsdT || pn > st.noiseT)
            ret = (1.0 + st.Qscale + std::fabs(ps - st.rbpsdT) + st.noiseW * std::fabs(pn - st.noiseT)) /
                  (1.0 + q);
        else
            ret = (1.0 + q) / (1.0 + st.Qscale);
    }
    if (!std::isfinite(ret))
        Fatal(Msg("spline_smooth: RBPSD objective out of range (target %e, noise threshold %e, "
                  "noise weight %e)!",
                  st.rbpsdT, st.noiseT, st.noiseW));
    if (st.verbose) LogMsg("%6d Q=%e RBPSD=(%e,%e,%e) Ret=%e\n", st.count, q, pb, ps, pn, ret);
    return ret;
}

// sum ((y_i - ybar)/dy_i)^2 over the points, ended through Fatal when it leaves the
// range that the search can handle.
double WeightedDeviation(const SmoothSearch& st)
{
    double sum;
    {
        FpTrapsHeld held;
        double ybar = 0.0;
        for (int i = 1; i <= st.n; i++) ybar += st.y[i];
        ybar /= st.n;
        sum = 0.0;
        for (int i = 1; i <= st.n; i++) {
            const double w = (st.y[i] - ybar) / st.dy[i];
            sum += w * w;
        }
    }
    if (!std::isfinite(sum) || sum > SmoothMaxDev)
        Fatal(Msg("spline_smooth: data out of range (weighted deviation %e)!", sum));
    return sum;
}

// mnbrak from 0 and q1, the bracket ordered, then golden section with the objective
// rescaled by the bracket; returns |x_min|, 0 when it is at most 10 eps.
double SearchQ(SmoothSearch& st, Obj1dFn fn, double q1, double tol)
{
    double ax = 0.0, bx = q1, cx, fa, fb, fc;
    mnbrak(&ax, &bx, &cx, &fa, &fb, &fc, fn, &st);
    if (ax > cx) {
        std::swap(ax, cx);
        std::swap(fa, fc);
    }
    st.Qscale = std::max(std::fabs(ax), std::fabs(cx));
    st.count = 0;
    st.prevInfl = -1;
    if (st.verbose)
        LogMsg(" Searching minimal functional, Q=(%e,%e,%e) F=(%e,%e,%e)\n", ax, bx, cx, fa, fb, fc);
    double xmin = 0.0;
    golden(fn, &xmin, &st, ax, bx, cx, tol);
    double q = std::fabs(xmin);
    return q <= ZeroQEps * MathInfo.eps ? 0.0 : q;
}

} // namespace

void Spline(int first, int last, const RealVec& x, const RealVec& y, const RealVec& dy, double S,
            RealVec& a, RealVec& b, RealVec& c, RealVec& d)
{
    if (last < first) return;
    for (int i = first; i <= last; i++)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || !std::isfinite(dy[i]))
            Fatal(Msg("Spline> Invalid point %d (%e, %e, %e).", i, x[i], y[i], dy[i]));
    if (last == first) {
        // One point: the constant through it.
        a[first] = y[first];
        c[first] = 0.0;
        return;
    }
    for (int i = first + 1; i <= last; i++)
        if (!(x[i] > x[i - 1]))
            Fatal(Msg("Spline> Abscissae not increasing at point %d (%f after %f).", i, x[i], x[i - 1]));
    if (!std::isfinite(S) || S < 0.0) Fatal(Msg("Spline> Invalid functional value (%e).", S));
    int rc;
    {
        // Extreme spacings or weights can take the band matrices beyond the double
        // range; the arithmetic runs with the traps held and such a fit is refused.
        FpTrapsHeld held;
        rc = ReinschSolve(first, last, x, y, dy, S, a, b, c, d);
    }
    if (rc == 2) Fatal(Msg("Spline> Values beyond the range of doubles (S=%e).", S));
    if (rc == 1) {
        LogPrint(" Spline> Limit for iterations exceeded.\n");
        LogMsg(" Required functional value was %.14e\n", S);
        LogPrint("Original data for smoothing (X,Y,dY):\n");
        for (int i = first; i <= last; i++) LogMsg("%e %e %e \n", x[i], y[i], dy[i]);
        Fatal("Error in Spline!");
    }
}

int count_inflections(int n, const RealVec& c)
{
    if (n < 3) return 0;
    const double eps = MathInfo.eps;
    int count = 0;
    for (int i = 2; i <= n - 1; i++) {
        if (Cfg.debug > 3) LogMsg("  sder[%3d] %e \n", i, c[i]);
        const double ci = c[i], cn = c[i + 1];
        if (ci == 0.0) {
            count++;
        } else if ((ci > 0.0 && cn < 0.0) || (ci < 0.0 && cn > 0.0)) {
            // |ci - cn| = |ci| + |cn| for opposite signs, compared without forming it.
            if (std::fabs(ci) > eps - std::fabs(cn)) count++;
        }
    }
    return count;
}

int spline_smooth(const double* x, const double* y, const double* dy, double* out, int n,
                  int ninfl, double* Q, const double* rbpsdTarget, int verbose, const BglJob* job)
{
    if (!x || !y || !out || n <= 0) return -1;
    SmoothSearch st;
    st.n = n;
    st.nm1 = n - 1;
    st.xs = x;
    st.verbose = verbose;
    st.x = dvector(1, n);
    st.y = dvector(1, n);
    st.dy = dvector(1, n);
    for (int i = 0; i < n; i++) {
        const double w = dy ? dy[i] : 1.0;
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || !std::isfinite(w) || w <= 0.0)
            Fatal(Msg("spline_smooth: invalid point %d (%e, %e, %e)!", i + 1, x[i], y[i], w));
        st.x[i + 1] = x[i];
        st.y[i + 1] = y[i];
        st.dy[i + 1] = w;
    }
    st.a = dvector(1, n);
    st.b = dvector(1, std::max(1, n - 1));
    st.c = dvector(1, n);
    st.d = dvector(1, std::max(1, n - 1));

    double q = 0.0;
    if (rbpsdTarget && *rbpsdTarget != CurveUnsetReal) {
        if (!job) Fatal("spline_smooth: RBPSD criterion without a background job!");
        st.rbpsdT = *rbpsdTarget;
        st.rmin = st.rmax = -1.0;
        st.noiseT = Cfg.BglPSDNoiseThr;
        st.noiseW = Cfg.BglPSDNoiseThrFac;
        const int cat = job->ref.cat, curve = job->ref.curve;
        if (BglPsdRange(cat, curve, &st.rmin, &st.rmax) != 0)
            Fatal("Cannot determine structural range for PSD!");
        st.yint = MakeVec(n);
        st.line = MakeVec(n);
        const GedCurve* cv = CurveFind(cat, curve);
        if (!cv) Fatal(Msg("spline_smooth: data set %d-%d does not exist!", cat + 1, curve + 1));
        // The line is compared with the curve's own intensity point by point.
        if (cv->npts < n)
            Fatal(Msg("spline_smooth: data set %d-%d has %d points, fewer than %d!", cat + 1,
                      curve + 1, cv->npts, n));
        for (int i = 0; i < n; i++) st.yint[static_cast<std::size_t>(i)] = cv->I[static_cast<std::size_t>(i)];
        if (job->smoothReduced && (job->model & ImodelMbgl))
            PsdReduce(*cv, n, st.yint.data(), nullptr, "spline_smooth");
        const double q0 = 10.0 * WeightedDeviation(st);
        PsdPrepare(st.psd, st.xs, st.yint.data(), n, st.rmin, st.rmax, 0);
        st.count = 0;
        st.Qscale = 0.0;
        q = SearchQ(st, spline_smooth_rbpsd, q0, RbpsdSearchTol);
        if (Q) *Q = q;
        if (verbose) LogMsg("   found Q=%e for RBPSD=%e\n", q, st.strDb);
    } else if (ninfl < 0) {
        if (!Q || !std::isfinite(*Q) || *Q < 0.0)
            Fatal("Invalid requirements for approximating cubic spline.");
        q = *Q;
        if (verbose) LogMsg(" Using defined Q=%e\n", q);
    } else {
        st.ninfl = ninfl;
        double c0 = WeightedDeviation(st), qmax;
        if (c0 < 1.0) {
            c0 = 1.0;
            qmax = GoldSq;
        } else {
            qmax = c0 + Gold * c0;
        }
        st.count = 0;
        st.prevInfl = -1;
        st.Qscale = qmax;
        if (verbose) LogMsg(" Bracketing functional value, Qmax=%e\n", qmax);
        q = SearchQ(st, spline_smooth_ninfl, c0, InflSearchTol);
        if (Q) *Q = q;
        if (verbose) LogMsg("   found Q=%e\n", q);
    }

    Fit(st, q);
    const int L = count_inflections(n, st.c);
    if (ninfl >= 0 && L > ninfl)
        Fatal(Msg("Internal error in spline: number of inflection points %d is larger than "
                  "requested %d",
                  L, ninfl));
    for (int i = 0; i < n; i++) out[i] = st.a[i + 1];
    // The end values by linear extrapolation through their inner neighbours; this
    // needs two inner points on each side.
    if (Cfg.SmoothSplineEdge != 0 && n >= 4) {
        double lo, hi;
        {
            FpTrapsHeld held;
            lo = out[1] + (x[0] - x[1]) * (out[1] - out[2]) / (x[1] - x[2]);
            hi = out[n - 2] + (x[n - 1] - x[n - 2]) * (out[n - 3] - out[n - 2]) / (x[n - 3] - x[n - 2]);
        }
        if (!std::isfinite(lo) || !std::isfinite(hi))
            Fatal("spline_smooth: cannot extrapolate the end points!");
        out[0] = lo;
        out[n - 1] = hi;
    }
    return L;
}
