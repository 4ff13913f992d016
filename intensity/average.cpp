// AVERAGE of curves: running moments per point of the first curve, every further
// curve scaled onto the running mean and splined onto its points, the points that
// a curve does not cover dropped.
#include "intensity/average.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "intensity/curvemerge.h"
#include "intensity/curves.h"
#include "intensity/rdfcurves.h"
#include "numerics/runstat.h"
#include "numerics/spline.h"

namespace {
// One point of the running average.
struct AvgPoint {
    // The moments of the values gathered at the first curve's abscissa s: the first curve's own
    // value, then one scaled and splined value from each further curve whose spline covers s.
    RunStat stat;
    double s = 0.0;
};

std::size_t Ix(long i)
{
    return static_cast<std::size_t>(i);
}

// spline_scale of the reference onto the data, with the traps held: a scale that
// fails, or that sums beyond the double range make useless, ends the run.
double ScaleOnto(int n, const double* x, const double* y, const GedCurve& ref,
                 const std::vector<double>& yref, const CurveRef& c, double& rms)
{
    double k = 0.0;
    int rc;
    {
        FpTrapsHeld held;
        rc = spline_scale(n, x, y, nullptr, ref.npts, ref.s.data(), yref.data(), &k, &rms);
    }
    if (rc != 0) Fatal(Msg("AVERAGE> Cannot scale %d-%d curve (ret=%d)!", c.cat + 1, c.curve + 1, rc));
    if (!std::isfinite(k) || !std::isfinite(rms))
        Fatal(Msg("AVERAGE> Scale of %d-%d curve is out of range!", c.cat + 1, c.curve + 1));
    return k;
}

// The values of the curve times k, splined.
void ScaledSpline(const GedCurve& c, const std::vector<double>& y, double k, CurveSplines& spl,
                  const CurveRef& ref)
{
    std::vector<double> v = MakeVec(c.npts);
    {
        FpTrapsHeld held;
        for (int j = 0; j < c.npts; j++) v[Ix(j)] = y[Ix(j)] * k;
    }
    // The products are checked only after the loop, so an overflow at any point ends the run
    // before a spline is built from non-finite values.
    for (int j = 0; j < c.npts; j++)
        if (!std::isfinite(v[Ix(j)]))
            Fatal(Msg("AVERAGE> Scale of %d-%d curve is out of range!", ref.cat + 1, ref.curve + 1));
    CurveSplinesMake(spl, c.npts, c.s.data(), v.data(), nullptr);
}

// Step 8: every source, the first included, against the result T.
void AverageRFactors(int nsrc, const CurveRef* src, const CurveRef& t, int kind)
{
    LogMsg(" Experimental %s-based R-factors...\n", MergeKindName(kind));
    RReport rep;
    for (int i = 0; i < nsrc; i++) {
        // The result is read afresh: a source may be the target itself.
        GedCurve& T = MergeSource(t, "AVERAGE");
        const std::vector<double>& y = MergeValues(T, kind);
        const std::vector<double>& sig = MergeSigmas(T, kind);
        GedCurve& c = MergeSource(src[i], "AVERAGE");
        double r;
        // The source c is fitted onto the result's values, as in the averaging loop; the spline at
        // 94 then gives its scaled value at each of T's points.
        const double k = ScaleOnto(T.npts, T.s.data(), y.data(), c, MergeValues(c, kind), src[i], r);
        LogMsg("  %d-%d: Scale=%f (Stdev=%f) ", src[i].cat + 1, src[i].curve + 1, k, r);
        CurveSplines spl;
        ScaledSpline(c, MergeValues(c, kind), k, spl, src[i]);
        RSums sums;
        for (int p = 0; p < T.npts; p++) {
            double v, unused;
            CurveSplinesAt(spl, T.s[Ix(p)], v, unused);
            // A deviation of 0 (all sources equal there) weighs nothing.
            double w = 0.0;
            // For example, a deviation of 0.5 gives the pair a weight of 4.
            if (sig[Ix(p)] != 0.0) {
                FpTrapsHeld held;
                w = 1.0 / (sig[Ix(p)] * sig[Ix(p)]);
            }
            FpTrapsHeld held;
            RSumsAdd(sums, y[Ix(p)], v, w);
        }
        RReportSource(rep, sums, src[i], "AVERAGE");
    }
    RReportEnd(rep);
}
} // namespace

