// Curvista's automatic shifts: intensities stacked upwards, delta intensities below
// them, sM(s) curves stacked upwards and delta sM(s) below everything.
#include "tools/curvista/shifts.h"

#include <cstdio>

namespace {
// Parts of the first curve's range added to the shifts of each pass.
constexpr double RangeIntensity = 0.2;
// Negative parts move the two delta passes further down: with a first range of 10, a delta
// intensity is placed 5 below its fit against the buffer, and a delta sM(s) 10 below.
constexpr double RangeDeltaIntensity = -0.5;
constexpr double RangeSms = 0.5;
constexpr double RangeDeltaSms = -1.0;

// These are the types stacked upwards in pass 0 of AutoShifts; delta intensity waits for pass 1
// and the sM(s) types for pass 2.
bool IntensityLike(unsigned bit)
{
    return bit == TypeInt || bit == TypeBgl || bit == TypeRbgl || bit == TypeLint ||
           bit == TypeLbgl || bit == TypeRint || bit == TypeTint;
}

// Takes the curve's own bounds from its values that may enter a range. Then, at each such point
// that buffered curves span, it takes the gap d from the point to their lowest (below) or highest
// (above) interpolated ordinate. The shift is the smallest d below and the largest d above.
// Example above: gaps 2 and 0.5 give 2. The first gap is taken whatever its sign, so a curve lying
// clear of the buffer everywhere is moved back until it touches.
int ShiftBuf(CurveBuf& buf, int n, const double* x, const double* y, double& min, double& max,
             double& shift, bool below)
{
    std::printf("bcs> n=%d Nbuf=%d\n", n, static_cast<int>(buf.size()));
    // The seeds stay crossed (min above max) when no value enters a range, and AutoShifts reads
    // that as a range of 0.
    min = BufNoMin;
    max = BufNoMax;
    for (int i = 0; i < n; i++) {
        if (!EntersRange(y[i])) continue;
        if (y[i] < min) min = y[i];
        if (y[i] > max) max = y[i];
    }
    shift = 0.0;
    if (buf.empty()) return 0;
    bool any = false;
    for (int i = 0; i < n; i++) {
        if (!EntersRange(y[i])) continue;
        double lo = 0, hi = 0;
        int count = 0;
        if (CurveBufMinMax(buf, x[i], lo, hi, count)) return 1;
        // No buffered curve spans this abscissa, so the point sets no bound.
        if (count == 0) continue;
        double d = below ? lo - y[i] : hi - y[i];
        if (!EntersRange(d)) continue;
        if (!any || (below ? d < shift : d > shift)) shift = d;
        any = true;
    }
    return 0;
}
}  // namespace

void AddCurveBuf(CurveBuf& buf, int n, const double* x, const double* y, double shift)
{
    if (n < 2) return;
    CurveBufEntry e;
    e.n = n;
    // The cached interval starts as the whole curve, so the first look-up bisects all of it.
    e.lo = 0;
    e.hi = n - 1;
    e.x.assign(x, x + n);
    e.y.resize(n);
    for (int i = 0; i < n; i++) e.y[i] = y[i] + shift;
    buf.push_back(std::move(e));
}

int CurveBufMinMax(CurveBuf& buf, double x, double& min, double& max, int& count)
{
    min = BufNoMin;
    max = BufNoMax;
    count = 0;
    for (CurveBufEntry& e : buf) {
        const std::vector<double>& a = e.x;
        if (!(x >= a[0] && a[e.n - 1] >= x)) continue;
        // Start from the interval of the last look-up: curves are walked in order.
        int lo, hi;
        if (a[e.lo] < x && x < a[e.hi]) {
            lo = e.lo;
            hi = e.hi;
        } else if (x <= a[e.lo]) {
            lo = 0;
            hi = e.lo + 1;
        } else {
            lo = e.hi - 1;
            hi = e.n - 1;
        }
        while (hi - lo > 1) {
            int mid = (lo + hi) / 2;
            if (a[mid] > x) hi = mid;
            else lo = mid;
        }
        e.lo = lo;
        e.hi = hi;
        double step = a[hi] - a[lo];
        // Two equal abscissae around x would divide by zero, so the look-up ends with an error.
        if (step == 0.0) {
            std::fprintf(stderr, "linear interpolation: step error.");
            return 1;
        }
        double slope = (e.y[hi] - e.y[lo]) / step;
        // This is y[hi] + slope*(x - a[hi]); with a = 0, 2, y = 1, 5 and x = 0.5 the slope is 2
        // and v = 2.
        double v = e.y[hi] - slope * a[hi] + slope * x;
        if (v < min) min = v;
        if (v > max) max = v;
        count++;
    }
    return 0;
}

