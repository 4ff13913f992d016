// The set-up of the intensity scan (weights, geometry, curve grid, background grid),
// the pixel geometry of an image, the row splits, the per-pixel worker pools and the
// centre-search criterion.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/threads.h"
#include "image/imgrec.h"
#include "image/intscan.h"
#include "image/intscangrid.h"
#include "image/wedge.h"
#include "intensity/sector.h"
#include "numerics/divcheck.h"
#include "numerics/machar.h"
#include "numerics/solvers.h"
#include "numerics/spline.h"
#include "refine/lsqimage.h"

namespace {
constexpr double FourPi = 12.566370614359172;
const char* const PoolFail = "IntScan> Can't start thread.";

// One worker's part of a pool: the block, its own copy of the wedge spline, and
// what it counts or reports.
struct ScanTask {
    LsqState* st = nullptr;
    ImgLsqData* d = nullptr;
    std::int64_t index = 0;
    RealVec calibX, calibY, calibY2;
    std::int64_t calibCount = 0;
    std::int64_t usedCount = 0;
    std::vector<double> rowBgl;  // the weight pool's background along a row's y, per node column
    std::vector<std::int64_t> pointPixels;  // the grid pool's pixels per curve point
    ScanIntervalRadii kept;                 // and the few smallest radii of each interval
    int fault = 0;
    char faultMsg[256] = {};
};

double FullScale(const ImgRec& img)
{
    return img.BitsPerSample[0] == 16 ? 65535.0 : 255.0;
}

// The value formatted with "%3.6f" and shown in a "%10s" column.
const char* Fmt10(char* buf, std::size_t size, double v)
{
    std::snprintf(buf, size, "%3.6f", v);
    return buf;
}

void RunPool(LsqState& st, ImgLsqData& d, const RowSplit& split, void (*body)(ScanTask&),
             std::vector<ScanTask>* keep = nullptr, void (*prep)(ScanTask&) = nullptr)
{
    d.rowSplit = &split;
    std::vector<ScanTask> tasks;
    FatalOnAllocFail([&] { tasks.resize(split.size()); });
    for (std::size_t i = 0; i < tasks.size(); i++) {
        tasks[i].st = &st;
        tasks[i].d = &d;
        tasks[i].index = static_cast<std::int64_t>(i);
        if (prep) prep(tasks[i]);
    }
    ThrRunPool(tasks.data(), static_cast<int>(tasks.size()), body, PoolFail);
    for (const ScanTask& t : tasks)
        if (t.fault) Fatal(t.faultMsg);
    if (keep) *keep = std::move(tasks);
}

const RowBlock& Block(const ScanTask& t)
{
    return (*t.d->rowSplit)[static_cast<std::size_t>(t.index)];
}

void DensityThread(ScanTask& t)
{
    ImgRec& img = *t.d->image;
    const double M = FullScale(img);
    const auto [r0, r1] = Block(t);
    for (std::int64_t i = r0; i <= r1; i++) {
        std::vector<std::uint32_t>& row = img.pixels[static_cast<std::size_t>(i)];
        RealVec& dens = img.densities[i];
        for (std::int64_t j = 0; j < t.d->imgCols; j++) {
            std::uint32_t& v = row[static_cast<std::size_t>(j)];
            if (v >= static_cast<std::uint32_t>(M)) v = static_cast<std::uint32_t>(M) - 1;
            dens[j] = std::log10(M / (M - static_cast<double>(v)));
        }
    }
}

void CalibThread(ScanTask& t)
{
    ImgRec& img = *t.d->image;
    const auto [r0, r1] = Block(t);
    const long n = static_cast<long>(t.calibCount);
    for (std::int64_t i = r0; i <= r1; i++) {
        RealVec& dens = img.densities[i];
        for (std::int64_t j = 0; j < t.d->imgCols; j++) {
            if (!(dens[j] > 0.0)) continue;
            if (dens[j] > t.calibX[n]) {
                dens[j] = 0.0;
                continue;
            }
            double y = 0.0;
            splint_ran(t.calibX, t.calibY, t.calibY2, n, &y, dens[j]);
            dens[j] = y;
        }
    }
}

void GridThread(ScanTask& t)
{
    ImgLsqData& d = *t.d;
    const ImgRec& img = *d.image;
    const long n = d.gridR.size();
    const double* R = d.gridR.data();
    const double lo = 2.0 * R[0] - R[1], hi = 2.0 * R[n - 1] - R[n - 2];
    const double tol = ScanRadiusTol(d);
    long hint = -1;
    const auto [r0, r1] = Block(t);
    for (std::int64_t i = r0; i <= r1; i++) {
        const RealVec& dens = img.densities[i];
        const RealVec& pr = d.pixR[i];
        std::vector<std::int64_t>& g = d.pixGridIdx[static_cast<std::size_t>(i)];
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            if (dens[j] == 0.0) continue;
            const std::int64_t gj = ScanGridIndex(R, n, lo, hi, &hint, pr[j]);
            g[static_cast<std::size_t>(j)] = gj;
            if (gj == -1) continue;
            long p0 = 0, p1 = 0;
            IntScanPixelPoints(d.gridR, n, gj, pr[j], &p0, &p1);
            t.pointPixels[static_cast<std::size_t>(p0)]++;
            if (p1 >= 0) t.pointPixels[static_cast<std::size_t>(p1)]++;
            t.kept.Add(n, gj, pr[j], tol);
        }
    }
}

void GridPrep(ScanTask& t)
{
    t.pointPixels.assign(t.d->gridR.size(), 0);
    t.kept.Reset(t.d->gridR.size());
}

// Whether the model holds the asymmetric background (and so its ring means). A
// surface whose nodes are all alike is a level; with the sector centre on the centre
// every ring's shares make it up exactly, so it is all ring means and adds nothing.
bool HasBgl(const LsqState& st, const ImgLsqData& d)
{
    const ImgRec& img = *d.image;
    if (!(img.IntVarFlags & ImgVarAsymBgl) || st.bglGridX < 1) return false;
    if (img.sectorXmm != img.centreXmm || img.sectorYmm != img.centreYmm) return true;
    const double v = d.bglValue[1][1];
    for (int a = 1; a <= st.bglGridX; a++)
        for (int c = 1; c <= st.bglGridY; c++)
            if (d.bglValue[a][c] != v) return true;
    return false;
}

