// Interpolating cubic splines, Neville interpolation and table searches (Press et al.,
// Numerical Recipes in C, 2nd ed., sections 3.1, 3.3, 3.4, 3.6; de Boor, A Practical
// Guide to Splines, ch. IV).
#include "numerics/spline.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "core/fatal.h"
#include "core/log.h"
#include "numerics/divcheck.h"

namespace {
// Bisection of the interval klo..khi down to one pair of neighbours; an x equal to
// an inner knot xa[k] falls into the interval that starts at k.
inline void Bisect(const RealVec& xa, double x, long& klo, long& khi)
{
    // Halves the bracket until khi = klo + 1, keeping klo on a knot with xa[k] <= x and khi on one
    // with xa[k] > x. For klo = 1 and khi = 5 the first probe is k = 3.
    while (khi - klo > 1) {
        long k = (khi + klo) >> 1;
        if (xa[k] > x)
            khi = k;
        else
            klo = k;
    }
}

// Cubic spline value on [xa[klo], xa[khi]]. The weights a and b sum to 1, and the
// second-derivative term vanishes at both knots. So x = xa[klo] gives a = 1, b = 0 and returns
// ya[klo] exactly.
inline double SplValue(const RealVec& xa, const RealVec& ya, const RealVec& y2a, long klo, long khi,
                       double h, double x)
{
    double a = (xa[khi] - x) / h;
    double b = (x - xa[klo]) / h;
    return a * ya[klo] + b * ya[khi] +
           ((a * a * a - a) * y2a[klo] + (b * b * b - b) * y2a[khi]) * (h * h) / 6.0;
}

// Derivative of SplValue in x, using da/dx = -1/h and db/dx = 1/h.
inline double SplDeriv(const RealVec& xa, const RealVec& ya, const RealVec& y2a, long klo, long khi,
                       double h, double x)
{
    double a = (xa[khi] - x) / h;
    double b = (x - xa[klo]) / h;
    return (ya[khi] - ya[klo]) / h - (3.0 * a * a - 1.0) * h * y2a[klo] / 6.0 +
           (3.0 * b * b - 1.0) * h * y2a[khi] / 6.0;
}

// Full search; fewer than two points leave no interval, as equal abscissae do.
inline double FullSearch(const RealVec& xa, long n, double x, long& klo, long& khi,
                         const char* herr)
{
    // An x outside the table is not refused: bisection leaves it in the first or last interval, so
    // the spline is extrapolated there.
    if (n < 2) Fatal(herr);
    klo = 1;
    khi = n;
    Bisect(xa, x, klo, khi);
    double h = xa[khi] - xa[klo];
    if (h == 0.0) Fatal(herr);
    return h;
}

// The interval of the remembered-bracket routines. The bracket is tested before the
// table is read at it; an index outside the table is shown with the value 0.
double SecSearch(const RealVec& xa, long n, double x, long* klo, long* khi)
{
    // at() only feeds the error message, so an out-of-range bracket can still be reported without
    // reading outside xa.
    long left = *klo, right = *khi;
    auto at = [&](long i) { return i >= 1 && i <= n ? xa[i] : 0.0; };
    if (left < 1 || right < 1 || right > n || left >= right)
        Fatal(Msg("splint_sec: could not find limits klo and khi (x=%f, left=%ld, xa_left=%f, "
                  "right=%ld, xa_right=%f)",
                  x, left, at(left), right, at(right)));
    long lo, hi;
    // Three cases decide the search range. When x lies strictly inside the remembered bracket, the
    // search stays there. When x is at or left of xa[left], it searches 1..left+1; otherwise
    // right-1..n. Example: left = 3, right = 4 and x = xa[3] searches 1..4 and ends at lo = 3, hi
    // = 4.
    if (xa[left] < x && x < xa[right]) {
        lo = left;
        hi = right;
    } else if (x <= xa[left]) {
        lo = 1;
        hi = left + 1;
    } else {
        lo = right - 1;
        hi = n;
    }
    Bisect(xa, x, lo, hi);
    double h = xa[hi] - xa[lo];
    if (h == 0.0)
        Fatal(Msg("splint_sec: The xa's must be distinct klo=%ld, khi=%ld (x=%f, left=%ld, "
                  "xa_left=%f, right=%ld, xa_right=%f)",
                  lo, hi, x, left, xa[left], right, xa[right]));
    *klo = lo;
    *khi = hi;
    return h;
}

// The column spline of splin2_sec between its calls.
struct Splin2Series {
    // The starting bracket 1, 2 passes SecSearch's checks only for a column of at least two
    // points.
    long klo = 1, khi = 2;
    RealVec yytmp, y2tmp;
};
// One column spline at a time: mode 1 of splin2_sec fills it and mode 0 evaluates it.
Splin2Series Sec2;
// The bracket of splin2_sec2.
long Sec2bKlo = 1, Sec2bKhi = 2;

// Evaluates each row's spline at x2 into yytmp[1..m], then fits a spline through those values over
// x1a, with its second derivatives going into y2tmp.
void PrepareColumn(const RealVec& x1a, const RealVec& x2a, const RealMat& ya, const RealMat& y2a,
                   int m, int n, double x2, RealVec& y2tmp, RealVec& yytmp)
{
    for (int j = 1; j <= m; j++) splint_ran(x2a, ya[j], y2a[j], n, &yytmp[j], x2);
    // Both end slopes are passed as 1.0e30, which spline_y2 compares with SplineNaturalSlope to
    // choose its end conditions.
    spline_y2(x1a, yytmp, m, 1.0e30, 1.0e30, y2tmp);
}

// A scratch vector [nl..nh] of spline_scale, which reports exhausted memory with
// the program's general message.
RealVec ScaleVec(long nl, long nh)
{
    // Turns allocation exceptions into a call to Fatal.
    try {
        return RealVec(nl, nh);
    } catch (const std::bad_alloc&) {
        Fatal("Memory allocation error.");
    } catch (const std::length_error&) {
        Fatal("Memory allocation error.");
    }
}
} // namespace

