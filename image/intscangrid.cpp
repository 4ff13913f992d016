// The curve grid of the intensity scan and the check that the pixels about the
// centre fill and determine its points, naming the key and the value that mend a
// grid they do not.
#include "image/intscangrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "core/fatal.h"
#include "core/log.h"
#include "image/imgrec.h"
#include "image/intscan.h"
#include "numerics/divcheck.h"
#include "numerics/spline.h"

namespace {
constexpr double Inf = std::numeric_limits<double>::infinity();

// The integer nearest to x, halves going up.
double Nearest(double x)
{
    return std::ceil(x) - x > 0.5 ? std::floor(x) : std::ceil(x);
}

// The walk of the curve points over ascending pixel radii v: each point from first
// on takes the smallest radius above the one before (by more than tol) that lies
// inside its share, the open interval between its neighbours, narrowed by tol (the
// first point's reaching down to lo, the last one's up to hi; a pixel exactly on the
// last point's radius lies outside the grid and counts for none). The system of the
// points' shares has a single solution exactly when every point finds one
// (Schoenberg and Whitney); the result is the first point that finds none, or n.
long UnmatchedPoint(const double* R, long first, long n, double lo, double hi, const std::vector<double>& v,
                    double tol)
{
    std::size_t a = static_cast<std::size_t>(std::lower_bound(v.begin(), v.end(), lo) - v.begin());
    double prev = -Inf;
    for (long p = first; p < n; p++) {
        // A radius within tol of a neighbour gives the point a share of rounding.
        const double left = p == first ? lo : R[p - 1] + tol;
        while (a < v.size() && (v[a] <= prev + tol || (p == first ? v[a] < left : v[a] <= left))) a++;
        if (p == n - 1)
            while (a < v.size() && v[a] == R[n - 1]) a++;
        if (a == v.size()) return p;
        if (p == n - 1 ? v[a] > hi : v[a] >= R[p + 1] - tol) return p;
        prev = v[a++];
    }
    return n;
}

// What a grid is judged against: the radii of the pixels of non-zero density about
// the centre in hand, ascending, and what the checks of the set-up need beside them.
struct GridCtx {
    const ImgRec* img = nullptr;
    ScanGridKeys keys;
    double tol = 0.0;
    bool shares = false;
    std::int64_t nodes = 0;
    std::vector<double> v;
};

enum class Fault { None, Points, AtCentre, Empty, Shared, Dof };
struct Verdict {
    Fault fault = Fault::None;
    long point = 0;  // the first point without a pixel or left undetermined, from 0
};

// The checks of the set-up that a grid R[0..n-1] meets about the centre in hand: at
// least 3 points (and not too many), the first above the centre, a pixel for every
// point, with shares the points determined, with dof more used pixels than
// parameters.
Verdict Judge(const GridCtx& c, const double* R, long n, bool dof)
{
    if (n < 3 || n > ImgGridPointsMax) return {Fault::Points, 0};
    if (!(R[0] > 0.0)) return {Fault::AtCentre, 0};
    const std::vector<double>& v = c.v;
    const double lo = 2.0 * R[0] - R[1], hi = 2.0 * R[n - 1] - R[n - 2];
    // The model divides by a used pixel's radius.
    if (lo <= 0.0 && !v.empty() && v.front() == 0.0) return {Fault::AtCentre, 0};
    const auto onLast = [&] {
        const auto [a, b] = std::equal_range(v.begin(), v.end(), R[n - 1]);
        return b - a;
    };
    // A point holds the pixels strictly between its neighbours (the first from lo, the
    // last up to hi), as the grid pass counts them.
    for (long p = 0; p < n; p++) {
        const auto from =
            p == 0 ? std::lower_bound(v.begin(), v.end(), lo) : std::upper_bound(v.begin(), v.end(), R[p - 1]);
        const auto to =
            p == n - 1 ? std::upper_bound(v.begin(), v.end(), hi) : std::lower_bound(v.begin(), v.end(), R[p + 1]);
        auto count = to - from;
        if (p == n - 1) count -= onLast();
        if (count <= 0) return {Fault::Empty, p};
    }
    if (c.shares) {
        const long p = UnmatchedPoint(R, 0, n, lo, hi, v, c.tol);
        if (p < n) return {Fault::Shared, p};
    }
    if (dof) {
        const auto used =
            std::upper_bound(v.begin(), v.end(), hi) - std::lower_bound(v.begin(), v.end(), lo) - onLast();
        if (used <= IntScanParams(static_cast<unsigned>(c.img->IntVarFlags), n, c.nodes)) return {Fault::Dof, 0};
    }
    return {};
}

// The grid that keys make, judged with every check of the set-up.
bool Passes(const GridCtx& c, const ScanGridKeys& g)
{
    if (!(g.h > 0.0) || !(g.rto >= g.rfr) || QuotOverflows(ScanGridAbscissa(g, g.rto), g.h)) return false;
    double first = 0.0, last = 0.0;
    const double n = ScanGridSpan(g, &first, &last);
    if (!(n >= 3.0) || n > static_cast<double>(ImgGridPointsMax)) return false;
    std::vector<double> R(static_cast<std::size_t>(n));
    for (std::size_t p = 0; p < R.size(); p++) R[p] = ScanGridRadius(g, first, static_cast<long>(p));
    return Judge(c, R.data(), static_cast<long>(R.size()), true).fault == Fault::None;
}

// The value v as a message shows it with fmt ("%f" or "%g"), moved by units of its
// last shown digit until it lies on the side dir (+1 above, -1 below) of v or on it.
double Shown(const char* fmt, double v, int dir)
{
    char buf[64];
    double s = v;
    for (int i = 0; i < 64; i++) {
        std::snprintf(buf, sizeof buf, fmt, s);
        const double p = std::strtod(buf, nullptr);
        if (dir > 0 ? p >= v : p <= v) return p;
        const double unit =
            fmt[1] == 'f' || p == 0.0 ? 1e-6 : std::pow(10.0, std::floor(std::log10(std::fabs(p))) - 5.0);
        s = p + dir * unit;
    }
    return s;
}

// The smallest step above which every grid of the radius range passes: the points'
// shares are open windows 2h wide (the last one's in s a little narrower), and a run
// of m consecutive points finds m distinct radii in the union of its shares, (m + 1)h
// wide, wherever the run lies between IntRfr and IntRto, exactly when every such
// window holds m radii (Hall's condition, which for windows in order is all that a
// choice of one radius a point needs). A window short of radii at a step is short at
// every smaller one, so the steps with one form an interval from 0, and the result
// is its end found by bisection: a true threshold, not a bound that one grid meets.
// Infinite when no step that leaves 3 points passes.
double StepThreshold(const GridCtx& c)
{
    const ScanGridKeys& g = c.keys;
    const bool byS = g.stepType == ImgStepS;
    std::vector<double> A;
    double last = -Inf;
    for (double r : c.v)
        if (r > last + c.tol) {
            A.push_back(ScanGridAbscissa(g, r));
            last = r;
        }
    const double a0 = ScanGridAbscissa(g, g.rfr), a1 = ScanGridAbscissa(g, g.rto);
    // tol in the abscissa: ds/dR is largest at the centre, k/(2L).
    const double tolA = byS ? c.tol * g.k / (2.0 * g.L) : c.tol;
    const auto radiusOf = [&](double s) { return g.L * std::tan(2.0 * std::asin(s / g.k)); };
    // The last point's share reaches to hi = 2 R_last - R_before, in s less than a
    // step beyond it: the shortest reach of a last point at the end of the range, or
    // a step before it.
    const auto reach = [&](double h) {
        if (!byS) return h;
        double m = h;
        for (const double y : {a1, a1 - h})
            if (y - h > -g.k * 0.5) m = std::min(m, ScanGridAbscissa(g, 2.0 * radiusOf(y) - radiusOf(y - h)) - y);
        return m;
    };
    const auto shortAt = [&](double h) {
        const double dr = reach(h), bottom = a0 - h, top = a1 + dr;
        double minU = bottom;
        double i = 1.0;
        for (auto it = std::upper_bound(A.begin(), A.end(), bottom); it != A.end() && *it < top; ++it, i += 1.0) {
            const double u = *it - i * h;
            if (u - minU >= dr - 2.0 * tolA) return true;
            minU = std::min(minU, u);
        }
        return top - i * h - minU >= dr - 2.0 * tolA;
    };
    // Beyond half the range no grid keeps 3 points.
    double lo = g.h, hi = (a1 - a0) / 2.0;
    if (!(hi > lo) || shortAt(hi)) return Inf;
    if (!shortAt(lo)) return lo;
    for (int it = 0; it < 200 && hi - lo > 1e-12 * hi; it++) {
        const double mid = 0.5 * (lo + hi);
        (shortAt(mid) ? lo : hi) = mid;
    }
    return hi;
}

// The step the message names: the threshold shown with "%g" above it, checked on the
// grid it makes. Infinite when none passes.
double StepBound(const GridCtx& c)
{
    const double b = StepThreshold(c);
    if (!std::isfinite(b)) return Inf;
    double x = Shown("%g", b, 1);
    for (int i = 0; i < 8; i++) {
        ScanGridKeys g = c.keys;
        g.h = x;
        if (Passes(c, g)) return x;
        x = Shown("%g", x * (1.0 + 1e-5), 1);
    }
    return Inf;
}

// The number of points of the keys' grid at step h.
long PointsAt(const ScanGridKeys& keys, double h)
{
    ScanGridKeys g = keys;
    g.h = h;
    double first = 0.0, last = 0.0;
    return static_cast<long>(ScanGridSpan(g, &first, &last));
}

// From good, where holds is true, toward bad, where it is false: the last index at
// which it still holds, found by bisection (it holds from good up to a boundary).
template <class Holds>
long Boundary(long good, long bad, Holds holds)
{
    while (std::labs(bad - good) > 1) {
        const long mid = good + (bad - good) / 2;
        (holds(mid) ? good : bad) = mid;
    }
    return good;
}

// The largest last point e (from 0, at least 2) up to which the grid R passes, or -1.
long EndCut(const GridCtx& c, const double* R, long n)
{
    const auto passes = [&](long e) { return Judge(c, R, e + 1, true).fault == Fault::None; };
    return n >= 4 && passes(2) ? Boundary(2, n - 1, passes) : -1;
}

// Curves of at most this many points from a first point on are checked from every
// later first point too: few points are few pixels, where a later start can leave
// too few for the parameters.
constexpr long EveryStartMax = 256;

// The first point from f on (of a grid R whose curve from f passes) from which every
// later first point that keeps 3 points passes too, checked on a short curve; f
// itself where even the last 3 points fail (no start but f is then promised).
long EveryStartFrom(const GridCtx& c, const double* R, long n, long f)
{
    if (n - f > EveryStartMax) return f;
    for (long s = n - 3; s > f; s--)
        if (Judge(c, R + s, n - s, true).fault != Fault::None) return s + 1 <= n - 3 ? s + 1 : f;
    return f;
}

// The smallest first point f (at least 1) from which the grid R passes, on a short
// curve one from which every later one passes too (so that any IntRfr above the one
// named passes), or -1.
long StartCut(const GridCtx& c, const double* R, long n)
{
    const auto passes = [&](long f) { return Judge(c, R + f, n - f, true).fault == Fault::None; };
    return n >= 4 && passes(n - 3) ? EveryStartFrom(c, R, n, Boundary(n - 3, 0, passes)) : -1;
}

// The IntRto that ends the grid at its point e, as the message shows it ("%f"),
// checked on the grid it makes; -1 when none passes.
double RtoBound(const GridCtx& c, const double* R, long e)
{
    for (const int dir : {1, -1}) {
        ScanGridKeys g = c.keys;
        g.rto = Shown("%f", R[e], dir);
        if (Passes(c, g)) return g.rto;
    }
    return -1.0;
}

// The IntRfr above which the grid starts at its point f (the shown value at or above
// the point before), checked on the grid of the next value up; -1 when none passes.
double RfrAbove(const GridCtx& c, const double* R, long f)
{
    double x = Shown("%f", R[f - 1], 1);
    for (int i = 0; i < 4 && x < R[f]; i++) {
        ScanGridKeys g = c.keys;
        g.rfr = std::nextafter(x, Inf);
        if (Passes(c, g)) return x;
        x = Shown("%f", x + 1e-6, 1);
    }
    return -1.0;
}

// The smallest shown IntRfr from which the grid starts at its point f; -1 when none
// passes.
double RfrFrom(const GridCtx& c, const double* R, long f)
{
    const double x = RfrAbove(c, R, f);
    if (x < 0.0) return -1.0;
    ScanGridKeys g = c.keys;
    g.rfr = Shown("%f", std::nextafter(x, Inf), 1);
    return Passes(c, g) ? g.rfr : -1.0;
}

// The multiple of the step at which the grid of the keys ends.
long TopIndex(const ScanGridKeys& g)
{
    double first = 0.0, last = 0.0;
    ScanGridSpan(g, &first, &last);
    return static_cast<long>(Nearest(last / g.h));
}

// Grids of 3 points a search for a range that the image allows tries at most.
constexpr long RangeTries = 100000;

// The points q = a..b of the step's multiples (point q at abscissa q h).
std::vector<double> Multiples(const ScanGridKeys& g, long a, long b)
{
    std::vector<double> R;
    FatalOnAllocFail([&] {
        for (long q = a; q <= b; q++) R.push_back(ScanGridRadius(g, 0.0, q));
    });
    return R;
}

// When neither end of the range alone mends the grid (the range lies beyond the
// farthest pixel from the centre far, or inside the nearest one, or the pixels fail
// it at both ends): a range the image allows. Its first point is the first of the
// step's multiples from the range's start on (from the centre, where the range
// lies beyond the pixels) whose grid of 3 points passes; its last the largest up to
// which the grid from there passes, within the range as given where that lies
// inside the pixels, else as far as they reach. The result: that IntRto and the
// IntRfr above which the curve starts there, and the curve's number of points; -1
// when no grid passes.
long PairBound(const GridCtx& c, double far, double* rfrAbove, double* rto)
{
    const ScanGridKeys& g = c.keys;
    // In s no plate radius lies at or beyond k sin(45 degrees), where the scattering
    // angle reaches the right angle.
    const double sTop = g.stepType == ImgStepS ? g.k * std::numbers::sqrt2 / 2.0 : Inf;
    const long farIdx = std::min(static_cast<long>(std::floor(ScanGridAbscissa(g, far) / g.h)) + 1,
                                 static_cast<long>(std::ceil(std::min(sTop / g.h, 1e15))) - 1);
    double first = 0.0, lastA = 0.0;
    ScanGridSpan(g, &first, &lastA);
    const long start = std::max(1L, static_cast<long>(Nearest(first / g.h))), top = TopIndex(g);
    const auto passes = [&](long a, long b) {
        const std::vector<double> R = Multiples(g, a, b);
        return Judge(c, R.data(), static_cast<long>(R.size()), true).fault == Fault::None;
    };
    long f = -1;
    for (long q = start, tries = 0; q + 2 <= std::min(top, farIdx) && tries < RangeTries && f < 0; q++, tries++)
        if (passes(q, q + 2)) f = q;
    const bool within = f >= 0;
    for (long q = 1, tries = 0; !within && q + 2 <= farIdx && tries < RangeTries && f < 0; q++, tries++)
        if (passes(q, q + 2)) f = q;
    if (f < 0) return -1;
    const std::vector<double> U = Multiples(g, f, within ? std::min(top, farIdx) : farIdx);
    const long m = static_cast<long>(U.size());
    const long last = Judge(c, U.data(), m, true).fault == Fault::None ? m - 1 : EndCut(c, U.data(), m);
    if (last < 0) return -1;
    // Every later first point passes too (on a short curve).
    const long s0 = EveryStartFrom(c, U.data(), last + 1, 0);
    f += s0;
    GridCtx t = c;
    t.keys.rto = Shown("%f", U[static_cast<std::size_t>(last)], 1);
    // Above the point before the first one; 0 before the step's first multiple.
    const double x = f == 1 ? 0.0 : Shown("%f", ScanGridRadius(g, 0.0, f - 1), 1);
    t.keys.rfr = Shown("%f", std::nextafter(x, Inf), 1);
    if (!Passes(t, t.keys)) return -1;
    *rfrAbove = x;
    *rto = t.keys.rto;
    return last - s0 + 1;
}

// "curve point 3 (R=...) leaves" or "curve points 3 to 5 (R=...) leave" for the points
// a..b (from 0).
void PointsText(char* buf, std::size_t size, const double* R, long a, long b)
{
    if (a == b) std::snprintf(buf, size, "curve point %ld (R=%f mm) leaves", a + 1, R[a]);
    else std::snprintf(buf, size, "curve points %ld to %ld (R=%f..%f mm) leave", a + 1, b + 1, R[a], R[b]);
}
} // namespace

