// Wedge processing. The area search follows the idea of region growing with a
// two-sample test: a corner move is kept when the grown or shifted polygon has the
// same variance (F test) and the same mean (Welch's t statistic) as the area so far.
#include "image/wedgeproc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "image/imgrec.h"
#include "image/polygon.h"
#include "image/tiffread.h"
#include "image/tiffwrite.h"
#include "image/wedge.h"
#include "numerics/distrib.h"
#include "numerics/planewalk.h"

namespace {
// Distance of the first corners from the centre, along the axes.
constexpr long HalfDiagonal = 10;
// Two centres closer than this squared distance (pixels^2) are too close.
constexpr double MinCentreDist2 = 10.0;
// Length of every corner move.
constexpr long Step = 5;
// Passes of the area search.
constexpr int SearchPassMax = 50;
// Probability of the F quantile and the two-sided t quantile of the test.
constexpr double TestProbability = 0.95;
// Pixels this many standard deviations or more from the mean are outliers.
constexpr double RejectSigmas = 2.0;
// Densities printed per line in the list of standard densities.
constexpr int DensitiesPerLine = 7;
// The frame of the job's report.
constexpr const char* Rule70 = "----------------------------------------------------------------------\n";

// Count, mean and variance (with n - 1; 0 below two pixels) of pixels.
struct Sample {
    long n = 0;
    double mean = 0.0;
    double var = 0.0;
};

// The statistics kept for each area while the job runs.
struct AreaStat {
    long n = 0;
    double mean = 0.0;
    double sd = 0.0;
};

// Calls fn(row, column) for every pixel of the spans that lies in the image.
template <class Fn>
void ForSpans(const ImgRec& img, long first, long last, const std::vector<long>& s,
              const std::vector<long>& e, Fn&& fn)
{
    const long lo = std::max(first, 0L), hi = std::min(last, img.ImageLength - 1);
    for (long j = lo; j <= hi; j++) {
        const std::size_t r = static_cast<std::size_t>(j);
        for (long x = std::max(s[r], 0L); x <= std::min(e[r], img.ImageWidth - 1); x++)
            fn(r, static_cast<std::size_t>(x));
    }
}

Sample SpanSample(const ImgRec& img, long first, long last, const std::vector<long>& s,
                  const std::vector<long>& e)
{
    Sample out;
    double sum = 0.0;
    ForSpans(img, first, last, s, e, [&](std::size_t r, std::size_t c) {
        sum += img.pixels[r][c];
        out.n++;
    });
    if (out.n == 0) return out;
    out.mean = sum / out.n;
    double ss = 0.0;
    ForSpans(img, first, last, s, e, [&](std::size_t r, std::size_t c) {
        const double d = img.pixels[r][c] - out.mean;
        ss += d * d;
    });
    if (out.n > 1) out.var = ss / (out.n - 1);
    return out;
}

// Fills the area's spans from its corners.
void FillArea(WedgeArea& a, long rows)
{
    PolygonFill(a.cornerCount, a.cornerX, a.cornerY, &a.firstRow, &a.lastRow, rows, a.spanStart.data(),
                a.spanEnd.data());
}

// The test of a trial polygon t against the area's statistics: true when both its
// variance and its mean are the same. Below three pixels there are no degrees of
// freedom for the mean test and the move is refused. Equal zero variances compare
// as a ratio 1, one zero variance against a non-zero one as an infinite ratio; with
// both variances 0 the means must be equal.
bool SameStatistics(const Sample& t, const AreaStat& ref)
{
    if (t.n < 3) return false;
    const double inf = std::numeric_limits<double>::infinity();
    const double s2 = ref.sd * ref.sd;
    double q, ratio;
    if (t.var > s2) {
        q = fdist_quantile(static_cast<double>(ref.n), static_cast<double>(t.n), TestProbability);
        ratio = s2 > 0.0 ? t.var / s2 : inf;
    } else {
        q = fdist_quantile(static_cast<double>(t.n), static_cast<double>(ref.n), TestProbability);
        ratio = t.var > 0.0 ? s2 / t.var : (s2 > 0.0 ? inf : 1.0);
    }
    if (ratio > q) return false;
    const double tq = tdist_quantile(static_cast<double>(t.n - 2), TestProbability);
    const double e = std::sqrt(t.var / t.n + s2 / ref.n);
    const double diff = std::fabs(t.mean - ref.mean);
    if (e == 0.0) return diff == 0.0;
    return !(diff / e > tq);
}

struct SearchState {
    ImgRec& img;
    std::vector<AreaStat>& stats;
    std::vector<long> spanStart, spanEnd;  // the trial polygon
};

// Tries the moves of corner j of area k in order and keeps the first that passes;
// true when one was kept.
bool MoveCorner(SearchState& st, std::size_t k, int j, long cx, long cy)
{
    WedgeArea& a = WedgeAreas[k];
    const long x0 = a.cornerX[j], y0 = a.cornerY[j];
    long tx[5], ty[5];
    int trials = 0;
    const double d = std::hypot(static_cast<double>(x0 - cx), static_cast<double>(y0 - cy));
    if (d > 0.0) {
        // Step pixels farther from the centre on the same line.
        const double f = d / Step;
        tx[trials] = static_cast<long>(std::trunc((x0 * (f + 1.0) - cx) / f));
        ty[trials] = static_cast<long>(std::trunc((y0 * (f + 1.0) - cy) / f));
        trials++;
    }
    const long dx[4] = {Step, -Step, Step, -Step}, dy[4] = {Step, Step, -Step, -Step};
    for (int i = 0; i < 4; i++) {
        tx[trials] = x0 + dx[i];
        ty[trials] = y0 + dy[i];
        trials++;
    }
    for (int t = 0; t < trials; t++) {
        const long x = tx[t], y = ty[t];
        if (x < 0 || x >= st.img.ImageWidth || y < 0 || y >= st.img.ImageLength) continue;
        a.cornerX[j] = x;
        a.cornerY[j] = y;
        bool ok = polygon_convexity(a.cornerX, a.cornerY, a.cornerCount) != -1;
        for (std::size_t o = 0; ok && o < WedgeAreas.size(); o++) {
            const WedgeArea& b = WedgeAreas[o];
            if (o != k && in_convex_polygon(b.cornerCount, b.cornerX, b.cornerY, static_cast<double>(x),
                                            static_cast<double>(y)))
                ok = false;
        }
        Sample s;
        if (ok) {
            long first, last;
            PolygonFill(a.cornerCount, a.cornerX, a.cornerY, &first, &last, st.img.ImageLength,
                        st.spanStart.data(), st.spanEnd.data());
            s = SpanSample(st.img, first, last, st.spanStart, st.spanEnd);
            ok = SameStatistics(s, st.stats[k]);
        }
        if (!ok) {
            a.cornerX[j] = x0;
            a.cornerY[j] = y0;
            continue;
        }
        AreaStat& r = st.stats[k];
        if (s.var < r.sd * r.sd) {
            r.mean = s.mean;
            r.sd = std::sqrt(s.var);
        }
        r.n = s.n;
        return true;
    }
    return false;
}

// One pass over every corner of every area; true when a corner moved.
bool SearchPass(SearchState& st)
{
    bool changed = false;
    for (std::size_t k = 0; k < WedgeAreas.size(); k++) {
        WedgeArea& a = WedgeAreas[k];
        long sx = 0, sy = 0;
        for (int j = 0; j < a.cornerCount; j++) {
            sx += a.cornerX[j];
            sy += a.cornerY[j];
        }
        const long cx = sx / 4, cy = sy / 4;
        a.centreX = cx;
        a.centreY = cy;
        for (int j = 0; j < a.cornerCount; j++)
            if (MoveCorner(st, k, j, cx, cy)) changed = true;
    }
    return changed;
}

// The areas of the job: placed along the middle row, around their centres, or as
// given, each with row spans of the image's length; every corner in the image.
void PlaceAreas(const ImgRec& img)
{
    const std::size_t rows = static_cast<std::size_t>(img.ImageLength);
    // Areas that do not match the pairs one to one cannot have come from a field:
    // they are placed anew, as without centres.
    if (!WedgeByCentre || WedgeAreas.size() != static_cast<std::size_t>(WedgeNum)) {
        FatalOnAllocFail([&] { WedgeAreas.assign(static_cast<std::size_t>(WedgeNum), WedgeArea{}); });
        const long step = img.ImageWidth / WedgeNum;
        for (std::size_t k = 0; k < WedgeAreas.size(); k++) {
            WedgeAreas[k].centreY = img.ImageLength / 2;
            WedgeAreas[k].centreX = step / 2 + static_cast<long>(k) * step;
        }
    }
    for (WedgeArea& a : WedgeAreas) {
        a.cornerCount = 4;
        FatalOnAllocFail([&] {
            a.spanStart.assign(rows, 0);
            a.spanEnd.assign(rows, -1);
        });
    }
    if (!WedgeByCorners) {
        double closest = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < WedgeAreas.size(); i++)
            for (std::size_t k = i + 1; k < WedgeAreas.size(); k++) {
                const double dx = static_cast<double>(WedgeAreas[i].centreX - WedgeAreas[k].centreX);
                const double dy = static_cast<double>(WedgeAreas[i].centreY - WedgeAreas[k].centreY);
                closest = std::min(closest, dx * dx + dy * dy);
            }
        if (closest < MinCentreDist2) Fatal("Wedge areas are too close to each other.");
        for (WedgeArea& a : WedgeAreas) {
            const long cx = a.centreX, cy = a.centreY;
            const long xs[4] = {cx + HalfDiagonal, cx, cx - HalfDiagonal, cx};
            const long ys[4] = {cy, cy + HalfDiagonal, cy, cy - HalfDiagonal};
            for (int i = 0; i < 4; i++) {
                a.cornerX[i] = xs[i];
                a.cornerY[i] = ys[i];
            }
        }
    }
    for (const WedgeArea& a : WedgeAreas)
        for (int i = 0; i < a.cornerCount; i++)
            if (a.cornerX[i] < 0 || a.cornerX[i] >= img.ImageWidth || a.cornerY[i] < 0 ||
                a.cornerY[i] >= img.ImageLength)
                Fatal("Wedge is too small.");
}