// Strictly increasing abscissae are required: an equal or decreasing neighbour would
// divide by zero or make the recurrence's pivot vanish.
void spline_y2(const RealVec& xa, const RealVec& ya, int n, double yp1, double ypn, RealVec& y2a)
{
    if (n < 2) Fatal(Msg("spline_y2> Too few points (%d).", n));
    // Written as !(>) so that a NaN abscissa is rejected as well.
    for (int i = 2; i <= n; i++)
        if (!(xa[i] > xa[i - 1]))
            Fatal(Msg("spline_y2> Abscissae not increasing at point %d (%f after %f).", i, xa[i],
                      xa[i - 1]));
    RealVec u = dvector(1, n - 1);
    // A start slope above SplineNaturalSlope sets the first second derivative to zero. Any other
    // value fixes the first derivative at xa[1] to yp1.
    if (yp1 > SplineNaturalSlope) {
        y2a[1] = u[1] = 0.0;
    } else {
        y2a[1] = -0.5;
        u[1] = (3.0 / (xa[2] - xa[1])) * ((ya[2] - ya[1]) / (xa[2] - xa[1]) - yp1);
    }
    // Forward sweep of the tridiagonal system. Until the back substitution, y2a holds the
    // elimination factors and u the reduced right-hand sides.
    for (int i = 2; i <= n - 1; i++) {
        // sig is the left interval's share of the two intervals. For xa = 0, 1, 3 at i = 2 it is
        // 1/3.
        double sig = (xa[i] - xa[i - 1]) / (xa[i + 1] - xa[i - 1]);
        double p = sig * y2a[i - 1] + 2.0;
        y2a[i] = (sig - 1.0) / p;
        u[i] = (ya[i + 1] - ya[i]) / (xa[i + 1] - xa[i]) - (ya[i] - ya[i - 1]) / (xa[i] - xa[i - 1]);
        u[i] = (6.0 * u[i] / (xa[i + 1] - xa[i - 1]) - sig * u[i - 1]) / p;
    }
    double qn, un;
    // Same choice at the end point, with ypn.
    if (ypn > SplineNaturalSlope) {
        qn = un = 0.0;
    } else {
        qn = 0.5;
        un = (3.0 / (xa[n] - xa[n - 1])) * (ypn - (ya[n] - ya[n - 1]) / (xa[n] - xa[n - 1]));
    }
    y2a[n] = (un - qn * u[n - 1]) / (qn * y2a[n - 1] + 1.0);
    // Back substitution turns the factors into the second derivatives.
    for (int k = n - 1; k >= 1; k--) y2a[k] = y2a[k] * y2a[k + 1] + u[k];
}

