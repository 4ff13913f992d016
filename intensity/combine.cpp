// COMBINE of curves: pairwise scales of every two curves, the scale of each curve
// along its shortest path to the first in the graph whose edges weigh the misfit of
// a pair, and the weighted merge of the scaled curves over the union of their s.
#include "intensity/combine.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "intensity/curvemerge.h"
#include "intensity/curves.h"
#include "intensity/rdfcurves.h"
#include "numerics/graph.h"
#include "numerics/machar.h"
#include "numerics/spline.h"
#include "numerics/vector.h"

namespace {
// The sigma of a merged point that a single curve covers: no spread is known there.
constexpr double LoneSigma = 1e99;
// Size of the path text of a curve's scale, terminating zero included.
constexpr std::size_t PathTextSize = 1004;

std::size_t Ix(long i)
{
    return static_cast<std::size_t>(i);
}

// Step 3: K[i][j] maps curve j onto curve i, W[i][j] weighs that edge; a pair
// without overlap has no usable edge (K 0, W the largest double).
void PairScales(int n, const CurveRef* src, int kind, RealMat& K, RealMat& W)
{
    LogPrint(" Scaling curves...\n");
    const double none = MathInfo.xmax;
    for (int i = 0; i < n; i++) {
        for (int j = i + 1; j < n; j++) {
            GedCurve& ci = MergeSource(src[i], "COMBINE");
            GedCurve& cj = MergeSource(src[j], "COMBINE");
            double k = 0.0, r = 0.0;
            int rc;
            {
                FpTrapsHeld held;  // sums beyond the double range are refused below
                rc = spline_scale(ci.npts, ci.s.data(), MergeValues(ci, kind).data(), nullptr,
                                  cj.npts, cj.s.data(), MergeValues(cj, kind).data(), &k, &r);
            }
            const int ai = src[i].cat + 1, bi = src[i].curve + 1;
            const int aj = src[j].cat + 1, bj = src[j].curve + 1;
            LogMsg("  %d-%d/%d-%d: Scale=%f (Stdev=%f)\n", aj, bj, ai, bi, k, r);
            if (rc == 2) {
                K[i][j] = K[j][i] = 0.0;
                W[i][j] = W[j][i] = none;
                continue;
            }
            if (rc != 0)
                Fatal(Msg("COMBINE> Cannot scale curve %d-%d with respect to %d-%d (ret=%d)", aj, bj,
                          ai, bi, rc));
            if (k == 0.0)
                Fatal(Msg("COMBINE> Cannot scale curve %d-%d with respect to %d-%d: scale is zero!",
                          aj, bj, ai, bi));
            double inv, wij, wji;
            {
                FpTrapsHeld held;
                inv = 1.0 / k;
                wij = (r / k) * (r / k);
                wji = (r * k) * (r * k);
            }
            // A path may add the weights, so each must stay below the largest double.
            if (!std::isfinite(k) || !std::isfinite(inv) || !(wij < none) || !(wji < none))
                Fatal(Msg("COMBINE> Cannot scale curve %d-%d with respect to %d-%d: scale %e is out "
                          "of range!",
                          aj, bj, ai, bi, k));
            K[i][j] = k;
            K[j][i] = inv;
            W[i][j] = wij;
            W[j][i] = wji;
        }
    }
}

// Step 4: the scale of every curve along its shortest path from the first.
std::vector<double> CurveScales(int n, const CurveRef* src, const RealMat& K, const RealMat& W)
{
    std::vector<double> scale = MakeVec(n, 1.0), dist = MakeVec(n);
    std::vector<int> pred;
    FatalOnAllocFail([&] { pred.assign(Ix(n), 0); });
    for (int c = 0; c < n; c++) {
        LogMsg("  %d-%d: ", src[c].cat + 1, src[c].curve + 1);
        if (c > 0) {
            dijkstra(W, n, 0, dist.data(), pred.data());
            // No chain of overlapping curves reaches it: there is no scale to give it.
            if (!(dist[Ix(c)] < MathInfo.xmax))
                Fatal(Msg("COMBINE> Curve %d-%d is linked to %d-%d by no chain of overlapping "
                          "curves: its scale cannot be found.",
                          src[c].cat + 1, src[c].curve + 1, src[0].cat + 1, src[0].curve + 1));
            char path[PathTextSize], step[32];
            std::snprintf(path, sizeof path, "%d", c + 1);
            int node = c;
            double sc = 1.0;
            // A shortest path visits each curve at most once.
            for (int hops = 0; hops < n; hops++) {
                const int p = pred[Ix(node)];
                {
                    FpTrapsHeld held;
                    sc *= K[p][node];
                }
                std::snprintf(step, sizeof step, "<-%d", p + 1);
                StrLCat(path, step, sizeof path);
                if (p == 0) break;
                node = p;
            }
            if (!std::isfinite(sc) || sc == 0.0)
                Fatal(Msg("COMBINE> The scale of curve %d-%d is out of range.", src[c].cat + 1,
                          src[c].curve + 1));
            scale[Ix(c)] = sc;
            LogMsg("%s  D=%f ", path, dist[Ix(c)]);
        }
        LogMsg("Scale=%f\n", scale[Ix(c)]);
    }
    return scale;
}

// Step 5: the scaled curves merged at every grid point.
std::vector<MergedPoint> MergePoints(int n, const CurveRef* src, int kind,
                                     const std::vector<double>& grid,
                                     const std::vector<double>& scale)
{
    std::vector<CurveSplines> spl(Ix(n));
    std::vector<int> hasSig(Ix(n));
    for (int c = 0; c < n; c++) {
        GedCurve& cv = MergeSource(src[c], "COMBINE");
        hasSig[Ix(c)] = MergeHasSigmas(cv, kind) == 1;
        CurveSplinesMake(spl[Ix(c)], cv.npts, cv.s.data(), MergeValues(cv, kind).data(),
                         MergeSigmas(cv, kind).data());
    }
    std::vector<MergedPoint> out;
    FatalOnAllocFail([&] { out.resize(grid.size()); });
    std::vector<double> vs = MakeVec(n), ws = MakeVec(n);
    std::vector<int> who;
    FatalOnAllocFail([&] { who.resize(Ix(n)); });
    for (std::size_t p = 0; p < grid.size(); p++) {
        const double s = grid[p];
        out[p].s = s;
        int used = 0;
        for (int c = 0; c < n; c++) {
            if (!CurveSplinesCover(spl[Ix(c)], s)) continue;
            double v, sig;
            CurveSplinesAt(spl[Ix(c)], s, v, sig);
            FpTrapsHeld held;
            vs[Ix(used)] = v * scale[Ix(c)];
            ws[Ix(used)] = hasSig[Ix(c)] ? sig * scale[Ix(c)] : 1.0;
            who[Ix(used)] = c;
            used++;
        }
        if (used == 1) {
            out[p].value = vs[0];
            out[p].sigma = LoneSigma;
            continue;
        }
        // Overlapping curves are weighed by 1/sigma^2, which must exist.
        for (int m = 0; m < used; m++) {
            const double sig = ws[Ix(m)];
            if (!MergeWeight(sig, ws[Ix(m)])) {
                const CurveRef& r = src[who[Ix(m)]];
                Fatal(Msg("COMBINE> Curve %d-%d: standard deviation %e at s=%f cannot weigh the "
                          "overlapping curves.",
                          r.cat + 1, r.curve + 1, sig, s));
            }
        }
        FpTrapsHeld held;
        double W = 0.0, wv = 0.0;
        for (int m = 0; m < used; m++) {
            W += ws[Ix(m)];
            wv += ws[Ix(m)] * vs[Ix(m)];
        }
        const double value = wv / W;
        double spread = 0.0;
        for (int m = 0; m < used; m++) spread += ws[Ix(m)] * (vs[Ix(m)] - value) * (vs[Ix(m)] - value);
        // Every weight is above 0 here, so all the curves count.
        const double mm = static_cast<double>(used);
        out[p].value = value;
        out[p].sigma = std::sqrt(spread / ((mm - 1.0) * W / mm));
    }
    for (const MergedPoint& m : out)
        if (!std::isfinite(m.value) || !std::isfinite(m.sigma))
            Fatal(Msg("COMBINE> The combined curve is out of range at s=%f.", m.s));
    return out;
}

// Step 7: every source at its own points against the merged curve.
void CombineRFactors(int n, const CurveRef* src, int kind, const std::vector<MergedPoint>& merged,
                     const std::vector<double>& grid)
{
    LogMsg(" Experimental %s-based R-factors...\n", MergeKindName(kind));
    const int ng = static_cast<int>(merged.size());
    std::vector<double> my = MakeVec(ng);
    for (int p = 0; p < ng; p++) my[Ix(p)] = merged[Ix(p)].value;
    RReport rep;
    for (int c = 0; c < n; c++) {
        LogMsg("  %d-%d: ", src[c].cat + 1, src[c].curve + 1);
        GedCurve& cv = MergeSource(src[c], "COMBINE");
        const std::vector<double>& y = MergeValues(cv, kind);
        double k = 0.0, r = 0.0;
        int rc;
        {
            FpTrapsHeld held;
            rc = spline_scale(ng, grid.data(), my.data(), nullptr, cv.npts, cv.s.data(), y.data(), &k,
                              &r);
        }
        if (rc != 0)
            Fatal(Msg("COMBINE> Cannot scale %d-%d curve (ret=%d)!", src[c].cat + 1, src[c].curve + 1, rc));
        LogMsg("Scale=%f (Stdev=%f) ", k, r);
        RSums sums;
        for (int q = 0; q < cv.npts; q++) {
            const long p = MergedGridFind(grid, cv.s[Ix(q)]);
            if (p < 0) Fatal(Msg("Cannot find combined data for s=%f", cv.s[Ix(q)]));
            const MergedPoint& m = merged[Ix(p)];
            FpTrapsHeld held;
            const double w = m.sigma == 0.0 ? 0.0 : 1.0 / (m.sigma * m.sigma);
            RSumsAdd(sums, m.value, k * y[Ix(q)], w);
        }
        RReportSource(rep, sums, src[c], "COMBINE");
    }
    RReportEnd(rep);
}
} // namespace

