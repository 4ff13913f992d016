// Generalized cross-validatory spline smoothing after Woltring's GCVSPL (Adv. Eng.
// Software 8, 104, 1986), for one data set. The spline of order 2m is written in
// the normalised B-splines of the knots x_1..x_n with the knots beyond the ends moved
// to infinity (de Boor, A Practical Guide to Splines, 2001, ch. IX): inside they are
// (x_(j+m) - x_(j-m)) [x_(j-m)..x_(j+m)](. - t)_+^(2m-1), at the ends the plain divided
// differences over the knots that exist, so that the spline is a polynomial of
// degree m - 1 beyond the data (a natural spline). Its coefficients c solve
// (B + p WE) c = y, B the basis values at the nodes and WE the jumps of the
// derivative of order 2m - 1 weighted by 1/w; p is the weight of the integral of the
// squared m-th derivative against the weighted sum of squared residuals (Reinsch,
// Numer. Math. 10, 177, 1967).
#include "numerics/gcvspline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/fpenv.h"
#include "numerics/machar.h"

namespace {

constexpr double GoldenRatio = 1.618033983;  // tau of the golden-section search
constexpr double BracketRatio = 2.0;         // step of the bracketing search
constexpr double SearchTol = 1e-6;           // relative width at which the search stops
constexpr double SplcEps = 1e-15;            // smallest normalised smoothing parameter
constexpr int GoldenMaxSteps = 10000;        // far beyond the ~60 steps SearchTol needs

// Node k counted from 1.
inline double Xk(const double x[], int k)
{
    return x[k - 1];
}

// Divided differences of the truncated powers (x - t)_+^p (g) and (t - x)_+^p (h) over
// the knot ranges [a, b] with lo <= a <= b <= hi and b - a <= span, for one t and p.
struct TruncTables {
    int lo = 0, hi = 0, span = 0;
    std::vector<double> g, h;
    std::size_t At(int a, int b) const
    {
        return static_cast<std::size_t>((a - lo) * (span + 1) + (b - a));
    }
};

void BuildTables(TruncTables& T, const double x[], double t, int p)
{
    int w = T.hi - T.lo + 1;
    T.g.assign(static_cast<std::size_t>(w * (T.span + 1)), 0.0);
    T.h.assign(T.g.size(), 0.0);
    // Power 0: the steps, right-continuous in t, as the spline is on [x_l, x_(l+1)).
    for (int a = T.lo; a <= T.hi; a++) {
        T.g[T.At(a, a)] = Xk(x, a) > t ? 1.0 : 0.0;
        T.h[T.At(a, a)] = t >= Xk(x, a) ? 1.0 : 0.0;
    }
    for (int s = 1; s <= T.span; s++)
        for (int a = T.lo; a + s <= T.hi; a++) {
            int b = a + s;
            double dx = Xk(x, b) - Xk(x, a);
            T.g[T.At(a, b)] = (T.g[T.At(a + 1, b)] - T.g[T.At(a, b - 1)]) / dx;
            T.h[T.At(a, b)] = (T.h[T.At(a + 1, b)] - T.h[T.At(a, b - 1)]) / dx;
        }
    // Raising the power by one: Leibniz's rule with the linear factor at the last
    // knot, [x_a..x_b](f u) = f(x_b) [x_a..x_b]u + f' [x_a..x_(b-1)]u; wide ranges
    // first, so that each step still reads the lower power.
    for (int q = 1; q <= p; q++)
        for (int s = T.span; s >= 0; s--)
            for (int a = T.lo; a + s <= T.hi; a++) {
                int b = a + s;
                double tb = Xk(x, b) - t;
                if (s == 0) {
                    T.g[T.At(a, b)] *= tb;
                    T.h[T.At(a, b)] *= -tb;
                } else {
                    T.g[T.At(a, b)] = tb * T.g[T.At(a, b)] + T.g[T.At(a, b - 1)];
                    T.h[T.At(a, b)] = -tb * T.h[T.At(a, b)] - T.h[T.At(a, b - 1)];
                }
            }
}

// Sign that makes the divided difference of (t - x)_+^(2m-1) over q knots at the right
// end non-negative (its mirror image is the left-end function).
inline double RightSign(int q)
{
    return (q - 1) % 2 == 0 ? 1.0 : -1.0;
}

// The ider-th derivatives at t of the basis functions j0..j1 (1-based) into out.
void BasisDeriv(int m, int n, const double x[], double t, int ider, int j0, int j1, double out[], TruncTables& T)
{
    const int r = 2 * m - 1;
    T.lo = std::max(1, j0 - m);
    T.hi = std::min(n, j1 + m);
    T.span = 2 * m;
    BuildTables(T, x, t, r - ider);
    // d/dt (x - t)_+^r = -r (x - t)_+^(r-1); d/dt (t - x)_+^r = r (t - x)_+^(r-1).
    double fac = 1.0;
    for (int k = 0; k < ider; k++) fac *= static_cast<double>(r - k);
    double gfac = (ider % 2 == 0) ? fac : -fac;
    for (int j = j0; j <= j1; j++) {
        double v;
        if (j <= m) {
            v = gfac * T.g[T.At(1, j + m)];
        } else if (j > n - m) {
            int q = n - (j - m) + 1;
            v = fac * RightSign(q) * T.h[T.At(j - m, n)];
        } else {
            v = gfac * (Xk(x, j + m) - Xk(x, j - m)) * T.g[T.At(j - m, j + m)];
        }
        out[j - j0] = v;
    }
}

// Value of the ider-th derivative at t on interval l (1 <= l <= n-1, t in its closure).
double SplineOnInterval(int ider, int m, int n, const double x[], const double c[], int l, double t, double q[])
{
    int j0 = std::max(1, l - m + 1), j1 = std::min(n, l + m);
    TruncTables T;
    BasisDeriv(m, n, x, t, ider, j0, j1, q, T);
    double s = 0.0;
    for (int j = j0; j <= j1; j++) s += c[j - 1] * q[j - j0];
    return s;
}

// Beyond the data the spline is the polynomial of degree m - 1 given by its
// derivatives at the end node e (interval ie): its Taylor series, in long double so
// that no power of a distant t overflows, the result clamped to the double range.
double SplineBeyond(int ider, int m, int n, const double x[], const double c[], int e, int ie, double t, double q[])
{
    if (ider >= m) return 0.0;
    long double d = static_cast<long double>(t) - Xk(x, e);
    long double sum = 0.0L, pw = 1.0L;
    for (int k = ider; k < m; k++) {
        sum += SplineOnInterval(k, m, n, x, c, ie, Xk(x, e), q) * pw;
        pw *= d / static_cast<long double>(k - ider + 1);
    }
    const long double big = MathInfo.xmax;
    if (sum > big) return MathInfo.xmax;
    if (sum < -big) return -MathInfo.xmax;
    return static_cast<double>(sum);
}

// Offsets into the work array.
struct GcvWork {
    double* e;   // factored system matrix, half-bandwidth m
    double* b;   // basis, half-bandwidth m - 1
    double* we;  // weighted penalty, half-bandwidth m
};

GcvWork WorkParts(double wk[], int m, int n)
{
    GcvWork p;
    p.e = wk + 6;
    p.b = p.e + static_cast<std::size_t>(2 * m + 1) * n;
    p.we = p.b + static_cast<std::size_t>(2 * m - 1) * n;
    return p;
}

// Element (i, i+k) of a band matrix of half-bandwidth h, rows 1..n.
inline std::size_t Band(int h, int i, int k)
{
    return static_cast<std::size_t>((i - 1) * (2 * h + 1) + (k + h));
}

bool AllFinite(const double v[], int n)
{
    for (int i = 0; i < n; i++)
        if (!std::isfinite(v[i])) return false;
    return true;
}

}  // namespace