void splint_ran(const RealVec& xa, const RealVec& ya, const RealVec& y2a, long n, double* y,
                double x)
{
    long klo, khi;
    double h = FullSearch(xa, n, x, klo, khi, "splint_ran> H error.");
    *y = SplValue(xa, ya, y2a, klo, khi, h, x);
}

void spld1y(const RealVec& xa, const RealVec& ya, const RealVec& y2a, int n, double* dy, double x)
{
    long klo, khi;
    double h = FullSearch(xa, n, x, klo, khi, "spld1y> H error.");
    *dy = SplDeriv(xa, ya, y2a, klo, khi, h, x);
}

// The _sec variants write the bracket found back through klo and khi. A following call with a
// nearby x can then search only inside it.
void splint_sec(const RealVec& xa, const RealVec& ya, const RealVec& y2a, long n, double* y,
                long* klo, double x, long* khi)
{
    double h = SecSearch(xa, n, x, klo, khi);
    *y = SplValue(xa, ya, y2a, *klo, *khi, h, x);
}

void spld1y_sec(const RealVec& xa, const RealVec& ya, const RealVec& y2a, int n, double* dy,
                long* klo, double x, long* khi)
{
    double h = SecSearch(xa, n, x, klo, khi);
    *dy = SplDeriv(xa, ya, y2a, *klo, *khi, h, x);
}

// The first coordinates are not read: each row j gets a spline along x2a.
void splie2(const RealVec&, const RealVec& x2a, const RealMat& ya, int m, int n, RealMat& y2a)
{
    for (int j = 1; j <= m; j++) spline_y2(x2a, ya[j], n, 1.0e30, 1.0e30, y2a[j]);
}

// Builds its scratch column on every call and keeps nothing between calls.
void splin2(const RealVec& x1a, const RealVec& x2a, const RealMat& ya, const RealMat& y2a, int m,
            int n, double x1, double x2, double* y)
{
    RealVec ytmp = dvector(1, m), yytmp = dvector(1, m);
    PrepareColumn(x1a, x2a, ya, y2a, m, n, x2, ytmp, yytmp);
    splint_ran(x1a, yytmp, ytmp, m, y, x1);
}

// Mode 1 prepares the column at x2 and resets the bracket, ignoring x1. Mode 0 evaluates at x1,
// ignoring x2. Mode -1 empties the state, and any other mode does nothing.
void splin2_sec(const RealVec& x1a, const RealVec& x2a, const RealMat& ya, const RealMat& y2a,
                int m, int n, double x1, double x2, double* y, int mode)
{
    if (mode == 1) {
        Sec2 = Splin2Series{};
        Sec2.yytmp = dvector(1, m);
        Sec2.y2tmp = dvector(1, m);
        PrepareColumn(x1a, x2a, ya, y2a, m, n, x2, Sec2.y2tmp, Sec2.yytmp);
    } else if (mode == 0) {
        // Evaluating needs a prepared column spline of the same length.
        if (Sec2.yytmp.size() != m) Fatal("splin2_sec> No prepared column spline.");
        splint_sec(x1a, Sec2.yytmp, Sec2.y2tmp, m, y, &Sec2.klo, x1, &Sec2.khi);
    } else if (mode == -1) {
        Sec2 = Splin2Series{};
    }
}