void WeightThread(ScanTask& t)
{
    ImgLsqData& d = *t.d;
    const ImgRec& img = *d.image;
    const double c = (img.NozToPlate - img.SecToPlate) / img.NozToPlate;
    const bool sector = img.UseSector != 0;
    const long n = d.gridR.size();
    long klo = 1, khi = n;
    // With the background: its surface is added, and the sums of its ring means taken.
    const bool bgl = d.ringOn;
    const long nx = t.st->bglGridX, ny = t.st->bglGridY;
    ImgRingSums* ring = bgl ? &d.ringSums[static_cast<std::size_t>(t.index)] : nullptr;
    if (ring)
        for (long p = 1; p <= n; p++) ring->q[p] = ring->diag[p] = ring->sup[p] = 0.0;
    const ImgHatGeom geo = IntScanHatGeom(d);
    const auto [r0, r1] = Block(t);
    for (std::int64_t i = r0; i <= r1; i++) {
        const RealVec& dens = img.densities[i];
        const std::vector<std::int64_t>& g = d.pixGridIdx[static_cast<std::size_t>(i)];
        RealVec& model = d.pixModel[i];
        if (bgl) {
            // B(x, y) = sum_a Nx_a(x) sum_c Ny_c(y) v_ac: the inner sums once a row.
            const double* Ny = &d.bglBasisY[static_cast<std::size_t>(i * ny)];
            for (long a = 0; a < nx; a++) {
                double v = 0.0;
                for (long cy = 0; cy < ny; cy++) v += Ny[cy] * d.bglValue[a + 1][cy + 1];
                t.rowBgl[static_cast<std::size_t>(a)] = v;
            }
        }
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            if (g[static_cast<std::size_t>(j)] == -1 || dens[j] == 0.0) continue;
            t.usedCount++;
            const double r = d.pixR[i][j], rs = d.pixRs[i][j];
            // The model divides by r^3: a used pixel on the centre has no value.
            if (r == 0.0) {
                std::snprintf(t.faultMsg, sizeof t.faultMsg,
                              "IntScan> Image '%s': pixel (%ld,%ld) lies on the centre inside the radius range (IntRfr "
                              "%f mm).",
                              img.name.c_str(), static_cast<long>(j), static_cast<long>(i), img.IntRfr);
                t.fault = 1;
                return;
            }
            double m = rs * rs * rs;
            if (sector) m *= RedSecValue(GedSector, rs * c);
            double I = 0.0;
            splint_sec(d.gridR, d.curveValues, d.curveY2, n, &I, &klo, r, &khi);
            model[j] = m * I / (r * r * r);
            if (!bgl) continue;
            const double* N = &d.bglBasisX[static_cast<std::size_t>(j * nx)];
            double B = 0.0;
            for (long a = 0; a < nx; a++) B += N[a] * t.rowBgl[static_cast<std::size_t>(a)];
            model[j] += B;
            const double w = d.weights[i][j];
            if (w == 0.0) continue;
            // The sums as the normal equations take them for the curve block.
            long p0 = 0, p1 = 0;
            double h0 = 0.0, h1 = 0.0;
            const double x = (static_cast<double>(j) + 0.5) / d.pxPerMmX, y = (static_cast<double>(i) + 0.5) / d.pxPerMmY;
            IntScanPixelHats(geo, g[static_cast<std::size_t>(j)], r, rs, x, y, &p0, &h0, &p1, &h1);
            const double w0 = w * h0;
            ring->q[p0 + 1] += w0 * B;
            ring->diag[p0 + 1] += w0 * h0;
            if (p1 < 0) continue;
            const double w1 = w * h1;
            ring->q[p1 + 1] += w1 * B;
            ring->diag[p1 + 1] += w1 * h1;
            ring->sup[p0 + 1] += w0 * h1;
        }
    }
}

// Takes sum hat_p b_p, the ring means' profile, off the model of every used pixel.
void RingThread(ScanTask& t)
{
    ImgLsqData& d = *t.d;
    const ImgRec& img = *d.image;
    const double* b = d.ringMean.data();
    const ImgHatGeom geo = IntScanHatGeom(d);
    const auto [r0, r1] = Block(t);
    for (std::int64_t i = r0; i <= r1; i++) {
        const RealVec& dens = img.densities[i];
        const std::vector<std::int64_t>& g = d.pixGridIdx[static_cast<std::size_t>(i)];
        RealVec& model = d.pixModel[i];
        const double y = (static_cast<double>(i) + 0.5) / d.pxPerMmY;
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            const std::int64_t gj = g[static_cast<std::size_t>(j)];
            if (gj == -1 || dens[j] == 0.0) continue;
            long p0 = 0, p1 = 0;
            double h0 = 0.0, h1 = 0.0;
            const double x = (static_cast<double>(j) + 0.5) / d.pxPerMmX;
            IntScanPixelHats(geo, gj, d.pixR[i][j], d.pixRs[i][j], x, y, &p0, &h0, &p1, &h1);
            double sub = h0 * b[p0];
            if (p1 >= 0) sub += h1 * b[p1];
            model[j] -= sub;
        }
    }
}

void WeightPrep(ScanTask& t)
{
    t.rowBgl.assign(static_cast<std::size_t>(t.st->bglGridX), 0.0);
}

void CalibPrep(ScanTask& t)
{
    const long n = WedgeNum;
    t.calibCount = n;
    t.calibX = dvector(1, n);
    t.calibY = dvector(1, n);
    t.calibY2 = dvector(1, n);
    for (long k = 1; k <= n; k++) {
        t.calibX[k] = WedgeDImg[static_cast<std::size_t>(k - 1)];
        t.calibY[k] = WedgeDStd[static_cast<std::size_t>(k - 1)];
    }
    spline_y2(t.calibX, t.calibY, static_cast<int>(n), 1e30, 1e30, t.calibY2);
}

// The natural cubic splines through the nodes[1..nn] that are 1 at one node and 0 at
// the others, at the pixel centres (k + 0.5)/pxPerMm, k from 0 to m - 1: point k,
// node a (from 0) at [k nn + a].
std::vector<double> CardinalTable(const RealVec& nodes, int nn, std::int64_t m, double pxPerMm)
{
    std::vector<double> t(static_cast<std::size_t>(m) * static_cast<std::size_t>(nn));
    RealVec unit = dvector(1, nn), y2 = dvector(1, nn);
    for (int a = 1; a <= nn; a++) {
        for (int b = 1; b <= nn; b++) unit[b] = a == b ? 1.0 : 0.0;
        spline_y2(nodes, unit, nn, 1e30, 1e30, y2);
        long klo = 1, khi = 2;
        for (std::int64_t k = 0; k < m; k++) {
            double v = 0.0;
            splint_sec(nodes, unit, y2, nn, &v, &klo, (static_cast<double>(k) + 0.5) / pxPerMm, &khi);
            t[static_cast<std::size_t>(k) * static_cast<std::size_t>(nn) + static_cast<std::size_t>(a - 1)] = v;
        }
    }
    return t;
}

// The background node grid size along one side of the image (the memory check of
// the set-up bounds it before it is stored as an int).
double BglNodes(long given, double side, double pxPerMm)
{
    if (given >= 2) return static_cast<double>(given);
    const double n = std::floor(side / pxPerMm / 10.0);
    return n <= 1.0 ? 2.0 : n;
}
} // namespace