ScanGridKeys ScanGridKeysOf(const ImgRec& img, double k)
{
    ScanGridKeys g;
    g.stepType = img.IntStepType;
    g.rfr = img.IntRfr;
    g.rto = img.IntRto;
    g.h = img.IntStep;
    g.L = img.NozToPlate;
    g.k = k;
    return g;
}

double ScanPlateAngle(double R, double L)
{
    return QuotOverflows(R, L) ? std::numbers::pi / 2.0 : std::atan(R / L);
}

double ScanGridAbscissa(const ScanGridKeys& g, double r)
{
    return g.stepType == ImgStepS ? g.k * std::sin(ScanPlateAngle(r, g.L) / 2.0) : r;
}

double ScanGridSpan(const ScanGridKeys& g, double* first, double* last)
{
    *first = std::ceil(ScanGridAbscissa(g, g.rfr) / g.h) * g.h;
    *last = std::floor(ScanGridAbscissa(g, g.rto) / g.h) * g.h;
    return Nearest((*last - *first) / g.h) + 1.0;
}

double ScanGridRadius(const ScanGridKeys& g, double first, long p)
{
    const double v = first + static_cast<double>(p) * g.h;
    return g.stepType == ImgStepS ? g.L * std::tan(2.0 * std::asin(v / g.k)) : v;
}