// The caller owns the column vectors. The bracket lives in the file-level Sec2bKlo and Sec2bKhi,
// shared by every caller of this routine.
void splin2_sec2(const RealVec& x1a, const RealVec& x2a, const RealMat& ya, const RealMat& y2a,
                 int m, int n, double x1, double x2, double* y, RealVec& y2tmp, RealVec& yytmp,
                 int mode)
{
    if (mode == 1) {
        Sec2bKlo = 1;
        Sec2bKhi = 2;
        PrepareColumn(x1a, x2a, ya, y2a, m, n, x2, y2tmp, yytmp);
    } else if (mode == 0) {
        splint_sec(x1a, yytmp, y2tmp, m, y, &Sec2bKlo, x1, &Sec2bKhi);
    }
}

// Least-squares factor k minimising the sum of (y - k r)^2, so k = sum(y r) / sum(r r), where r is
// the reference spline at each kept x. Example: y = 2, 4 and r = 1, 2 give k = 10 / 5 = 2 and rms
// = 0. Returns 0 on success, 1 for an empty input, 2 or 3 for no overlap. The fourth array is not
// read.
int spline_scale(int n, const double* x, const double* y, const double*, int nref,
                 const double* xref, const double* yref, double* k, double* rms)
{
    if (n < 1 || nref < 1) return 1;
    // Code 2 when x[0] lies above both xref[0] and xref[nref-1], or when x[0] and x[n-1] both lie
    // below xref[0].
    if ((x[0] > xref[0] && x[0] > xref[nref - 1]) || (x[0] < xref[0] && xref[0] > x[n - 1]))
        return 2;
    // One reference point spans no range that a point could lie in.
    if (nref < 2) return 3;

    RealVec xr = ScaleVec(1, nref), yr = ScaleVec(1, nref), y2 = ScaleVec(1, nref);
    for (int i = 0; i < nref; i++) {
        xr[i + 1] = xref[i];
        yr[i + 1] = yref[i];
    }
    // spline_y2 ends the run unless xref is strictly increasing.
    spline_y2(xr, yr, nref, 1.0e30, 1.0e30, y2);
    double rmin = xref[0], rmax = xref[0];
    for (int i = 1; i < nref; i++) {
        rmin = std::fmin(rmin, xref[i]);
        rmax = std::fmax(rmax, xref[i]);
    }

    RealVec ykept = ScaleVec(0, n - 1), rkept = ScaleVec(0, n - 1);
    long kept = 0;
    double srr = 0.0, syr = 0.0;
    for (int i = 0; i < n; i++) {
        // Keeps only points in the half-open range [rmin, rmax): a point at rmax, or a NaN x, is
        // skipped.
        if (!(x[i] >= rmin && x[i] < rmax)) continue;
        double r;
        splint_ran(xr, yr, y2, nref, &r, x[i]);
        ykept[kept] = y[i];
        rkept[kept] = r;
        kept++;
        srr += r * r;
        syr += y[i] * r;
    }
    // Code 3 also when the quotient would not be finite, as when every kept reference value is
    // zero.
    if (kept == 0 || QuotOverflows(syr, srr)) return 3;
    *k = syr / srr;
    if (rms) {
        double s = 0.0;
        for (long i = 0; i < kept; i++) {
            double d = ykept[i] - *k * rkept[i];
            s += d * d;
        }
        *rms = std::sqrt(s / static_cast<double>(kept));
    }
    return 0;
}

// Neville's tableau, starting from the tabulated point nearest to x. c and d hold the upward and
// downward corrections, and *dy is the last correction added, which serves as an error estimate.
void polint(const RealVec& xa, const RealVec& ya, int n, double* y, double* dy, double x)
{
    *dy = 0.0;
    if (n < 1) Fatal("Error in polint");
    RealVec c = dvector(1, n), d = dvector(1, n);
    int ns = 1;
    double dif = std::fabs(x - xa[1]);
    for (int i = 1; i <= n; i++) {
        double dift = std::fabs(x - xa[i]);
        if (dift < dif) {
            ns = i;
            dif = dift;
        }
        c[i] = ya[i];
        d[i] = ya[i];
    }
    *y = ya[ns--];
    // Each column picks c or d so that the path through the tableau stays centred on ns.
    for (int m = 1; m < n; m++) {
        for (int i = 1; i <= n - m; i++) {
            double ho = xa[i] - x;
            double hp = xa[i + m] - x;
            double w = c[i + 1] - d[i];
            double den = ho - hp;
            // A zero denominator means two equal abscissae.
            if (den == 0.0) Fatal("Error in polint");
            den = w / den;
            d[i] = hp * den;
            c[i] = ho * den;
        }
        *dy = 2 * ns < n - m ? c[ns + 1] : d[ns--];
        *y += *dy;
    }
}