double IntScanBytes(double pixels, double K, double nodes, double np, double blocks)
{
    const double M = K + np, sparse = K * K + 2.0 * K * np + 3.0 * np;
    return 6.0 * 8.0 * pixels + 4.0 * 8.0 * np + 3.0 * 8.0 * nodes + blocks * 8.0 * (K * M + M + 2.0 * np) +
           16.0 * sparse + 8.0 * (M * M + np * np);
}

ImgLsqData* ImgData(LsqState& st)
{
    return dynamic_cast<ImgLsqData*>(st.kindData.get());
}

std::int64_t ImgPixelCeil(double v)
{
    // 2^63 as a double: the first value past the range.
    constexpr double Top = 9223372036854775808.0;
    const double c = std::ceil(v);
    if (!(c < Top)) return std::numeric_limits<std::int64_t>::max();
    if (!(c > -Top)) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(c);
}

double ImgPxPerMm(int unit, double resolution)
{
    if (unit == 2) return resolution / 25.4;
    if (unit == 3) return resolution / 10.0;
    return 0.0;
}

RowSplit SplitEqualRows(std::int64_t rows, std::int64_t blocks)
{
    RowSplit s(static_cast<std::size_t>(blocks));
    if (blocks == 1) {
        s[0] = {0, rows - 1};
        return s;
    }
    const std::int64_t q = rows / blocks;
    if (rows <= q) Fatal("Fatal error.");
    s[0] = {0, q};
    for (std::int64_t i = 1; i <= blocks - 2; i++) s[static_cast<std::size_t>(i)] = {i * q + 1, (i + 1) * q};
    s[static_cast<std::size_t>(blocks - 1)] = {(blocks - 1) * q + 1, rows - 1};
    return s;
}

RowSplit SplitByCount(const std::vector<std::int64_t>& rowCounts, std::int64_t quota, std::int64_t blocks)
{
    const std::int64_t rows = static_cast<std::int64_t>(rowCounts.size());
    RowSplit s(static_cast<std::size_t>(blocks), RowBlock{rows, rows - 1});
    if (blocks == 1) {
        s[0] = {0, rows - 1};
        return s;
    }
    std::int64_t b = 0, start = 0, count = 0;
    for (std::int64_t i = 0; i < rows; i++) {
        count += rowCounts[static_cast<std::size_t>(i)];
        if (quota > 0 && count >= quota) {
            s[static_cast<std::size_t>(b)] = {start, i};
            start = i + 1;
            count = 0;
            if (b == blocks - 2) {
                s[static_cast<std::size_t>(blocks - 1)] = {start, rows - 1};
                return s;
            }
            b++;
        }
    }
    // The rows ran out: the open block takes what is left, the others stay empty.
    if (start <= rows - 1) s[static_cast<std::size_t>(b)] = {start, rows - 1};
    return s;
}

std::int64_t IntScanBlocks(std::int64_t rows, std::int64_t cols, double sumsPerBlock)
{
    if (rows < 1 || cols < 1) return 1;
    const double pixels = static_cast<double>(rows) * static_cast<double>(cols);
    double blocks = std::floor(pixels / static_cast<double>(ImgBlockPixels));
    if (sumsPerBlock > 0.0) blocks = std::min(blocks, std::floor(ImgSumsPerPixel * pixels / sumsPerBlock));
    blocks = std::min({blocks, static_cast<double>(ImgBlocksMax), static_cast<double>(rows)});
    return blocks < 1.0 ? 1 : static_cast<std::int64_t>(blocks);
}

void IntScanSplitRows(LsqState& st, int a, int b)
{
    ImgLsqData& d = *ImgData(st);
    if (a == 0 && b == 0) {
        d.splitRows = SplitEqualRows(d.imgRows, IntScanBlocks(d.imgRows, d.imgCols, 0.0));
        return;
    }
    if (a != 1 || (b != 0 && b != 1)) return;
    const std::int64_t blocks = d.blockCount < 1 ? 1 : d.blockCount;
    std::vector<std::int64_t> counts(static_cast<std::size_t>(d.imgRows), 0);
    for (std::int64_t i = 0; i < d.imgRows; i++) {
        std::int64_t c = 0;
        for (std::int64_t j = 0; j < d.imgCols; j++)
            if (d.weights[i][j] != 0.0 && (b == 0 || d.pixGridIdx[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] != -1)) c++;
        counts[static_cast<std::size_t>(i)] = c;
    }
    if (b == 0) d.splitMask = SplitByCount(counts, (d.usefulPoints - d.removedPoints) / blocks, blocks);
    else d.splitUsed = SplitByCount(counts, d.usedPoints / blocks, blocks);
}

void IntScanDensityRun(LsqState& st)
{
    ImgLsqData& d = *ImgData(st);
    RunPool(st, d, d.splitRows, DensityThread);
}

void IntScanCalibRun(LsqState& st)
{
    ImgLsqData& d = *ImgData(st);
    // The calibration finds a density's interval by bisection, which needs ascending
    // image densities; a table out of order would give a zero-width interval.
    for (int k = 1; k < WedgeNum; k++)
        if (!(WedgeDImg[static_cast<std::size_t>(k)] > WedgeDImg[static_cast<std::size_t>(k - 1)]))
            Fatal(Msg("IntScan> Image '%s': the wedge table's D-image values do not ascend (%f after %f).",
                      d.image->name.c_str(), WedgeDImg[static_cast<std::size_t>(k)],
                      WedgeDImg[static_cast<std::size_t>(k - 1)]));
    RunPool(st, d, d.splitRows, CalibThread, nullptr, CalibPrep);
}

void IntScanGridRun(LsqState& st)
{
    ImgLsqData& d = *ImgData(st);
    std::vector<ScanTask> tasks;
    RunPool(st, d, d.splitMask, GridThread, &tasks, GridPrep);
    d.pointPixels.assign(d.gridR.size(), 0);
    d.pointRadii.Reset(d.gridR.size());
    const double tol = ScanRadiusTol(d);
    for (const ScanTask& t : tasks) {
        for (std::size_t p = 0; p < d.pointPixels.size(); p++) d.pointPixels[p] += t.pointPixels[p];
        d.pointRadii.Merge(t.kept, tol);
    }
    d.gridDirty = 0;
}

void IntScanWeightRun(LsqState& st)
{
    ImgLsqData& d = *ImgData(st);
    d.ringOn = HasBgl(st, d);
    if (d.ringOn) {
        const long n = st.curvePoints;
        FatalOnAllocFail([&] {
            if (d.ringMean.size() != n) d.ringMean = dvector(1, n);
            d.ringSums.resize(d.splitUsed.size());
            for (ImgRingSums& r : d.ringSums)
                if (r.q.size() != n) r = ImgRingSums{dvector(1, n), dvector(1, n), dvector(1, n)};
        });
    }
    std::vector<ScanTask> tasks;
    RunPool(st, d, d.splitUsed, WeightThread, &tasks, WeightPrep);
    IntScanAddAsymBgl(st);
    std::int64_t used = 0;
    for (const ScanTask& t : tasks) used += t.usedCount;
    d.usedPoints = used;
}