// The final statistics on a copy of the image: outliers of each area are set to 0
// and left out. An area all of whose pixels would be outliers (one value throughout,
// whose standard deviation 0 makes every pixel one) keeps them all.
void FinalStatistics(const ImgRec& img, ImgRec& work, std::vector<AreaStat>& stats)
{
    for (std::size_t k = 0; k < WedgeAreas.size(); k++) {
        WedgeArea& a = WedgeAreas[k];
        FillArea(a, img.ImageLength);
        const double limit = RejectSigmas * stats[k].sd;
        const double mean = stats[k].mean;
        long pixels = 0, outliers = 0;
        ForSpans(work, a.firstRow, a.lastRow, a.spanStart, a.spanEnd, [&](std::size_t r, std::size_t c) {
            pixels++;
            if (!(std::fabs(work.pixels[r][c] - mean) < limit)) outliers++;
        });
        if (outliers == pixels) continue;
        ForSpans(work, a.firstRow, a.lastRow, a.spanStart, a.spanEnd, [&](std::size_t r, std::size_t c) {
            std::uint32_t& v = work.pixels[r][c];
            if (!(std::fabs(v - mean) < limit)) {
                v = 0;
                stats[k].n--;
            }
        });
    }
    for (std::size_t k = 0; k < WedgeAreas.size(); k++) {
        const WedgeArea& a = WedgeAreas[k];
        AreaStat& st = stats[k];
        double sum = 0.0;
        ForSpans(work, a.firstRow, a.lastRow, a.spanStart, a.spanEnd, [&](std::size_t r, std::size_t c) {
            sum += work.pixels[r][c];
        });
        st.mean = st.n > 0 ? sum / st.n : 0.0;
        double ss = 0.0;
        ForSpans(work, a.firstRow, a.lastRow, a.spanStart, a.spanEnd, [&](std::size_t r, std::size_t c) {
            const std::uint32_t v = work.pixels[r][c];
            if (v != 0) ss += (v - st.mean) * (v - st.mean);
        });
        // A single pixel has no spread.
        st.sd = st.n > 1 ? std::sqrt(ss / (st.n - 1)) : 0.0;
    }
}
} // namespace