int ShiftBelowBuf(CurveBuf& buf, int n, const double* x, const double* y, double& min,
                  double& max, double& shift)
{
    return ShiftBuf(buf, n, x, y, min, max, shift, true);
}

int ShiftAboveBuf(CurveBuf& buf, int n, const double* x, const double* y, double& min,
                  double& max, double& shift)
{
    return ShiftBuf(buf, n, x, y, min, max, shift, false);
}

int AutoShifts(const CurvistaSettings& s, CurveData& data, const std::vector<int>& dataGroup, int g,
               int d)
{
    const std::vector<KeptColumn>& cols = data.columns.kept;
    const int ncol = static_cast<int>(cols.size());
    CurveBuf buf;
    // There are five passes over the sets of group g. Pass 0 stacks intensity-like columns
    // upwards, 1 puts delta intensities below, 2 stacks the sM(s) types, 3 puts delta sM(s) below,
    // and 4 zeroes the shift of the columns that s.DeviationsOnTheirCurve accepts. One buffer is
    // kept across all passes, so each curve is fitted against all placed before it.
    for (int pass = 0; pass <= 4; pass++) {
        // The range is that of the first curve placed in each pass, and it scales the factor for
        // every later curve of the pass.
        bool haveRange = false;
        double range = 0.0;
        for (std::size_t i = 0; i < data.sets.size(); i++) {
            PlotSet& set = data.sets[i];
            if (set.group != g) continue;
            bool haveShared = false;
            double shared = 0.0;
            for (int k = 1; k < ncol; k++) {
                if (dataGroup[k] != d) continue;
                unsigned bit = cols[k].bit;
                if (pass == 4) {
                    if (s.DeviationsOnTheirCurve(bit)) set.shift[k] = 0.0;
                    continue;
                }
                bool stacked = (pass == 0 && IntensityLike(bit)) ||
                               (pass == 2 && (bit == TypeSms || bit == TypeTsms));
                bool below = (pass == 1 && bit == TypeDint) || (pass == 3 && bit == TypeDsms);
                if (!stacked && !below) continue;
                const double factor = pass == 0   ? RangeIntensity
                                      : pass == 1 ? RangeDeltaIntensity
                                      : pass == 2 ? RangeSms
                                                  : RangeDeltaSms;
                // The stacked columns of one set share the shift found for its first one; each
                // below column gets its own.
                if (!(stacked && haveShared)) {
                    double mn = 0, mx = 0, sh = 0;
                    int rc = stacked ? ShiftAboveBuf(buf, set.npts, set.values[0].data(),
                                                     set.values[k].data(), mn, mx, sh)
                                     : ShiftBelowBuf(buf, set.npts, set.values[0].data(),
                                                     set.values[k].data(), mn, mx, sh);
                    if (rc) return 1;
                    if (!haveRange) {
                        // A curve without a value that may enter a range has none.
                        range = mx >= mn ? mx - mn : 0.0;
                        haveRange = true;
                    }
                    // For example, sh = 3 with range 10 in pass 0 gives 3 + 0.2*10 = 5; sh = -2 in
                    // pass 1 gives -2 - 5 = -7.
                    shared = sh + factor * range;
                    haveShared = stacked;
                }
                set.shift[k] = shared;
                std::printf("%s (%d-%d)> i=%d, j=%d, k=%d, l=%d (shift=%f)\n",
                            CurveTypeInfo[cols[k].row].name, set.first, set.second, g, d,
                            static_cast<int>(i), k, set.shift[k]);
                // The curve is added with its shift, so the next curve clears it where it is
                // drawn.
                AddCurveBuf(buf, set.npts, set.values[0].data(), set.values[k].data(), set.shift[k]);
            }
        }
    }
    // A shiftmult of 0 counts as 1. The scaling comes after all passes, so the spacing against the
    // buffer is unscaled, and the zeros of pass 4 stay zero.
    const double mult = s.shiftmult == 0.0 ? 1.0 : s.shiftmult;
    std::printf("shiftMult=%f\n", mult);
    for (PlotSet& set : data.sets) {
        if (set.group != g) continue;
        for (int k = 1; k < ncol; k++) {
            if (dataGroup[k] != d) continue;
            set.shift[k] *= mult;
            std::printf("%s (%d-%d) AutoShift=%f\n", CurveTypeInfo[cols[k].row].name, set.first,
                        set.second, set.shift[k]);
        }
    }
    return 0;
}