void IntScanAddAsymBgl(LsqState& st)
{
    ImgLsqData& d = *ImgData(st);
    if (!d.ringOn) return;
    const long n = st.curvePoints;
    RealVec q = dvector(1, n), diag = dvector(1, n), sup = dvector(1, n), sub = dvector(1, n);
    for (const ImgRingSums& r : d.ringSums)
        for (long p = 1; p <= n; p++) {
            q[p] += r.q[p];
            diag[p] += r.diag[p];
            sup[p] += r.sup[p];
        }
    // A point that the weighted pixels do not determine (none holds it, or those that
    // do hold its neighbour alike) has no ring mean: it takes none, and the points on
    // either side of it are apart.
    const std::vector<char> weak = IntScanWeakPoints(diag.data(), sup.data(), n);
    for (long p = 1; p <= n; p++) {
        if (!weak[static_cast<std::size_t>(p - 1)]) continue;
        diag[p] = 1.0;
        q[p] = sup[p] = 0.0;
        if (p > 1) sup[p - 1] = 0.0;
    }
    for (long p = 1; p <= n; p++) sub[p] = p > 1 ? sup[p - 1] : 0.0;
    sup[n] = 0.0;
    tridag(sub, diag, sup, q, d.ringMean, static_cast<unsigned long>(n));
    RunPool(st, d, d.splitUsed, RingThread);
}

double IntScanCentreSpread(const ImgRec& img, std::int64_t x, std::int64_t y)
{
    const double c = img.ImageWidth > img.ImageLength ? static_cast<double>(img.ImageWidth) * 0.9 * 0.5
                                                       : static_cast<double>(img.ImageLength) * 0.9 * 0.5;
    const double rad[3] = {c * 0.3333333333333333, c * 0.6666666666666666, c};
    double spread[3] = {0.0, 0.0, 0.0};
    long count[3] = {0, 0, 0};
    double values[72];
    for (int k = 0; k < 3; k++) {
        int nv = 0;
        for (int a = 0; a < 72; a++) {
            const double t = a * 5.0 * std::numbers::pi / 180.0;
            const double cx = std::floor(static_cast<double>(x) + rad[k] * std::cos(t));
            const double cy = std::floor(static_cast<double>(y) + rad[k] * std::sin(t));
            if (cx < 0.0 || cy < 0.0 || cx >= static_cast<double>(img.ImageWidth) ||
                cy >= static_cast<double>(img.ImageLength))
                continue;
            const std::uint32_t v = img.pixels[static_cast<std::size_t>(cy)][static_cast<std::size_t>(cx)];
            if (v != 0) values[nv++] = static_cast<double>(v);
        }
        count[k] = nv;
        if (nv == 0) continue;
        double mean = 0.0;
        for (int i = 0; i < nv; i++) mean += values[i];
        mean /= nv;
        for (int i = 0; i < nv; i++) spread[k] += (values[i] - mean) * (values[i] - mean);
    }
    const long total = count[0] + count[1] + count[2];
    const double result = total == 0 ? MathInfo.xmax : (spread[0] + spread[1] + spread[2]) / static_cast<double>(total);
    if (Cfg.debug > 1)
        LogMsg("%ld,%ld -> %f (%f,%f,%f) N(%ld,%ld,%ld) R(%f,%f,%f) \n", static_cast<long>(x), static_cast<long>(y),
               result, spread[0], spread[1], spread[2], count[0], count[1], count[2], rad[0], rad[1], rad[2]);
    return result;
}

void ImgPixelGeom(ImgRec& img)
{
    const double px = ImgPxPerMm(img.ResolutionUnit, img.XResolution);
    const double py = ImgPxPerMm(img.ResolutionUnit, img.YResolution);
    if (!(px > 0.0) || !(py > 0.0))
        Fatal(Msg("ImgPixelGeom> Image '%s' has no pixel size (ResolutionUnit %d, resolution %f x %f).",
                  img.name.c_str(), img.ResolutionUnit, img.XResolution, img.YResolution));
    // s needs both the wavelength and the distance.
    if (!(img.NozToPlate > 0.0)) Fatal("Nozzle-To-Plate distance incorrect.\n");
    if (!(img.IntLambda > 0.0))
        Fatal(Msg("ImgPixelGeom> Image '%s': wavelength %f is not positive.", img.name.c_str(), img.IntLambda));
    if (img.centreXmm == -1.0) img.centreXmm = static_cast<double>(img.Xc) / px + 0.5 / px;
    if (img.centreYmm == -1.0) img.centreYmm = static_cast<double>(img.Yc) / py + 0.5 / py;
    const double k = FourPi / img.IntLambda, L = img.NozToPlate;
    for (long i = 0; i < img.ImageLength; i++)
        for (long j = 0; j < img.ImageWidth; j++) {
            const double x = (static_cast<double>(j) + 0.5) / px - img.centreXmm;
            const double y = (static_cast<double>(i) + 0.5) / py - img.centreYmm;
            const double r = std::sqrt(x * x + y * y);
            img.work[1][i][j] = r;
            img.work[0][i][j] = k * std::sin(std::atan(r / L) * 0.5);
        }
}

namespace {
// What the pixels of non-zero density give each curve point about the centre in
// hand: the number of pixels of every point (a pixel between two points counts for
// both), the used pixels, and the few smallest distinct radii of each grid interval.
struct PointCensus {
    std::vector<std::int64_t> count;
    std::int64_t used = 0;
    ScanIntervalRadii kept;
};

PointCensus TakeCensus(const ImgLsqData& d, long n)
{
    const ImgRec& img = *d.image;
    PointCensus c;
    FatalOnAllocFail([&] {
        c.count.assign(static_cast<std::size_t>(n), 0);
        c.kept.Reset(n);
    });
    const double* R = d.gridR.data();
    const double lo = 2.0 * R[0] - R[1], hi = 2.0 * R[n - 1] - R[n - 2];
    const double tol = ScanRadiusTol(d);
    long hint = -1;
    for (std::int64_t i = 0; i < d.imgRows; i++)
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            if (img.densities[i][j] == 0.0) continue;
            const double r = d.pixR[i][j];
            const std::int64_t g = ScanGridIndex(R, n, lo, hi, &hint, r);
            if (g == -1) continue;
            c.used++;
            long p0 = 0, p1 = 0;
            IntScanPixelPoints(d.gridR, n, g, r, &p0, &p1);
            c.count[static_cast<std::size_t>(p0)]++;
            if (p1 >= 0) c.count[static_cast<std::size_t>(p1)]++;
            c.kept.Add(n, g, r, tol);
        }
    return c;
}