void gcv_search(int n, const double x[], int* l, double t)
{
    if (std::isnan(t) || n < 1) return;
    if (t < x[0]) {
        *l = 0;
        return;
    }
    if (t >= x[n - 1]) {
        *l = n;
        return;
    }
    // Here n >= 2 and x_(1) <= t < x_(n); keep x_(lo) <= t < x_(hi).
    int lo = 1, hi = n;
    int il = std::min(std::max(*l, 1), n - 1);
    if (Xk(x, il) <= t) {
        if (t < Xk(x, il + 1)) {
            *l = il;
            return;
        }
        lo = il + 1;
        if (il + 2 <= n && t < Xk(x, il + 2)) {
            *l = il + 1;
            return;
        }
        if (il + 2 <= n) lo = il + 2;
    } else {
        hi = il;
        if (il >= 2 && Xk(x, il - 1) <= t) {
            *l = il - 1;
            return;
        }
        if (il >= 2) hi = il - 1;
    }
    while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        if (t < Xk(x, mid))
            hi = mid;
        else
            lo = mid;
    }
    *l = lo;
}

double splder(int ider, int m, int n, const double x[], const double c[], int* l, double t, double q[])
{
    if (ider < 0 || ider >= 2 * m) return 0.0;
    if (!std::isfinite(t)) return std::numeric_limits<double>::quiet_NaN();
    gcv_search(n, x, l, t);
    if (*l == 0) return SplineBeyond(ider, m, n, x, c, 1, 1, t, q);
    if (*l == n) {
        if (t == Xk(x, n)) return SplineOnInterval(ider, m, n, x, c, n - 1, t, q);
        return SplineBeyond(ider, m, n, x, c, n, n - 1, t, q);
    }
    return SplineOnInterval(ider, m, n, x, c, *l, t, q);
}