int IntCombine(int nsrc, const CurveRef* src, int ntgt, const CurveRef* tgt, int kind,
               int fromSamples)
{
    if (kind != MergeInt && kind != MergeSms) Fatal("Unknown type of data for combining!");
    MergeHeader("combine", kind, fromSamples);
    if (nsrc < 2) Fatal("Data for combining have not been found.");
    MergeCheckTarget(ntgt, tgt, "COMBINE");

    std::vector<double> grid;
    for (int c = 0; c < nsrc; c++) {
        GedCurve& cv = MergeSource(src[c], "COMBINE");
        if (c == 0)
            FatalOnAllocFail([&] { grid.assign(cv.s.begin(), cv.s.begin() + cv.npts); });
        else
            MergedGridAdd(grid, cv.s.data(), cv.npts);
    }
    RealMat K = dmatrix(0, nsrc - 1, 0, nsrc - 1), W = dmatrix(0, nsrc - 1, 0, nsrc - 1);
    PairScales(nsrc, src, kind, K, W);
    const std::vector<double> scale = CurveScales(nsrc, src, K, W);
    const std::vector<MergedPoint> merged = MergePoints(nsrc, src, kind, grid, scale);

    const int n = static_cast<int>(merged.size());
    std::vector<double> v = MakeVec(n), sig = MakeVec(n);
    for (int p = 0; p < n; p++) {
        v[Ix(p)] = merged[Ix(p)].value;
        sig[Ix(p)] = merged[Ix(p)].sigma;
    }
    const CurveRef t = MergeTarget(nsrc, src, ntgt, tgt, kind, "combined");
    MergeFill(t, kind, fromSamples, n, grid.data(), v.data(), sig.data());
    CombineRFactors(nsrc, src, kind, merged, grid);
    return 0;
}

int CombineCommand(const InpLine& line)
{
    int kind = 0, fromSamples = 0;
    MergeCommandMode(line, kind, fromSamples);
    return IntCombine(line.nrange(), line.ranges.data(), line.ntarget(), line.targets.data(), kind,
                      fromSamples);
}