// Whether some curve point holds no pixel, or (with shares) the pixels' distinct
// radii leave the points' shares undetermined.
bool GridShort(const ImgLsqData& d, const std::vector<std::int64_t>& count, const ScanIntervalRadii& kept, long n,
               bool shares)
{
    if (std::find(count.begin(), count.end(), 0) != count.end()) return true;
    return shares && !ScanGridDetermined(d.gridR.data(), n, kept, ScanRadiusTol(d));
}

// On residuals of a normal spread sigma the mean absolute residual is sigma
// sqrt(2/pi): the biweight's cut at c scaled units lies at c ImgRobustSpread
// sqrt(2/pi) sigma and keeps the share erf(c ImgRobustSpread / sqrt(pi)) of a
// point's pixels.
double RobustKeptShare(double c)
{
    return std::erf(c * ImgRobustSpread / std::sqrt(std::numbers::pi));
}

// A curve point is held by the pixels of the two grid intervals beside it: the robust
// weights must keep, on noise of a normal spread, this many of a point's pixels below
// their cut on average (two of each interval), or half of a point's pixels where it
// has fewer than twice as many, so that intervals without a kept pixel, which leave
// points to weights from an earlier set or to none, stay rare. Below it the weighted
// system is barely determined and the steps creep (on the plates of the image survey,
// constants that keep one or two pixels of the inner points stop at the iteration
// limit on a fifth of the plates; from about four on none does).
constexpr double RobustPointPixels = 4.0;

// The robust weights need every curve point to keep pixels below their cut: a
// constant that keeps too few leaves the points to a system the steps cannot settle.
// Refused with the smallest constant that keeps enough, rounded up to six digits
// (as printed, the bound passes this check).
void CheckRobustCut(const ImgLsqData& d, const PointCensus& c)
{
    const ImgRec& img = *d.image;
    if (!(img.IntVarFlags & ImgVarRobust)) return;
    const auto fewest = std::min_element(c.count.begin(), c.count.end());
    const double pixels = static_cast<double>(*fewest);
    const double need = std::min(RobustPointPixels, pixels / 2.0);
    // A share of 1/2 or more meets the need, so the search ends.
    const auto keeps = [&](double v) { return pixels * RobustKeptShare(v) >= need; };
    const double cut = Cfg.IntScanRobNum;
    if (keeps(cut)) return;
    double lo = cut, hi = 1.0;
    while (!keeps(hi)) hi *= 2.0;
    for (int it = 0; it < 200 && hi - lo > 1e-12 * hi; it++) (keeps(0.5 * (lo + hi)) ? hi : lo) = 0.5 * (lo + hi);
    const double unit = std::pow(10.0, std::floor(std::log10(hi)) - 5.0);
    double bound = std::ceil(hi / unit) * unit;
    char text[32];
    for (;;) {
        std::snprintf(text, sizeof text, "%g", bound);
        if (keeps(std::strtod(text, nullptr))) break;
        bound += unit;
    }
    const long p = static_cast<long>(fewest - c.count.begin());
    Fatal(Msg("IntScan> Image '%s': IntScanRobNum %g keeps on average %.2f of the %ld pixels of curve point %ld "
              "(R=%f mm) below the robust weights' cut (on noise of a normal spread), fewer than the %g that determine "
              "it; the image allows IntScanRobNum %s and above.",
              img.name.c_str(), cut, pixels * RobustKeptShare(cut), static_cast<long>(*fewest), p + 1, d.gridR[p + 1],
              need, text));
}

// The pixel column or row in which a coordinate (mm times pixels per mm) lies.
std::int64_t PixelOf(double v)
{
    return ImgPixelCeil(std::floor(v));
}

// The centre must lie on the plate: off it, the pattern's rings are arcs at best and
// the radii of the model do not describe them.
void CentreOnPlate(const ImgLsqData& d, bool refined)
{
    const ImgRec& img = *d.image;
    const double w = static_cast<double>(d.imgCols) / d.pxPerMmX, h = static_cast<double>(d.imgRows) / d.pxPerMmY;
    const double x = img.centreXmm, y = img.centreYmm;
    if (x >= 0.0 && x <= w && y >= 0.0 && y <= h) return;
    const long col = static_cast<long>(PixelOf(x * d.pxPerMmX)), row = static_cast<long>(PixelOf(y * d.pxPerMmY));
    const long cols = static_cast<long>(d.imgCols), rows = static_cast<long>(d.imgRows);
    if (refined)
        Fatal(Msg("IntScan> Image '%s': the refinement moved the centre off the plate of %ldx%ld pixels (%fx%f mm), "
                  "to (%f,%f) mm, in column %ld and row %ld.",
                  img.name.c_str(), cols, rows, w, h, x, y, col, row));
    Fatal(Msg("IntScan> Image '%s': the centre (%f,%f) mm, in column %ld and row %ld, lies off the plate of %ldx%ld "
              "pixels (%fx%f mm).",
              img.name.c_str(), x, y, col, row, cols, rows, w, h));
}

// A background node needs pixels about it to be determined: a grid with more nodes
// along a side than a quarter of that side's pixels is refused, naming the key that
// sets it and the resolution that makes the default one (a node every 10 mm). A side
// under 8 pixels holds no grid at all (a grid has 2 nodes at least): that is the
// plate's size, which no key or resolution mends.
void BglGridCheck(const ImgRec& img, double nodes, long given, std::int64_t side, bool alongX)
{
    if (!(nodes > static_cast<double>(side) / 4.0)) return;
    const char* key = alongX ? "ImgNbglX" : "ImgNbglY";
    const char* res = alongX ? "XResolution" : "YResolution";
    const char* pixels = alongX ? "columns" : "rows";
    const double resolution = alongX ? img.XResolution : img.YResolution;
    const long most = static_cast<long>(side / 4);
    if (most < 2)
        Fatal(Msg("IntScan> Image '%s': the plate of %ldx%ld pixels has %ld %s, too few for a background grid: its "
                  "2 nodes along a side need 8 (IntVarAsymBgl 0 turns the background off).",
                  img.name.c_str(), img.ImageWidth, img.ImageLength, static_cast<long>(side), pixels));
    if (given >= 2)
        Fatal(Msg("IntScan> Image '%s': %s %ld asks for more background nodes than a quarter of the image's %ld %s; "
                  "at most %ld fit (%s %f).",
                  img.name.c_str(), key, given, static_cast<long>(side), pixels, most, res, resolution));
    // A key below 2 takes the default grid as a missing one does.
    char how[64];
    if (given == 0) std::snprintf(how, sizeof how, "%s not given", key);
    else std::snprintf(how, sizeof how, "%s %ld, below 2", key, given);
    Fatal(Msg("IntScan> Image '%s': %s %f makes the default background grid (%s: a node every 10 mm) "
              "%.0f nodes along the image's %ld %s, more than a quarter of them; at most %ld fit: check %s or give "
              "%s.",
              img.name.c_str(), res, resolution, how, nodes, static_cast<long>(side), pixels, most, res, key));
}

} // namespace