int IntAverage(int nsrc, const CurveRef* src, int ntgt, const CurveRef* tgt, int kind,
               int fromSamples)
{
    if (kind != MergeInt && kind != MergeSms) Fatal("Unknown type of data for averaging!");
    MergeHeader("average", kind, fromSamples);
    if (nsrc < 2) Fatal("Data for averaging have not been found.");
    // Every source must share the category of src[0]; a mismatch in any of them ends the run.
    for (int i = 1; i < nsrc; i++)
        if (src[i].cat != src[0].cat)
            Fatal("AVERAGE> Averaging can be perfomred only for one category of curves.");
    MergeCheckTarget(ntgt, tgt, "AVERAGE");

    // One entry per point of the first curve, each holding that curve's value; later passes only
    // add values or drop entries, never add points.
    std::vector<AvgPoint> avg;
    {
        GedCurve& first = MergeSource(src[0], "AVERAGE");
        const std::vector<double>& y = MergeValues(first, kind);
        FatalOnAllocFail([&] { avg.resize(Ix(first.npts)); });
        for (int p = 0; p < first.npts; p++) {
            stat_init(avg[Ix(p)].stat);
            avg[Ix(p)].s = first.s[Ix(p)];
            stat_add(avg[Ix(p)].stat, y[Ix(p)]);
        }
    }
    std::vector<double> s, mean;
    for (int i = 1; i < nsrc; i++) {
        // n and the s and mean vectors are taken anew each pass because the trimming at 164 may
        // have shrunk avg. The next curve is then fitted to the mean so far; the third curve, for
        // example, is scaled onto the mean of the first two at the points still kept.
        const int n = static_cast<int>(avg.size());
        s = MakeVec(n);
        mean = MakeVec(n);
        for (int p = 0; p < n; p++) {
            s[Ix(p)] = avg[Ix(p)].s;
            mean[Ix(p)] = avg[Ix(p)].stat.mean;
        }
        GedCurve& c = MergeSource(src[i], "AVERAGE");
        const std::vector<double> y = MergeValues(c, kind);  // the source stays as it is
        double r;
        const double k = ScaleOnto(n, s.data(), mean.data(), c, y, src[i], r);
        LogMsg(" Scaling %d-%d curve with respect to %d-%d curve: Scale=%f (Stdev=%f)\n",
               src[i].cat + 1, src[i].curve + 1, src[0].cat + 1, src[0].curve + 1, k, r);
        CurveSplines spl;
        ScaledSpline(c, y, k, spl, src[i]);
        std::vector<AvgPoint> kept;
        FatalOnAllocFail([&] { kept.reserve(avg.size()); });
        // A point outside the spline's cover is dropped for good, so the result spans only the s
        // that every source reaches. If the first curve runs from 2 to 30 and a later one from 4
        // to 28, the points below 4 and above 28 are removed and their count is logged.
        for (AvgPoint& a : avg) {
            if (!CurveSplinesCover(spl, a.s)) continue;
            double v, unused;
            CurveSplinesAt(spl, a.s, v, unused);
            stat_add(a.stat, v);
            // The value is added before the copy, so the kept entry carries the new moment.
            kept.push_back(a);
        }
        if (kept.size() < avg.size())
            LogMsg("Trimming original data on %d point(s)\n", static_cast<int>(avg.size() - kept.size()));
        avg = std::move(kept);
    }

    const int n = static_cast<int>(avg.size());
    s = MakeVec(n);
    mean = MakeVec(n);
    std::vector<double> sd = MakeVec(n);
    for (int p = 0; p < n; p++) {
        RunStat& st = avg[Ix(p)].stat;
        // The running moments are finished only here, once all sources are in; a slightly negative
        // variance is clamped to 0 before its square root.
        stat_finish(st);
        s[Ix(p)] = avg[Ix(p)].s;
        mean[Ix(p)] = st.mean;
        sd[Ix(p)] = std::sqrt(std::max(st.var, 0.0));
    }
    const CurveRef t = MergeTarget(nsrc, src, ntgt, tgt, kind, "averaged");
    MergeFill(t, kind, fromSamples, n, s.data(), mean.data(), sd.data());
    // The R-factors need the result already stored by MergeFill, since AverageRFactors reads T
    // back through MergeSource.
    AverageRFactors(nsrc, src, t, kind);
    return 0;
}

int AverageCommand(const InpLine& line)
{
    int kind = 0, fromSamples = 0;
    // The line sets kind and fromSamples; its ranges become the sources and its targets the
    // targets.
    MergeCommandMode(line, kind, fromSamples);
    return IntAverage(line.nrange(), line.ranges.data(), line.ntarget(), line.targets.data(), kind,
                      fromSamples);
}