// Brackets x so that it lies between xx[jlo] and xx[jlo+1], with the table either ascending or
// descending. 0 and n mean x lies off either end. The incoming *jlo serves as the starting guess.
void hunt(const RealVec& xx, unsigned long n, unsigned long* jlo, double x)
{
    if (n == 0) {
        *jlo = 0;
        return;
    }
    auto at = [&](unsigned long i) { return xx[static_cast<long>(i)]; };
    bool ascnd = at(n) >= at(1);
    unsigned long jhi;
    // A guess outside 1..n falls back to bisecting the whole range 0..n+1.
    if (*jlo < 1 || *jlo > n) {
        *jlo = 0;
        jhi = n + 1;
    } else {
        unsigned long inc = 1;
        // Hunts upward, doubling the step until x is passed or the table ends.
        if ((x >= at(*jlo)) == ascnd) {
            if (*jlo == n) return;
            jhi = *jlo + 1;
            while ((x >= at(jhi)) == ascnd) {
                *jlo = jhi;
                inc += inc;
                jhi = *jlo + inc;
                if (jhi > n) {
                    jhi = n + 1;
                    break;
                }
            }
        } else {
            if (*jlo == 1) {
                *jlo = 0;
                return;
            }
            // Hunts downward the same way; reaching the start leaves jlo = 0.
            jhi = (*jlo)--;
            while ((x < at(*jlo)) == ascnd) {
                jhi = *jlo;
                inc <<= 1;
                if (inc >= jhi) {
                    *jlo = 0;
                    break;
                }
                *jlo = jhi - inc;
            }
        }
    }
    while (jhi - *jlo != 1) {
        unsigned long jm = (jhi + *jlo) >> 1;
        if ((x >= at(jm)) == ascnd)
            *jlo = jm;
        else
            jhi = jm;
    }
    // x equal to the last element gives n - 1, and equal to the first gives 1, so the end points
    // fall into an interval inside the table.
    if (x == at(n)) *jlo = n - 1;
    if (x == at(1)) *jlo = 1;
}

// Ascending x, 0-based: returns lo with x[lo] <= xv < x[lo+1]. Returns -1, and sets the hint to
// -1, for xv outside [x[0], x[n-1]). Example: x = 0..4, hint 0, xv = 3.5 probes hi = 1, then 3,
// then clamps to 4, and bisection returns 3.
long locate_hunt(long* jhint, const double* x, long n, double xv)
{
    if (n < 2 || xv < x[0] || xv >= x[n - 1]) {
        *jhint = -1;
        return -1;
    }
    long hint = *jhint, lo, hi;
    // A hint outside 0..n-2 searches the whole table.
    if (hint < 0 || hint > n - 2) {
        lo = 0;
        hi = n - 1;
    } else if (xv < x[hint]) {
        // Downward: the lower bound at hint-1, hint-3, hint-7, ...
        hi = hint;
        long step = 1;
        lo = hint - 1;
        while (true) {
            if (lo < 1) {
                lo = 0;
                break;
            }
            if (x[lo] <= xv) break;
            step *= 2;
            lo -= step;
        }
    } else {
        // Upward: the upper bound at hint+1, hint+3, hint+7, ...
        lo = hint;
        long step = 1;
        hi = hint + 1;
        while (true) {
            if (hi >= n - 1) {
                hi = n - 1;
                break;
            }
            if (xv < x[hi]) break;
            step *= 2;
            hi += step;
        }
    }
    // Keeps x[lo] <= xv < x[hi] until the two are neighbours.
    while (lo < hi - 1) {
        long mid = (lo + hi) / 2;
        if (xv >= x[mid])
            lo = mid;
        else
            hi = mid;
    }
    *jhint = lo;
    return lo;
}