double ScanRadiusTol(const ImgLsqData& d)
{
    return SameRadiusPixels / std::max(d.pxPerMmX, d.pxPerMmY);
}

void ScanIntervalRadii::Reset(long n)
{
    r.assign(static_cast<std::size_t>(n + 1) * PerBin, 0.0);
    count.assign(static_cast<std::size_t>(n + 1), 0);
}

void ScanIntervalRadii::Merge(const ScanIntervalRadii& o, double tol)
{
    for (std::size_t b = 0; b < o.count.size(); b++)
        for (int c = 0; c < o.count[b]; c++) Insert(b, o.r[b * PerBin + static_cast<std::size_t>(c)], tol);
}

bool ScanGridDetermined(const double* R, long n, const ScanIntervalRadii& kept, double tol)
{
    std::vector<double> v;
    FatalOnAllocFail([&] {
        for (std::size_t b = 0; b < kept.count.size(); b++)
            v.insert(v.end(), kept.r.begin() + static_cast<std::ptrdiff_t>(b * ScanIntervalRadii::PerBin),
                     kept.r.begin() + static_cast<std::ptrdiff_t>(b * ScanIntervalRadii::PerBin + kept.count[b]));
    });
    return UnmatchedPoint(R, 0, n, 2.0 * R[0] - R[1], 2.0 * R[n - 1] - R[n - 2], v, tol) == n;
}