void gcv_basis(int m, int n, const double x[], double b[], double* bl)
{
    const int h = m - 1;
    if (m == 1) {
        for (int i = 0; i < n; i++) b[i] = 1.0;
        *bl = 1.0;
        return;
    }
    TruncTables T;
    std::vector<double> vals(static_cast<std::size_t>(2 * m));
    double sum = 0.0;
    for (int i = 1; i <= n; i++) {
        int j0 = std::max(1, i - h), j1 = std::min(n, i + h);
        BasisDeriv(m, n, x, Xk(x, i), 0, j0, j1, vals.data(), T);
        for (int k = -h; k <= h; k++) {
            int j = i + k;
            double v = (j >= j0 && j <= j1) ? vals[static_cast<std::size_t>(j - j0)] : 0.0;
            b[Band(h, i, k)] = v;
            sum += std::fabs(v);
        }
    }
    *bl = sum / n;
}

void gcv_prep(int m, int n, const double x[], const double w[], double we[], double* el)
{
    // The jump of the derivative of order 2m - 1 of (x_l - t)_+^(2m-1) and of
    // (t - x_l)_+^(2m-1) at x_l is (2m - 1)!; the sign (-1)^m makes the penalty the
    // integral of the squared m-th derivative.
    double f1 = (m % 2 == 0) ? 1.0 : -1.0;
    for (int k = 2; k <= 2 * m - 1; k++) f1 *= k;
    double sum = 0.0;
    for (int i = 1; i <= n; i++) {
        for (int k = -m; k <= m; k++) {
            int j = i + k;
            double v = 0.0;
            if (j >= 1 && j <= n) {
                int a = std::max(1, j - m), bb = std::min(n, j + m);
                // Weight of node i in the divided difference over x_a..x_bb.
                double alpha = 1.0;
                for (int l = a; l <= bb; l++)
                    if (l != i) alpha /= (Xk(x, i) - Xk(x, l));
                double scale;
                if (j <= m)
                    scale = 1.0;
                else if (j > n - m)
                    scale = RightSign(bb - a + 1);
                else
                    scale = Xk(x, j + m) - Xk(x, j - m);
                v = f1 * scale * alpha / w[i - 1];
            }
            we[Band(m, i, k)] = v;
            sum += std::fabs(v);
        }
    }
    *el = sum / n;
}