std::int64_t IntScanParams(unsigned flags, long n, std::int64_t nodes)
{
    std::int64_t p = n;
    if (flags & ImgVarAsymBgl) p += nodes;
    if ((flags & ImgVarCentre) && (flags & ImgVarSecCentre)) p += 4;
    else if (flags & ImgVarCentre) p += 2;
    return p;
}

std::int64_t IntScanDof(const ImgRec& img, std::int64_t used, long n, std::int64_t nodes)
{
    const std::int64_t p = IntScanParams(static_cast<unsigned>(img.IntVarFlags), n, nodes);
    if (used - p <= 0)
        Fatal(Msg("IntScan> Image '%s': %ld used pixels leave no degrees of freedom for %ld parameters.",
                  img.name.c_str(), static_cast<long>(used), static_cast<long>(p)));
    return used - p;
}

void IntScanCheckCentre(LsqState& st)
{
    ImgLsqData& d = *ImgData(st);
    if (!(st.stageFlags & ImgVarCentre)) return;
    const ImgRec& img = *d.image;
    CentreOnPlate(d, true);
    // The grid pass counted the points' pixels about this centre and kept the few
    // radii of each interval that the points' shares need; the image is walked again
    // only to word the refusal.
    const long n = st.curvePoints;
    const bool shares = ScanGridShares(img);
    if (!GridShort(d, d.pointPixels, d.pointRadii, n, shares)) return;
    char at[96];
    std::snprintf(at, sizeof at, "(%f,%f) mm", img.centreXmm, img.centreYmm);
    ScanGridCheck(d, FourPi / img.IntLambda, shares, static_cast<std::int64_t>(st.bglGridX) * st.bglGridY, at);
}