void WedgeProcess(ImgRec& image)
{
    const char* name = image.name.c_str();
    std::printf("Processing wedge image %s ....", name);
    std::fflush(stdout);
    LogPrint("\n");
    LogMsg("Processing wedge image %s\n", name);
    LogPrint(Rule70);
    if (WedgeNum == 0) Fatal("Wedge data have been not found.");
    LogPrint(" Standard density values: \n");
    for (int k = 0; k < WedgeNum; k++) {
        LogMsg(" %f", WedgeDStd[static_cast<std::size_t>(k)]);
        if ((k + 1) % DensitiesPerLine == 0) LogPrint("\n");
    }
    LogPrint("\n\n");
    if (!image.loaded) ImgReadPixels(image);

    std::vector<AreaStat> stats;
    FatalOnAllocFail([&] { stats.assign(static_cast<std::size_t>(WedgeNum), AreaStat{}); });
    PlaceAreas(image);

    LogPrint("Initial areas info: \n");
    LogPrint("  \n");
    for (std::size_t k = 0; k < WedgeAreas.size(); k++) {
        WedgeArea& a = WedgeAreas[k];
        FillArea(a, image.ImageLength);
        const Sample s = SpanSample(image, a.firstRow, a.lastRow, a.spanStart, a.spanEnd);
        stats[k] = {s.n, s.mean, std::sqrt(s.var)};
        LogMsg(" %3d  Tav=%f  Stdev=%f  [%ld points] \n", static_cast<int>(k + 1), s.mean, stats[k].sd, s.n);
    }

    int passes = 0;
    bool exceeded = false;
    if (Cfg.MoveWedArea != 0) {
        SearchState st{image, stats, {}, {}};
        FatalOnAllocFail([&] {
            st.spanStart.assign(static_cast<std::size_t>(image.ImageLength), 0);
            st.spanEnd.assign(static_cast<std::size_t>(image.ImageLength), -1);
        });
        for (;;) {
            if (passes == SearchPassMax) {
                exceeded = true;
                break;
            }
            passes++;
            if (!SearchPass(st)) break;
        }
    }
    LogPrint("\n");
    if (exceeded) {
        LogMsg(" Number of iterations (%d) exceeded. \n", SearchPassMax);
        LogPrint(" Search of areas stoped. \n");
    } else {
        LogPrint(" Areas do not change.");
        LogMsg(" Search of areas has been completed after %d iteration(s). \n", passes);
    }

    ImgRec work;
    ImgAlloc(work, image.ImageLength, image.ImageWidth);
    ImgCopy(image, work);
    FinalStatistics(image, work, stats);
    LogPrint("\n");
    LogPrint(" Resulted areas info: \n");
    for (std::size_t k = 0; k < stats.size(); k++)
        LogMsg("  %3d Tav=%f  Stdev=%f  Npo=%ld \n", static_cast<int>(k + 1), stats[k].mean, stats[k].sd,
               stats[k].n);

    const std::string file = ImgDerivedName(image.name, "_proc.tif");
    LogMsg(" Processed wedge image will be written to %s\n", file.c_str());
    for (const WedgeArea& a : WedgeAreas)
        for (long j = std::max(a.firstRow, 0L); j <= std::min(a.lastRow, image.ImageLength - 1); j++) {
            auto& row = work.pixels[static_cast<std::size_t>(j)];
            for (long x : {a.spanStart[static_cast<std::size_t>(j)], a.spanEnd[static_cast<std::size_t>(j)]})
                if (x >= 0 && x < image.ImageWidth) row[static_cast<std::size_t>(x)] = 0;
        }
    ImgWriteTiff(work, file.c_str(), image.name);
    ImgFree(work);

    // The density of an area at full scale would be infinite.
    const double M = image.BitsPerSample[0] == 16 ? 65535.0 : 255.0;
    for (std::size_t k = 0; k < stats.size(); k++)
        if (!(stats[k].mean < M))
            Fatal(Msg("Wedge area %d: mean value %f is the full scale %.0f; its density is infinite.",
                      static_cast<int>(k + 1), stats[k].mean, M));
    LogPrint("\n");
    LogPrint(" Calibration data: \n");
    LogPrint("   D-Standard    D-Image        Std.\n");
    for (std::size_t k = 0; k < stats.size(); k++) {
        const double rest = M - stats[k].mean;
        WedgeDImg[k] = std::log10(M / rest);
        const double sd = stats[k].sd / (rest * std::numbers::ln10);
        LogMsg("     %2.3f        %2.3f        %2.3f\n", WedgeDStd[k], WedgeDImg[k], sd);
    }
    LogPrint(Rule70);
    LogPrint("\n");
    ImgFree(image);
    std::printf("Ok\n");
}