void bandet(double e[], int m, int n)
{
    // Doolittle: U (with its diagonal) in the offsets 0..m of each row, the unit
    // lower factor L in the offsets -m..-1.
    for (int i = 1; i <= n; i++) {
        int top = std::min(m, i - 1);
        for (int k = 0; k <= m && i + k <= n; k++) {
            double u = e[Band(m, i, k)];
            for (int s = 1; s <= top && k + s <= m; s++) u -= e[Band(m, i, -s)] * e[Band(m, i - s, k + s)];
            e[Band(m, i, k)] = u;
        }
        double piv = e[Band(m, i, 0)];
        for (int k = 1; k <= m && i + k <= n; k++) {
            double l = e[Band(m, i + k, -k)];
            for (int s = 1; s <= top && k + s <= m; s++) l -= e[Band(m, i + k, -(k + s))] * e[Band(m, i - s, s)];
            e[Band(m, i + k, -k)] = l / piv;
        }
    }
}

void bansol(const double e[], const double y[], double c[], int m, int n)
{
    for (int i = 1; i <= n; i++) {
        double z = y[i - 1];
        for (int s = 1; s <= m && i - s >= 1; s++) z -= e[Band(m, i, -s)] * c[i - s - 1];
        c[i - 1] = z;
    }
    for (int i = n; i >= 1; i--) {
        double z = c[i - 1];
        for (int s = 1; s <= m && i + s <= n; s++) z -= e[Band(m, i, s)] * c[i + s - 1];
        c[i - 1] = z / e[Band(m, i, 0)];
    }
}

double trinv(const double b[], double e[], int m, int n)
{
    // Central band of Z = (LU)^-1 by backward recursion (Hutchinson and de Hoog,
    // Numer. Math. 47, 99, 1985): for j > i, Z(i,j) = -sum_k u(i,i+k)/u(i,i) Z(i+k,j)
    // and Z(j,i) = -sum_k Z(j,i+k) l(i+k,i); the diagonal averages both forms.
    std::vector<double> urow(static_cast<std::size_t>(m + 1)), lcol(static_cast<std::size_t>(m + 1));
    e[Band(m, n, 0)] = 1.0 / e[Band(m, n, 0)];
    for (int i = n - 1; i >= 1; i--) {
        int mi = std::min(m, n - i);
        double dinv = 1.0 / e[Band(m, i, 0)];
        for (int k = 1; k <= mi; k++) {
            urow[static_cast<std::size_t>(k)] = e[Band(m, i, k)] * dinv;
            lcol[static_cast<std::size_t>(k)] = e[Band(m, i + k, -k)];
        }
        double dd = dinv + dinv;
        for (int j = mi; j >= 1; j--) {
            double du = 0.0, dl = 0.0;
            for (int k = 1; k <= mi; k++) {
                du -= urow[static_cast<std::size_t>(k)] * e[Band(m, i + k, j - k)];
                dl -= lcol[static_cast<std::size_t>(k)] * e[Band(m, i + j, k - j)];
            }
            e[Band(m, i, j)] = du;
            e[Band(m, i + j, -j)] = dl;
            dd -= urow[static_cast<std::size_t>(j)] * dl + lcol[static_cast<std::size_t>(j)] * du;
        }
        e[Band(m, i, 0)] = 0.5 * dd;
    }
    double tr = 0.0;
    for (int i = 1; i <= n; i++)
        for (int k = -m; k <= m; k++)
            if (i + k >= 1 && i + k <= n) tr += b[Band(m, i, k)] * e[Band(m, i + k, -k)];
    return tr;
}

double splc(int m, int n, const double y[], const double w[], double c[], double wk[], double val, double p,
            double eps, double el, const double b[], const double we[], double e[])
{
    double q = p * el;
    if (q * eps > 1.0) {
        p = 1.0 / (el * eps);
        wk[GcvSmooth] = 1.0;
    } else {
        wk[GcvSmooth] = p / (1.0 + p);
    }
    if (q < eps) {
        p = eps / el;
        wk[GcvSmooth] = 0.0;
    }
    const int h = m - 1;
    for (int i = 1; i <= n; i++)
        for (int k = -m; k <= m; k++) {
            double v = p * we[Band(m, i, k)];
            if (k >= -h && k <= h) v += b[Band(h, i, k)];
            e[Band(m, i, k)] = v;
        }
    bandet(e, m, n);
    bansol(e, y, c, m, n);
    wk[GcvDof] = p * trinv(we, e, m, n);
    double t = wk[GcvDof] / n;
    double ss = 0.0;
    for (int i = 1; i <= n; i++) {
        double fit = 0.0;
        for (int k = -h; k <= h; k++)
            if (i + k >= 1 && i + k <= n) fit += b[Band(h, i, k)] * c[i + k - 1];
        double r = fit - y[i - 1];
        ss += w[i - 1] * r * r;
    }
    wk[GcvMeanSqRes] = ss / n;
    wk[GcvVariance] = wk[GcvMeanSqRes] / t;
    wk[GcvFunction] = wk[GcvVariance] / t;
    double mse = wk[GcvMeanSqRes] - (2.0 * t - 1.0) * val;
    wk[GcvTrueMse] = val < 0.0 ? wk[GcvVariance] - wk[GcvMeanSqRes] : mse;
    return val < 0.0 ? wk[GcvFunction] : mse;
}