void IntScanSetup(LsqState& st, ImgRec& img, std::int64_t cx, std::int64_t cy)
{
    ImgLsqData& d = *ImgData(st);
    const char* name = img.name.c_str();
    char b1[64], b2[64], b3[64];
    d.image = &img;
    st.stageFlags = static_cast<std::uint32_t>(img.IntVarFlags);
    d.imgCols = img.ImageWidth;
    d.imgRows = img.ImageLength;
    const std::int64_t rows = d.imgRows, cols = d.imgCols;

    // Weights and the average blackness.
    FatalOnAllocFail([&] { d.weights = dmatrix(0, rows - 1, 0, cols - 1); });
    double sum = 0.0;
    std::int64_t cnt = 0;
    for (std::int64_t i = 0; i < rows; i++)
        for (std::int64_t j = 0; j < cols; j++)
            if (img.densities[i][j] != 0.0) {
                d.weights[i][j] = 1.0;
                sum += img.densities[i][j];
                cnt++;
            }
    if (cnt == 0) Fatal(Msg("IntScan> Image '%s' has no pixel of positive density.", name));
    const double avg = sum / static_cast<double>(cnt);
    LogMsg("   Average blackness: %f \n", avg);
    d.bglMax = avg * img.MaxBgl / 100.0;
    LogMsg("   Maximal additional asymmetric background: %f (%1.2f%c of av. blk)\n", d.bglMax, img.MaxBgl, '%');

    // Resolution.
    if (!(img.XResolution > 0.0)) Fatal(Msg("X-resolution of %s picture: %f \n", name, img.XResolution));
    if (!(img.YResolution > 0.0)) Fatal(Msg("Y-resolution of %s picture: %f \n", name, img.YResolution));
    if (img.ResolutionUnit != 2 && img.ResolutionUnit != 3)
        Fatal(Msg("IntScan> Image '%s': ResolutionUnit %d gives no pixel size.", name, img.ResolutionUnit));
    d.pxPerMmX = ImgPxPerMm(img.ResolutionUnit, img.XResolution);
    d.pxPerMmY = ImgPxPerMm(img.ResolutionUnit, img.YResolution);
    const auto resLine = [&](const char* fmt, double res, double ppm) {
        const double dpi = img.ResolutionUnit == 2 ? res : ppm * 25.4;
        const double dpc = img.ResolutionUnit == 2 ? res / 2.54 : res;
        LogMsg(fmt, dpi, dpc, ppm, 1.0 / ppm);
    };
    resLine("   X-res: %f dpi; %f dpc; (%f pix/mm) (1pix=%f mm)\n", img.XResolution, d.pxPerMmX);
    resLine("   Y-res: %f dpi; %f dpc; (%f pix/mm) (1pix=%f mm)\n", img.YResolution, d.pxPerMmY);

    // Centres.
    d.centrePxX = cx;
    d.centrePxY = cy;
    if (img.centreXmm == -1.0) img.centreXmm = static_cast<double>(cx) / d.pxPerMmX + 0.5 / d.pxPerMmX;
    if (img.centreYmm == -1.0) img.centreYmm = static_cast<double>(cy) / d.pxPerMmY + 0.5 / d.pxPerMmY;
    if (img.sectorXmm == -1.0)
        img.sectorXmm = img.Xs == -1 ? img.centreXmm : static_cast<double>(img.Xs) / d.pxPerMmX + 0.5 / d.pxPerMmX;
    if (img.sectorYmm == -1.0)
        img.sectorYmm = img.Ys == -1 ? img.centreYmm : static_cast<double>(img.Ys) / d.pxPerMmY + 0.5 / d.pxPerMmY;
    CentreOnPlate(d, false);

    // Radius range.
    if (img.IntRto == -1.0)
        img.IntRto = rows > cols ? static_cast<double>(rows) / (2.0 * d.pxPerMmY) : static_cast<double>(cols) / (2.0 * d.pxPerMmX);
    if (img.IntRfr == -1.0) img.IntRfr = img.IntRto / 4.0;
    const double L = img.NozToPlate, Ls = img.SecToPlate, lam = img.IntLambda;
    LogMsg("   Nozzle-to-Plate: %3.6f mm. \n", L);
    LogMsg("   Sector-to-Plate: %3.6f mm. \n", Ls);
    LogMsg("   Lambda: %1.7f \n", lam);
    LogMsg("   R_min: %10s mm. \n", Fmt10(b1, sizeof b1, img.IntRfr));
    LogMsg("   R_max: %10s mm. \n", Fmt10(b1, sizeof b1, img.IntRto));

    // Curve grid.
    const double h = img.IntStep;
    if (!(lam > 0.0)) Fatal(Msg("IntScan> Image '%s': wavelength %f is not positive.", name, lam));
    // k = 4 pi/lambda of a subnormal wavelength leaves the double range.
    if (QuotOverflows(FourPi, lam))
        Fatal(Msg("IntScan> Image '%s': wavelength %g is too small: 4 pi/lambda leaves the range of doubles.", name,
                  lam));
    const double k = FourPi / lam;
    // The step logs and the end-point errors of the curve need three points.
    const auto fewPoints = [&](double n) {
        Fatal(Msg("IntScan> Image '%s': the radius range %f..%f mm gives %.0f curve points, at least 3 are needed.",
                  name, img.IntRfr, img.IntRto, n > 0.0 ? n : 0.0));
    };
    const auto tooMany = [&] {
        Fatal(Msg("IntScan> Image '%s': the radius range %f..%f mm with step %g gives too many curve points (more "
                  "than %ld).",
                  name, img.IntRfr, img.IntRto, h, static_cast<long>(ImgGridPointsMax)));
    };
    // The grid ends lo and hi as multiples of the step: a step so fine that hi/h
    // leaves the double range gives too many points (lo/h alone only when lo > hi).
    const ScanGridKeys keys = ScanGridKeysOf(img, k);
    const auto multiples = [&](double* first, double* last) {
        const double lo = ScanGridAbscissa(keys, img.IntRfr), hi = ScanGridAbscissa(keys, img.IntRto);
        if (QuotOverflows(hi, h) || QuotOverflows(lo, h)) {
            if (lo > hi) fewPoints(0.0);
            tooMany();
        }
        return ScanGridSpan(keys, first, last);
    };
    double n = 0.0, first = 0.0, last = 0.0;
    if (img.IntStepType == ImgStepS) {
        LogPrint("   Constant S-step curve type.\n");
        if (!(L > 0.0)) Fatal("Nozzle-To-Plate distance incorrect.\n");
        n = multiples(&first, &last);
        LogMsg("   S_min: %10s A(-1) \n", Fmt10(b1, sizeof b1, first));
        LogMsg("   S_max: %10s A(-1) \n", Fmt10(b2, sizeof b2, last));
        LogMsg("   S_step:%10s A(-1) \n", Fmt10(b3, sizeof b3, h));
    } else if (img.IntStepType == ImgStepR) {
        LogPrint("   Constant R-step curve type.\n");
        // s needs the distance as much as the constant-s grid does.
        if (!(L > 0.0)) Fatal("Nozzle-To-Plate distance incorrect.\n");
        n = multiples(&first, &last);
        LogMsg("   R_min: %10s mm. \n", Fmt10(b1, sizeof b1, first));
        LogMsg("   R_max: %10s mm. \n", Fmt10(b2, sizeof b2, last));
        LogMsg("   R_step:%10s mm. \n", Fmt10(b3, sizeof b3, h));
    } else {
        Fatal("Step type incorrect.");
    }
    if (!(n >= 3.0)) fewPoints(n);
    if (n > static_cast<double>(ImgGridPointsMax)) tooMany();
    const long np = static_cast<long>(n);

    // The memory of the refinement before any of it is taken: beside the pixels and
    // densities already read, a grid of too many points or nodes would be handed out
    // and then not be there. The curve points alone are weighed first, before the
    // pixels are asked what they can fit; the background's nodes once the grid has
    // passed its own check.
    const bool bgl = img.IntVarFlags & ImgVarAsymBgl;
    const double nodesX = bgl ? BglNodes(img.ImgNbglX, static_cast<double>(cols), d.pxPerMmX) : 0.0;
    const double nodesY = bgl ? BglNodes(img.ImgNbglY, static_cast<double>(rows), d.pxPerMmY) : 0.0;
    const double pixels = static_cast<double>(rows) * static_cast<double>(cols);
    // The row blocks of the normal equations, each with sums of its own.
    const auto Blocks = [&](double nodes) {
        const double K = nodes + 4.0, M = K + n;
        return IntScanBlocks(rows, cols, K * M + M + 2.0 * n);
    };
    const auto MemoryCheck = [&](double nodes) {
        const auto needFor = [&](double m) {
            return ImgScanPixelBytes * pixels +
                   IntScanBytes(pixels, m + 4.0, m, n, static_cast<double>(Blocks(m)));
        };
        const double mem = static_cast<double>(PlatformPhysicalMemory());
        // Without a figure for the memory the parameter count must still fit an int.
        if ((mem > 0.0 && needFor(nodes) > mem) || nodes + 4.0 + n > static_cast<double>(INT32_MAX))
            Fatal(Msg("IntScan> Image '%s': too many points for the machine's memory: %ld curve points and "
                      "%.0fx%.0f background nodes need %.0f Mb, the machine has %.0f Mb.",
                      name, np, nodesX, nodesY, std::floor(needFor(nodesX * nodesY) / 1048576.0),
                      std::floor(mem / 1048576.0)));
    };
    MemoryCheck(0.0);

    st.curvePoints = static_cast<std::int32_t>(np);
    FatalOnAllocFail([&] {
        d.gridR = dvector(1, np);
        d.gridS = dvector(1, np);
    });
    for (long p = 0; p < np; p++) {
        const double v = first + static_cast<double>(p) * h;
        d.gridR[p + 1] = ScanGridRadius(keys, first, p);
        d.gridS[p + 1] = img.IntStepType == ImgStepS ? v : k * std::sin(ScanPlateAngle(v, L) * 0.5);
    }
    // The model and its curve derivatives divide by the grid radii.
    if (!(d.gridR[1] > 0.0))
        Fatal(Msg("IntScan> Image '%s': the first curve point lies at R=%f mm; the radius range must start above "
                  "the centre.",
                  name, d.gridR[1]));
    LogMsg("   R_step (first):%10s mm \n", Fmt10(b1, sizeof b1, d.gridR[2] - d.gridR[1]));
    LogMsg("   R_step (last): %10s mm \n", Fmt10(b1, sizeof b1, d.gridR[np] - d.gridR[np - 1]));
    LogMsg("   Total number of points will be estimated: %ld\n", np);

    // The model takes the sector function at the plate radius scaled to the sector
    // plane by (L - Ls)/L, which a tiny L next to a sector distance cannot give.
    if (QuotOverflows(L - Ls, L))
        Fatal(Msg("IntScan> Image '%s': the sector-to-plate distance %g mm and the nozzle-to-plate distance %g mm "
                  "give no sector plane scale (L - Ls)/L.",
                  name, Ls, L));

    // Sector function.
    if (img.UseSector && GedSector.npts > 0) {
        LogPrint("   User sector function used.\n");
        if (Ls == 0.0) LogPrint("    Warning! Zero Sector-to-Plate distance.\n");
        const double curMin = img.IntRfr * (L - Ls) / L, curMax = img.IntRto * (L - Ls) / L;
        const double secMin = GedSector.r.front(), secMax = GedSector.r.back();
        if (secMin > curMin)
            LogMsg("    Warning! Insufficient sector r-range. SecRmin=%f CurRmin=%f \n", secMin, curMin);
        if (curMax > secMax)
            LogMsg("    Warning! Insufficient sector r-range. SecRmax=%f CurRmax=%f \n", secMax, curMax);
    } else {
        LogPrint("   Default sector function used.\n");
    }

    // Curve values and the pixel matrices.
    d.curveValues = dvector(1, np);
    d.curveY2 = dvector(1, np);
    spline_y2(d.gridR, d.curveValues, static_cast<int>(np), 1e30, 1e30, d.curveY2);
    FatalOnAllocFail([&] {
        d.pixModel = dmatrix(0, rows - 1, 0, cols - 1);
        d.pixR = dmatrix(0, rows - 1, 0, cols - 1);
        d.pixAbsRes = dmatrix(0, rows - 1, 0, cols - 1);
        d.pixGridIdx.assign(static_cast<std::size_t>(rows), std::vector<std::int64_t>(static_cast<std::size_t>(cols), 0));
    });
    for (std::int64_t i = 0; i < rows; i++)
        for (std::int64_t j = 0; j < cols; j++) {
            const double x = (static_cast<double>(j) + 0.5) / d.pxPerMmX - img.centreXmm;
            const double y = (static_cast<double>(i) + 0.5) / d.pxPerMmY - img.centreYmm;
            d.pixR[i][j] = std::sqrt(x * x + y * y);
        }
    FatalOnAllocFail([&] { d.pixRs = d.pixR; });
    {
        const double xl = (static_cast<double>(cols - 1) + 0.5) / d.pxPerMmX;
        const double yl = (static_cast<double>(rows - 1) + 0.5) / d.pxPerMmY;
        const double px[4] = {0.0, xl, xl, 0.0}, py[4] = {0.0, 0.0, yl, yl};
        double rmax = 0.0;
        for (int c = 0; c < 4; c++)
            rmax = std::max(rmax, std::hypot(px[c] - img.centreXmm, py[c] - img.centreYmm));
        LogMsg("   Max. r_range (approx.): %f mm. \n", rmax);
    }

    // What the pixels can fit, before the refinement's own storage is taken: every
    // curve point has pixels, the plate holds more pixels than the curve and the
    // centre have parameters (said first: no background helps that), the background
    // grid is coarser than the pixels, where the scan solves the curve's spline
    // system or the ring means the pixels' distinct radii determine the points, and
    // the pixels outnumber all parameters. A grid refused with a bound for it is
    // refused after what no grid changes (the background grid, the memory), so that
    // the bound then passes every check when taken.
    const std::int64_t nodes = static_cast<std::int64_t>(nodesX * nodesY);
    const auto gridRefusal = [&] {
        if (bgl) {
            BglGridCheck(img, nodesX, img.ImgNbglX, cols, true);
            BglGridCheck(img, nodesY, img.ImgNbglY, rows, false);
        }
        MemoryCheck(nodesX * nodesY);
        ScanGridCheck(d, k, ScanGridShares(img), nodes, nullptr);
    };
    const PointCensus census = TakeCensus(d, np);
    if (GridShort(d, census.count, census.kept, np, false)) gridRefusal();
    const unsigned flags = static_cast<unsigned>(img.IntVarFlags);
    if (census.used <= IntScanParams(flags & ~static_cast<unsigned>(ImgVarAsymBgl), np, 0))
        IntScanDof(img, census.used, np, nodesX * nodesY <= pixels ? nodes : 0);
    if (bgl) {
        BglGridCheck(img, nodesX, img.ImgNbglX, cols, true);
        BglGridCheck(img, nodesY, img.ImgNbglY, rows, false);
    }
    if (GridShort(d, census.count, census.kept, np, ScanGridShares(img))) gridRefusal();
    IntScanDof(img, census.used, np, nodes);

    MemoryCheck(nodesX * nodesY);
    // Last: the constant it names passes every check before it.
    CheckRobustCut(d, census);
    d.blockCount = Blocks(nodesX * nodesY);

    // Asymmetric background.
    if (bgl) {
        st.bglGridX = static_cast<std::int32_t>(nodesX);
        st.bglGridY = static_cast<std::int32_t>(nodesY);
        LogMsg("   %ldx%ld points for additional asymm. bgl.\n", static_cast<long>(st.bglGridX),
               static_cast<long>(st.bglGridY));
        const int nx = st.bglGridX, ny = st.bglGridY;
        d.bglNodeX = dvector(1, nx);
        d.bglNodeY = dvector(1, ny);
        const double dx = static_cast<double>(cols) / d.pxPerMmX / (nx - 1);
        const double dy = static_cast<double>(rows) / d.pxPerMmY / (ny - 1);
        for (int a = 2; a <= nx; a++) d.bglNodeX[a] = static_cast<double>(a - 1) * dx;
        for (int a = 2; a <= ny; a++) d.bglNodeY[a] = static_cast<double>(a - 1) * dy;
        d.bglLogit = dmatrix1(nx, ny);
        d.bglValue = dmatrix1(nx, ny);
        d.bglY2 = dmatrix1(nx, ny);
        // The nodes start in the middle of their range (logit 0), where they move both
        // ways as fast as anywhere; the level they start from is the model's ring
        // means' own, so it does not show.
        for (int a = 1; a <= nx; a++)
            for (int c = 1; c <= ny; c++) {
                d.bglLogit[a][c] = 0.0;
                d.bglValue[a][c] = d.bglMax * 0.5;
            }
        splie2(d.bglNodeX, d.bglNodeY, d.bglValue, nx, ny, d.bglY2);
        FatalOnAllocFail([&] {
            d.bglBasisX = CardinalTable(d.bglNodeX, nx, cols, d.pxPerMmX);
            d.bglBasisY = CardinalTable(d.bglNodeY, ny, rows, d.pxPerMmY);
        });
    } else {
        st.bglGridX = st.bglGridY = 0;
        LogPrint("   Add. asymm bgl disabled.\n");
    }

    // Per-thread sums and the sparse capacity.
    const std::int64_t K = static_cast<std::int64_t>(st.bglGridX) * st.bglGridY + 4;
    FatalOnAllocFail([&] { st.blockSums.assign(static_cast<std::size_t>(d.blockCount), LsqBlockSums{}); });
    LsqImageClearSums(st);
    st.sparseSize = static_cast<std::uint64_t>(K * K + 2 * K * np + 3 * np);
    LogMsg("   Maximal number of nonzero elements in LSQ matrix: %ld \n", static_cast<long>(st.sparseSize));

    d.removedPoints = 0;
    d.gridDirty = 1;
    IntScanSplitRows(st, 1, 0);
    IntScanGridRun(st);
    d.usedPoints = census.used;
    LogMsg("   Initial value of used points: %ld\n", static_cast<long>(d.usedPoints));
    IntScanSplitRows(st, 1, 1);
    d.robNum = Cfg.IntScanRobNum;

    const double bytes = IntScanBytes(pixels, static_cast<double>(K), static_cast<double>(st.bglGridX) * st.bglGridY,
                                   static_cast<double>(np), static_cast<double>(st.blockSums.size()));
    LogMsg("   %ld Mb of memory will be used.\n", static_cast<long>(bytes) >> 20);
}