bool ScanGridShares(const ImgRec& img)
{
    return (img.IntVarFlags & 1) || (img.IntVarFlags & ImgVarAsymBgl);
}

void ScanGridCheck(const ImgLsqData& d, double k, bool shares, std::int64_t nodes, const char* refined)
{
    const ImgRec& img = *d.image;
    const long n = d.gridR.size();
    const double* R = d.gridR.data();
    GridCtx c;
    c.img = &img;
    c.keys = ScanGridKeysOf(img, k);
    c.tol = ScanRadiusTol(d);
    c.shares = shares;
    c.nodes = nodes;
    FatalOnAllocFail([&] {
        for (std::int64_t i = 0; i < d.imgRows; i++)
            for (std::int64_t j = 0; j < d.imgCols; j++)
                if (img.densities[i][j] != 0.0) c.v.push_back(d.pixR[i][j]);
    });
    std::sort(c.v.begin(), c.v.end());
    const Verdict now = Judge(c, R, n, false);
    if (now.fault != Fault::Empty && now.fault != Fault::Shared) return;

    const char* name = img.name.c_str();
    const bool byS = img.IntStepType == ImgStepS;
    const char* unit = byS ? "A(-1)" : "mm";
    const double nearR = c.v.front(), farR = c.v.back();
    const long p = now.point;
    char from[160] = "the centre", pixels[200] = "the pixels", about[200] = "";
    if (refined) {
        std::snprintf(from, sizeof from, "the refined centre %s", refined);
        std::snprintf(pixels, sizeof pixels, "the pixels about %s", from);
        std::snprintf(about, sizeof about, " about %s", from);
    }
    const char* what = (img.IntVarFlags & ImgVarAsymBgl) ? "the background's ring means" : "the curve's values";

    // The ways to mend the grid, each with the value a message names: an earlier last
    // point (IntRto), a later first point (IntRfr), a coarser step, or, where none of
    // them alone does, both ends of the range.
    const long e = EndCut(c, R, n);
    const double rto = e >= 0 ? RtoBound(c, R, e) : -1.0;
    const auto step = [&] { return StepBound(c); };
    const auto startAt = [&] { return StartCut(c, R, n); };
    char pair[160];
    long pairKept = -1;
    const auto range = [&] {
        double rfr2 = 0.0, rto2 = 0.0;
        pairKept = PairBound(c, farR, &rfr2, &rto2);
        if (pairKept < 0) return false;
        std::snprintf(pair, sizeof pair, "the image allows IntRto up to %f mm with IntRfr above %f mm", rto2, rfr2);
        return true;
    };
    if (now.fault == Fault::Empty) {
        const double Rp = R[p];
        // Beyond the farthest pixel only a smaller radius helps: the first one's when
        // the whole grid lies beyond (the curve's last 3 points passing with IntRto as
        // it is), else the last one's.
        if (Rp > farR) {
            const bool first = p == 0 && img.IntRfr > farR;
            double v = rto;
            if (first) {
                const long t = TopIndex(c.keys);
                ScanGridKeys g = c.keys;
                g.rfr = t >= 3 ? Shown("%f", ScanGridRadius(g, 0.0, t - 2), -1) : 0.0;
                v = t >= 3 && Passes(c, g) ? g.rfr : -1.0;
            }
            if (v >= 0.0 || !range())
                std::snprintf(pair, sizeof pair, "the largest radius the image allows is %f mm", v >= 0.0 ? v : farR);
            if (first)
                Fatal(Msg("IntScan> Image '%s': IntRfr %f mm lies beyond the farthest pixel from %s: curve point %ld "
                          "(R=%f mm) holds no pixel; %s.",
                          name, img.IntRfr, from, p + 1, Rp, pair));
            Fatal(Msg("IntScan> Image '%s': IntRto %f mm reaches beyond the farthest pixel from %s: curve point %ld "
                      "(R=%f mm) holds no pixel; %s.",
                      name, img.IntRto, from, p + 1, Rp, pair));
        }
        // Inside the nearest pixel (a plate blank about its centre): a point after a
        // filled one has that one's pixels below it, so this is the first point.
        if (Rp < nearR) {
            ScanGridKeys g = c.keys;
            g.rfr = Shown("%f", nearR, 1);
            double v = Passes(c, g) ? g.rfr : -1.0;
            if (v < 0.0) {
                const long f = startAt();
                if (f > 0) v = RfrFrom(c, R, f);
            }
            // With the range's top at fault too, a range the image allows; else, where
            // gaps beyond the first pixels leave points empty, a coarser step.
            if (v >= 0.0 || !range()) {
                const double h = v >= 0.0 ? Inf : step();
                // Failing both: the nearest pixel's radius with the step from there.
                GridCtx t = c;
                t.keys.rfr = Shown("%f", nearR, 1);
                const double h2 = v >= 0.0 || std::isfinite(h) ? Inf : StepBound(t);
                if (std::isfinite(h)) std::snprintf(pair, sizeof pair, "the image allows steps above %g %s", h, unit);
                else if (std::isfinite(h2))
                    std::snprintf(pair, sizeof pair,
                                  "the smallest radius the image allows is %f mm, with steps above %g %s", t.keys.rfr,
                                  h2, unit);
                else
                    std::snprintf(pair, sizeof pair, "the smallest radius the image allows is %f mm",
                                  v >= 0.0 ? v : nearR);
            }
            Fatal(Msg("IntScan> Image '%s': IntRfr %f mm lies inside the nearest pixel to %s: curve point %ld (R=%f "
                      "mm) holds no pixel; %s.",
                      name, img.IntRfr, from, p + 1, Rp, pair));
        }
    }

    // A gap between the pixels' radii empties a point, or some run of points holds
    // fewer distinct radii than it has points. The refusal names the one change that
    // keeps the most of the curve: a coarser step (the whole range kept), a later
    // first point (where the pixels lie on few radii near the centre), an earlier last
    // point (where they thin out toward the plate's corner), or both ends of the
    // range; on a tie, the step, then the first point, then the last.
    const double h = step();
    const long f = startAt();
    const double rfr = f > 0 ? RfrAbove(c, R, f) : -1.0;
    range();
    enum { Step, First, Last, Both, None } pick = None;
    long best = 0;
    const auto consider = [&](bool valid, long kept, decltype(pick) which) {
        if (valid && kept > best) {
            best = kept;
            pick = which;
        }
    };
    consider(std::isfinite(h), std::isfinite(h) ? PointsAt(c.keys, h) : 0, Step);
    consider(rfr >= 0.0, n - f, First);
    consider(rto >= 0.0, e + 1, Last);
    consider(pairKept >= 0, pairKept, Both);
    char bound[200];
    switch (pick) {
    case Step: std::snprintf(bound, sizeof bound, "the image allows steps above %g %s", h, unit); break;
    case Both: std::snprintf(bound, sizeof bound, "%s", pair); break;
    case None:
        std::snprintf(bound, sizeof bound, "no step, IntRfr or IntRto of the radius range %f..%f mm %s every point",
                      img.IntRfr, img.IntRto, now.fault == Fault::Empty ? "fills" : "determines");
        break;
    default: break;
    }
    if (now.fault == Fault::Empty) {
        const double Rp = R[p];
        if (pick == Last)
            Fatal(Msg("IntScan> Image '%s': IntRto %f mm ends the curve where %s lie too sparse to fill it: curve "
                      "point %ld (R=%f mm) holds no pixel; the image allows IntRto up to %f mm.",
                      name, img.IntRto, pixels, p + 1, Rp, rto));
        if (pick == First)
            Fatal(Msg("IntScan> Image '%s': IntRfr %f mm starts the curve where %s lie too sparse to fill it: curve "
                      "point %ld (R=%f mm) holds no pixel; the image allows IntRfr above %f mm.",
                      name, img.IntRfr, pixels, p + 1, Rp, rfr));
        Fatal(Msg("IntScan> Image '%s': IntStep %g leaves curve point %ld (R=%f mm) without a pixel%s; %s.", name,
                  img.IntStep, p + 1, Rp, about, bound));
    }
    char points[128];
    if (pick == Last) {
        PointsText(points, sizeof points, R, e + 1, n - 1);
        Fatal(Msg("IntScan> Image '%s': IntRto %f mm ends the curve where %s lie on too few distinct radii to tell "
                  "its points apart: %s %s undetermined; the image allows IntRto up to %f mm.",
                  name, img.IntRto, pixels, points, what, rto));
    }
    if (pick == First) {
        PointsText(points, sizeof points, R, 0, p);
        Fatal(Msg("IntScan> Image '%s': IntRfr %f mm starts the curve where %s lie on too few distinct radii to tell "
                  "its points apart: %s %s undetermined; the image allows IntRfr above %f mm.",
                  name, img.IntRfr, pixels, points, what, rfr));
    }
    Fatal(Msg("IntScan> Image '%s': IntStep %g is finer than the pixels' distinct radii can tell apart about curve "
              "point %ld (R=%f mm), which leaves %s undetermined%s; %s.",
              name, img.IntStep, p + 1, R[p], what, about, bound));
}