int gcvspl(const double x[], const double y[], const double w[], int m, int n, double c[], double val,
           double wk[])
{
    if (m <= 0 || n < 2 * m) return 1;
    // Quiet comparisons: a NaN fails them without raising a trap.
    if (!std::isgreater(w[0], 0.0) || !std::isfinite(w[0]) || !std::isfinite(x[0])) return 2;
    for (int k = 1; k < n; k++)
        if (!std::isgreater(w[k], 0.0) || !std::isfinite(w[k]) || !std::isless(x[k - 1], x[k]) ||
            !std::isfinite(x[k]))
            return 2;
    if (!AllFinite(y, n) || !std::isfinite(val)) return 3;

    // Extreme spacings or weights can take the band matrices beyond the double
    // range; the arithmetic runs with the traps held and a fit that is not finite is
    // reported instead of a signal.
    FpTrapsHeld held;
    GcvWork part = WorkParts(wk, m, n);
    double bl, el;
    gcv_basis(m, n, x, part.b, &bl);
    gcv_prep(m, n, x, w, part.we, &el);
    el = el / bl;
    auto fit = [&](double p) { return splc(m, n, y, w, c, wk, val, p, SplcEps, el, part.b, part.we, part.e); };
    auto finish = [&]() { return (AllFinite(c, n) && AllFinite(wk, 6)) ? 0 : 3; };

    if (val == 0.0) {
        fit(0.0);
        return finish();
    }
    // Bracket the minimum from below, halving the parameter.
    double r1 = 1.0 / el, r2 = BracketRatio * r1;
    double g2 = fit(r2), g1 = fit(r1);
    while (g1 <= g2) {
        if (wk[GcvSmooth] <= 0.0) return finish();
        r2 = r1;
        g2 = g1;
        r1 = r1 / BracketRatio;
        g1 = fit(r1);
    }
    // ... and from above, doubling it.
    double r3 = BracketRatio * r2, g3 = fit(r3);
    while (g3 <= g2) {
        if (wk[GcvSmooth] >= 1.0) return finish();
        r2 = r3;
        g2 = g3;
        r3 = BracketRatio * r3;
        g3 = fit(r3);
    }
    // Golden section on [r1, r3]. A NaN width (from data beyond the range) stops it.
    r2 = r3;
    double a = (r2 - r1) / GoldenRatio;
    r3 = r2 - a;
    double r4 = r1 + a;
    g3 = fit(r3);
    double g4 = fit(r4);
    for (int step = 0; step < GoldenMaxSteps; step++) {
        if (g3 <= g4) {
            r2 = r4;
            double err = (r2 - r1) / (r1 + r2);
            if (err * err + 1.0 == 1.0 || !(err > SearchTol)) break;
            r4 = r3;
            g4 = g3;
            a = a / GoldenRatio;
            r3 = r2 - a;
            g3 = fit(r3);
        } else {
            r1 = r3;
            double err = (r2 - r1) / (r1 + r2);
            if (err * err + 1.0 == 1.0 || !(err > SearchTol)) break;
            r3 = r4;
            g3 = g4;
            a = a / GoldenRatio;
            r4 = r1 + a;
            g4 = fit(r4);
        }
    }
    fit((r1 + r2) / 2.0);
    return finish();
}
