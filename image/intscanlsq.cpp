// The image least-squares problem: the normal-equation worker of a row block, the
// application and test of a step, the robust weights and the staged refinement with
// its error estimates.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/threads.h"
#include "image/imgrec.h"
#include "image/intscan.h"
#include "intensity/sector.h"
#include "numerics/divcheck.h"
#include "numerics/machar.h"
#include "numerics/spline.h"
#include "refine/lsqengine.h"
#include "refine/lsqimage.h"

namespace {
// A parameter whose variance times its diagonal element of the normal matrix stays
// below this lies in the directions that the solver dropped as singular: the data do
// not determine it (a background node whose logit sits where its derivative
// vanishes), and its variance and covariances are rounding, not figures. For a
// determined parameter the product is at least 1.
constexpr double DeterminedMin = 0.5;

// One step moves a background node's logit by at most this much (its odds by a
// factor e). The logit's linear model asks a node far from its value for additions
// of tens, which throw it to an end of its range, where its derivative vanishes and
// it never moves again.
constexpr double BglLogitStepMax = 1.0;

// Tukey's biweight takes the residuals in units of the normal-equivalent spread,
// 1.4826 times the mean absolute residual.
constexpr double RobustSpread = 1.4826;

struct Stage {
    const char* label;
    unsigned mask;
};
const Stage Stages[6] = {{"", 0}, {"(i)", 1}, {"(c)", 3}, {"(b)", 15}, {"(s)", 15}, {"(g)", 31}};

// The refinement switches in force: a separate sector centre needs the centre
// refined too (the step moves the sector centre only together with it).
unsigned EffectiveFlags(const ImgRec& img)
{
    unsigned f = static_cast<unsigned>(img.IntVarFlags);
    if ((f & ImgVarSecCentre) && !(f & ImgVarCentre)) f &= ~static_cast<unsigned>(ImgVarSecCentre);
    return f;
}

// One entry of a pixel's Jacobian row: parameter index (1-based) and derivative.
struct DerivEntry {
    int p;
    double v;
};

// The curve factor rho^3 S(rho (L - Ls)/L) / R^3 of the point at radius R on the ray
// from the centre through the pixel (dx, dy from the centre, radius r).
double RayFactor(double R, double r, double dx, double dy, double xc, double yc, double xs, double ys, double c,
                 bool sector)
{
    const double px = xc + dx * R / r - xs, py = yc + dy * R / r - ys;
    const double rho = std::sqrt(px * px + py * py);
    double f = rho * rho * rho / (R * R * R);
    if (sector) f *= RedSecValue(GedSector, rho * c);
    return f;
}

void ImgLsqThread(ThrTask& task)
{
    LsqState& st = *task.st;
    ImgLsqData& d = *ImgData(st);
    const ImgRec& img = *d.image;
    LsqBlockSums& sums = st.blockSums[static_cast<std::size_t>(task.index)];
    const RowBlock& blk = (*d.rowSplit)[static_cast<std::size_t>(task.index)];
    const unsigned flags = st.stageFlags;
    const bool centre = flags & ImgVarCentre, apart = (flags & ImgVarSecCentre) && centre;
    const bool bgl = flags & ImgVarAsymBgl, curve = flags & 1u;
    const int nx = st.bglGridX, ny = st.bglGridY, K = nx * ny + 4;
    const long n = st.curvePoints;
    const double L = img.NozToPlate, Ls = img.SecToPlate, c = (L - Ls) / L;
    const bool sector = img.UseSector != 0;
    const double xc = img.centreXmm, yc = img.centreYmm, xs = img.sectorXmm, ys = img.sectorYmm;
    const double* R = d.gridR.data();
    long klo = 1, khi = 2, hx = -1, hy = -1;
    DerivEntry e[12];
    for (std::int64_t i = blk.first; i <= blk.second; i++) {
        const double y = (static_cast<double>(i) + 0.5) / d.pxPerMmY;
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            const double w = d.weights[i][j];
            const std::int64_t g = d.pixGridIdx[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            const double D = img.densities[i][j];
            if (g == -1 || D == 0.0) continue;
            const double res = D - d.pixModel[i][j];
            d.pixAbsRes[i][j] = std::fabs(res);
            if (w == 0.0) continue;
            const double x = (static_cast<double>(j) + 0.5) / d.pxPerMmX;
            const double r = d.pixR[i][j], rs = d.pixRs[i][j];
            int ne = 0;
            if (centre) {
                double I = 0.0, dI = 0.0;
                splint_sec(d.gridR, d.curveValues, d.curveY2, n, &I, &klo, r, &khi);
                spld1y_sec(d.gridR, d.curveValues, d.curveY2, static_cast<int>(n), &dI, &klo, r, &khi);
                double S = 1.0, dS = 0.0;
                if (sector) {
                    S = RedSecValue(GedSector, rs * c);
                    dS = RedSecDeriv(GedSector, rs * c) * c;
                }
                const double r3 = r * r * r;
                const double a = (dI * r - 3.0 * I) * rs * rs * rs * S / (r3 * r * r);
                const double b = (dS * rs * rs + 3.0 * rs * S) * I / r3;
                if (apart) {
                    e[ne++] = {1, a * (xc - x)};
                    e[ne++] = {2, a * (yc - y)};
                    e[ne++] = {3, b * (xs - x)};
                    e[ne++] = {4, b * (ys - y)};
                } else {
                    e[ne++] = {1, a * (xc - x) + b * (xs - x)};
                    e[ne++] = {2, a * (yc - y) + b * (ys - y)};
                }
            }
            if (bgl) {
                long jx = locate_hunt(&hx, d.bglNodeX.data(), nx, x);
                long jy = locate_hunt(&hy, d.bglNodeY.data(), ny, y);
                if (jx < 0) jx = x < d.bglNodeX[1] ? 0 : nx - 2;
                if (jy < 0) jy = y < d.bglNodeY[1] ? 0 : ny - 2;
                // Bilinear shares: the nearer a corner, the larger its share.
                const double tx = (x - d.bglNodeX[jx + 1]) / (d.bglNodeX[jx + 2] - d.bglNodeX[jx + 1]);
                const double ty = (y - d.bglNodeY[jy + 1]) / (d.bglNodeY[jy + 2] - d.bglNodeY[jy + 1]);
                const double share[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
                const long cx[4] = {jx, jx + 1, jx, jx + 1}, cy[4] = {jy, jy, jy + 1, jy + 1};
                for (int k = 0; k < 4; k++) {
                    const double gl = d.bglLogit[cx[k] + 1][cy[k] + 1];
                    const double eg = std::exp(gl);
                    e[ne++] = {static_cast<int>(5 + cy[k] * nx + cx[k]), share[k] * d.bglMax * eg / ((1 + eg) * (1 + eg))};
                }
            }
            if (curve) {
                const double dx = x - xc, dy = y - yc;
                auto factor = [&](long p) { return RayFactor(R[p], r, dx, dy, xc, yc, xs, ys, c, sector); };
                if (g >= 0) {
                    const double R0 = R[g], R1 = R[g + 1];
                    if (r == R0) {
                        double S = sector ? RedSecValue(GedSector, rs * c) : 1.0;
                        e[ne++] = {static_cast<int>(K + 1 + g), rs * rs * rs * S / (R0 * R0 * R0)};
                    } else {
                        e[ne++] = {static_cast<int>(K + 1 + g), factor(g) * (R1 - r) / (R1 - R0)};
                        e[ne++] = {static_cast<int>(K + 2 + g), factor(g + 1) * (r - R0) / (R1 - R0)};
                    }
                } else {
                    const long p0 = g == GridBelow ? 0 : n - 2;
                    const double f0 = factor(p0), f1 = factor(p0 + 1);
                    const double f = f0 + (f1 - f0) * (r - R[p0]) / (R[p0 + 1] - R[p0]);
                    e[ne++] = {static_cast<int>(g == GridBelow ? K + 1 : K + n), f};
                }
            }
            for (int a = 0; a < ne; a++) {
                const int p = e[a].p;
                const double wv = w * e[a].v;
                sums.beta[p] += wv * res;
                if (p <= K) {
                    RealVec& row = sums.dense[p];
                    for (int b = a; b < ne; b++) row[e[b].p] += wv * e[b].v;
                } else {
                    const int k = p - K;
                    sums.diag[k] += wv * e[a].v;
                    if (a + 1 < ne && e[a + 1].p == p + 1) sums.sup[k] += wv * e[a + 1].v;
                }
            }
        }
    }
}

void ImgAlphaBeta(int n, RealMat& alpha, RealVec& beta, LsqState& st)
{
    ImgLsqData& d = *ImgData(st);
    d.rowSplit = &d.splitUsed;
    LsqImageClearSums(st);
    std::vector<ThrTask> tasks;
    FatalOnAllocFail([&] { tasks.resize(d.splitUsed.size()); });
    for (std::size_t i = 0; i < tasks.size(); i++) {
        tasks[i].st = &st;
        tasks[i].index = static_cast<std::int64_t>(i);
    }
    ThrTasks = tasks.data();
    ThrTaskCount = static_cast<int>(tasks.size());
    ThrRunPool(tasks.data(), static_cast<int>(tasks.size()), ImgLsqThread, "Min> Cannot start thread.");
    ThrTasks = nullptr;
    ThrTaskCount = 0;
    for (const ThrTask& t : tasks)
        if (t.fault) Fatal(t.faultMsg);
    LsqImageSums(n, alpha, beta, st);
}

void RecomputeRadii(ImgLsqData& d)
{
    const ImgRec& img = *d.image;
    for (std::int64_t i = 0; i < d.imgRows; i++) {
        const double y = (static_cast<double>(i) + 0.5) / d.pxPerMmY;
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            if (img.densities[i][j] == 0.0) continue;
            const double x = (static_cast<double>(j) + 0.5) / d.pxPerMmX;
            d.pixR[i][j] = std::hypot(x - img.centreXmm, y - img.centreYmm);
            d.pixRs[i][j] = std::hypot(x - img.sectorXmm, y - img.sectorYmm);
        }
    }
}

// chi^2 = sum w (m - D)^2 of the model in hand and sum w D^2 into sumD, over the used
// pixels of non-zero weight.
double ChiSquare(const ImgLsqData& d, double* sumD)
{
    const ImgRec& img = *d.image;
    double x2 = 0.0, s = 0.0;
    for (std::int64_t i = 0; i < d.imgRows; i++)
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            const double w = d.weights[i][j];
            if (w == 0.0 || d.pixGridIdx[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] == -1) continue;
            const double D = img.densities[i][j], e = d.pixModel[i][j] - D;
            x2 += w * e * e;
            s += w * D * D;
        }
    *sumD = s;
    return x2;
}

// The background and the curve can trade a radially even level: a background raised
// by t everywhere is the curve raised by t/S at each point (S the sector function,
// 1 without it) wherever the sector centre lies on the centre. The level belongs to
// the curve: after an accepted step the background's lowest node is brought back to
// its start level (which also keeps every node where its logit moves it) and the
// curve takes the difference. The move is kept when chi^2 stays below chiRef, the
// reference the step was accepted against; the result is the chi^2 in force.
double BglLevelToCurve(LsqState& st, double chiNew, double chiRef)
{
    ImgLsqData& d = *ImgData(st);
    const ImgRec& img = *d.image;
    const int nx = st.bglGridX, ny = st.bglGridY;
    const long n = st.curvePoints;
    const double b0 = d.bglMax * ImgBglStartShare, top = d.bglMax * (1.0 - ImgBglStartShare);
    double vmin = d.bglValue[1][1], vmax = vmin;
    for (int a = 1; a <= nx; a++)
        for (int b = 1; b <= ny; b++) {
            vmin = std::min(vmin, d.bglValue[a][b]);
            vmax = std::max(vmax, d.bglValue[a][b]);
        }
    // The highest node stays as far below the top of its range as the lowest above the
    // bottom; a background that spans more than that keeps its level.
    const double t = std::max(vmin - b0, vmax - top);
    if (t == 0.0 || !(vmin - t > 0.0) || !(vmax - t < d.bglMax)) return chiNew;
    const double c = (img.NozToPlate - img.SecToPlate) / img.NozToPlate;
    RealVec add = dvector(1, n);
    for (long p = 1; p <= n; p++) {
        const double S = img.UseSector ? RedSecValue(GedSector, d.gridR[p] * c) : 1.0;
        if (!(S > 0.0) || QuotOverflows(t, S)) return chiNew;
        add[p] = t / S;
    }
    const RealVec curve = d.curveValues, curveY2 = d.curveY2;
    const RealMat logit = d.bglLogit, value = d.bglValue, y2 = d.bglY2;
    for (long p = 1; p <= n; p++) d.curveValues[p] += add[p];
    spline_y2(d.gridR, d.curveValues, static_cast<int>(n), 1e30, 1e30, d.curveY2);
    for (int a = 1; a <= nx; a++)
        for (int b = 1; b <= ny; b++) {
            const double v = d.bglValue[a][b] - t;
            d.bglValue[a][b] = v;
            d.bglLogit[a][b] = std::log(v / (d.bglMax - v));
        }
    splie2(d.bglNodeX, d.bglNodeY, d.bglValue, nx, ny, d.bglY2);
    IntScanWeightRun(st);
    double sumD = 0.0;
    const double x2 = ChiSquare(d, &sumD);
    if (x2 < chiRef && sumD > 0.0) {
        st.smsRf = 100.0 * std::sqrt(x2 / sumD);
        return x2;
    }
    d.curveValues = curve;
    d.curveY2 = curveY2;
    d.bglLogit = logit;
    d.bglValue = value;
    d.bglY2 = y2;
    IntScanWeightRun(st);
    return chiNew;
}

void Measure(LsqState& st, double v, double delta, double gamma)
{
    st.maxRelAdd = std::max(st.maxRelAdd, LsqRelAddition(delta, v));
    st.maxRelGrad = std::max(st.maxRelGrad, std::fabs(v) > 1.0 ? std::fabs(gamma * v) : std::fabs(gamma));
}
} // namespace

double IntScanCorrelation(double c, double vi, double vj)
{
    const double den = SqrtProduct(vi, vj);
    if (!(den > 0.0)) return 0.0;
    if (QuotOverflows(c, den)) return c > 0.0 ? 1.0 : -1.0;
    return std::clamp(c / den, -1.0, 1.0);
}

void ImgRegisterKind()
{
    LsqKindOps ops;
    ops.alphaBeta = ImgAlphaBeta;
    LsqRegisterKind(LsqImage, ops);
}

void IntScanApplyStep(RealVec& da, RealVec& grad, LsqState& st)
{
    if (st.kind != LsqImage) return;
    ImgLsqData& d = *ImgData(st);
    ImgRec& img = *d.image;
    st.maxRelAdd = 0.0;
    st.maxRelGrad = 0.0;
    const unsigned flags = st.stageFlags;
    const int K = st.bglGridX * st.bglGridY + 4;
    const long n = st.curvePoints;
    if (flags & ImgVarCentre) {
        Measure(st, img.centreXmm, da[1], grad[1]);
        Measure(st, img.centreYmm, da[2], grad[2]);
        if (flags & ImgVarSecCentre) {
            Measure(st, img.sectorXmm, da[3], grad[3]);
            Measure(st, img.sectorYmm, da[4], grad[4]);
            img.centreXmm += da[1];
            img.centreYmm += da[2];
            img.sectorXmm += da[3];
            img.sectorYmm += da[4];
        } else {
            img.centreXmm += da[1];
            img.centreYmm += da[2];
            img.sectorXmm += da[1];
            img.sectorYmm += da[2];
        }
        d.centrePxX = ImgPixelCeil(img.centreXmm * d.pxPerMmX);
        d.centrePxY = ImgPixelCeil(img.centreYmm * d.pxPerMmY);
        RecomputeRadii(d);
        d.gridDirty = 1;
        IntScanGridRun(st);
    }
    if (flags & 1u) {
        for (long p = 0; p < n; p++) {
            Measure(st, d.curveValues[p + 1], da[K + 1 + p], grad[K + 1 + p]);
            d.curveValues[p + 1] += da[K + 1 + p];
        }
        spline_y2(d.gridR, d.curveValues, static_cast<int>(n), 1e30, 1e30, d.curveY2);
    }
    if ((flags & ImgVarAsymBgl) && st.bglGridX > 0) {
        const int nx = st.bglGridX, ny = st.bglGridY;
        const double U = std::log10(MathInfo.xmax) - MathInfo.eps, Lb = MathInfo.eps - U;
        for (int jy = 0; jy < ny; jy++)
            for (int jx = 0; jx < nx; jx++) {
                const int p = 5 + jy * nx + jx;
                double& g = d.bglLogit[jx + 1][jy + 1];
                double delta = da[p];
                delta = std::clamp(delta, -BglLogitStepMax, BglLogitStepMax);
                if (g + delta > U) delta = U - g;
                if (g + delta < Lb) delta = Lb - g;
                da[p] = delta;
                Measure(st, g, delta, grad[p]);
                g += delta;
                const double eg = std::exp(g);
                d.bglValue[jx + 1][jy + 1] = d.bglMax * eg / (1.0 + eg);
            }
        splie2(d.bglNodeX, d.bglNodeY, d.bglValue, nx, ny, d.bglY2);
    }
}

double IntScanTestStep(RealVec& da, RealVec& grad, LsqState& st, double chiRef)
{
    ImgLsqData& d = *ImgData(st);
    const ImgRec& img = *d.image;
    IntScanApplyStep(da, grad, st);
    IntScanWeightRun(st);
    double sumD = 0.0;
    const double x2 = ChiSquare(d, &sumD);
    if (Cfg.debug > 0) LogMsg("Test> %d  chi=%f (%f) \n", st.kind, x2, chiRef);
    if (x2 <= chiRef) {
        IntScanCheckCentre(st);
        if (!(sumD > 0.0)) Fatal(Msg("IntScan> Image '%s': no used pixel has a density.", img.name.c_str()));
        st.smsRf = 100.0 * std::sqrt(x2 / sumD);
        return x2;
    }
    const int M = st.bglGridX * st.bglGridY + 4 + st.curvePoints;
    for (int k = 1; k <= M; k++) da[k] = -da[k];
    IntScanApplyStep(da, grad, st);
    IntScanWeightRun(st);
    return x2;
}

void IntScanPixelPoints(const RealVec& gridR, long n, std::int64_t g, double r, long* first, long* second)
{
    *second = -1;
    if (g == GridBelow) {
        *first = 0;
    } else if (g == GridAbove) {
        *first = n - 1;
    } else {
        *first = static_cast<long>(g);
        if (r != gridR[g + 1]) *second = static_cast<long>(g) + 1;
    }
}

std::int64_t IntScanRobustWeights(LsqState& st)
{
    ImgLsqData& d = *ImgData(st);
    const ImgRec& img = *d.image;
    const long n = st.curvePoints;
    const auto grid = [&](std::int64_t i, std::int64_t j) {
        return d.pixGridIdx[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    };
    const auto used = [&](std::int64_t i, std::int64_t j) { return img.densities[i][j] != 0.0 && grid(i, j) != -1; };
    double sum = 0.0;
    std::int64_t cnt = 0;
    for (std::int64_t i = 0; i < d.imgRows; i++)
        for (std::int64_t j = 0; j < d.imgCols; j++)
            if (used(i, j) && d.pixAbsRes[i][j] >= MathInfo.eps) {
                sum += d.pixAbsRes[i][j];
                cnt++;
            }
    // Without a residual there is no scale to measure the others by.
    if (cnt == 0) Fatal(Msg("IntScan> Image '%s': robust weights without any residual (scale 0).", img.name.c_str()));
    const double scale = sum / static_cast<double>(cnt);
    const double cval = d.robNum;
    // The scaled residuals first, and for each curve point the number of its pixels
    // that keep a weight (below the cut, where the biweight is not 0).
    std::vector<std::int64_t> keeps(static_cast<std::size_t>(n), 0);
    for (std::int64_t i = 0; i < d.imgRows; i++)
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            if (!used(i, j)) continue;
            const double u = d.pixAbsRes[i][j] / (RobustSpread * scale);
            d.pixAbsRes[i][j] = u;
            if (!(u < cval)) continue;
            long p0 = 0, p1 = 0;
            IntScanPixelPoints(d.gridR, n, grid(i, j), d.pixR[i][j], &p0, &p1);
            keeps[static_cast<std::size_t>(p0)]++;
            if (p1 >= 0) keeps[static_cast<std::size_t>(p1)]++;
        }
    std::int64_t removed = 0;
    for (std::int64_t i = 0; i < d.imgRows; i++)
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            if (!used(i, j)) continue;
            const double u = d.pixAbsRes[i][j];
            if (!(u < cval)) {
                // The last pixels of a point stay as they were.
                long p0 = 0, p1 = 0;
                IntScanPixelPoints(d.gridR, n, grid(i, j), d.pixR[i][j], &p0, &p1);
                if (keeps[static_cast<std::size_t>(p0)] == 0 || (p1 >= 0 && keeps[static_cast<std::size_t>(p1)] == 0))
                    continue;
            }
            if (u > cval) {
                d.weights[i][j] = 0.0;
                removed++;
            } else {
                const double q = 1.0 - (u / cval) * (u / cval);
                d.weights[i][j] = q * q;
            }
        }
    d.removedPoints = removed;
    return removed;
}

void IntScanRefine(LsqState& st)
{
    ImgLsqData& d = *ImgData(st);
    ImgRec& img = *d.image;
    ImgRegisterKind();
    st.kind = LsqImage;
    const int K = st.bglGridX * st.bglGridY + 4;
    const int n = st.curvePoints, M = K + n;
    const unsigned all = EffectiveFlags(img);
    RealMat alpha;
    RealVec da, grad;
    FatalOnAllocFail([&] {
        alpha = dmatrix1(M, M);
        da = dvector(1, M);
        grad = dvector(1, M);
        st.triSub = dvector(1, n + 3);
        st.triDiag = dvector(1, n + 3);
        st.triSup = dvector(1, n + 3);
        st.sparse = SparseRowMat(static_cast<long>(st.sparseSize) + n + 2);
    });
    st.stageFlags = all;
    st.relFunChange = MathInfo.xmax;
    double chiRef = IntScanTestStep(da, grad, st, MathInfo.xmax);
    double lambda = 0.01;
    std::time_t last = std::time(nullptr);
    d.stage = 1;
    std::int64_t pxX = d.centrePxX, pxY = d.centrePxY;
    st.maxIter = Cfg.IntScanIter;
    std::uint64_t del = 0;
    for (int t = 1; t <= st.maxIter; t++) {
        for (int k = 1; k <= M; k++) grad[k] = 0.0;
        st.stageFlags = all & Stages[d.stage].mask;
        const unsigned f15 = st.stageFlags & 15u;
        int ma = M, head = -1;
        if (f15 == 1) {
            st.solver = SolverTridiag;
            ma = n;
            head = 0;
        } else if (f15 == 3 || f15 == 7) {
            st.solver = SolverSparse;
            head = f15 == 3 ? 2 : 4;
            ma = n + head;
        } else if ((f15 & 1u) && (f15 & 8u)) {
            st.solver = SolverImageBlock;
        } else {
            st.solver = SolverDense;
        }
        for (int k = 1; k <= M; k++) da[k] = 0.0;
        mrqmin(da, ma, alpha, grad, &lambda, &st);
        if (head >= 0 && head < K) {
            for (int c = n - 1; c >= 0; c--) {
                da[K + 1 + c] = da[head + 1 + c];
                grad[K + 1 + c] = grad[head + 1 + c];
            }
            for (int k = head + 1; k <= K; k++) da[k] = grad[k] = 0.0;
        }
        double chiNew = IntScanTestStep(da, grad, st, chiRef);
        if (chiNew < chiRef && (st.stageFlags & ImgVarAsymBgl) && (st.stageFlags & 1u))
            chiNew = BglLevelToCurve(st, chiNew, chiRef);
        if (chiRef > 1.0) st.maxRelGrad /= chiRef;
        if (chiNew < chiRef) {
            st.relFunChange = (chiRef - chiNew) / std::max(chiRef, 1.0);
            lambda *= 0.1;
        } else {
            lambda *= 10.0;
        }
        const char* label = Stages[d.stage].label;
        if (d.centrePxX == pxX && d.centrePxY == pxY) {
            if (st.stageFlags & 16u) del = static_cast<std::uint64_t>(IntScanRobustWeights(st));
            d.stage = std::min(d.stage + 1, 5);
        } else {
            for (std::int64_t i = 0; i < d.imgRows; i++)
                for (std::int64_t j = 0; j < d.imgCols; j++)
                    if (img.densities[i][j] != 0.0) d.weights[i][j] = 1.0;
            d.removedPoints = 0;
            d.stage = std::max(d.stage - 1, 1);
            pxX = d.centrePxX;
            pxY = d.centrePxY;
        }
        const std::time_t now = std::time(nullptr);
        const double ds = std::hypot(img.centreXmm - img.sectorXmm, img.centreYmm - img.sectorYmm);
        const char* line = Msg("%5ld X^2=%.3e Lam=%.1e C=(%ld,%ld) Ds=%.1e Del=%lu %3s %lu sec\n", static_cast<long>(t),
                               chiNew, lambda, static_cast<long>(d.centrePxX), static_cast<long>(d.centrePxY), ds,
                               static_cast<unsigned long>(del), label, static_cast<unsigned long>(now - last));
        std::fputs(line, stdout);
        std::fflush(stdout);
        LogPrint(line);
        last = now;
        if (Cfg.LsqAddTol >= st.maxRelAdd) st.stop = StopAdditions;
        else if (Cfg.LsqGrdTol >= st.maxRelGrad) st.stop = StopGradients;
        else if (Cfg.LsqFunTol >= st.relFunChange) st.stop = StopFunctional;
        else if (t >= Cfg.IntScanIter) st.stop = StopIterations;
        if (st.stop != StopNone) break;
        chiRef = std::min(chiNew, chiRef);
    }

    // Error estimates from the inverse of the full normal matrix.
    double lamCov = -0.1;
    st.solver = SolverImageBlock;
    st.stageFlags = all;
    for (int i = 1; i <= M; i++)
        for (int j = 1; j <= M; j++) alpha[i][j] = 0.0;
    for (int k = 1; k <= M; k++) da[k] = 0.0;
    mrqmin(da, M, alpha, grad, &lamCov, &st);
    st.triSub = RealVec();
    st.triDiag = RealVec();
    st.triSup = RealVec();
    st.sparse = SparseRowMat();
    const std::int64_t f = IntScanDof(img, d.usedPoints, n, static_cast<std::int64_t>(st.bglGridX) * st.bglGridY);
    // An undetermined parameter has no finite variance: its row and column become 0,
    // as those of a parameter that is not refined, and its correlations are reported
    // as infinite ones.
    const LsqBlockSums& sums = st.blockSums[0];
    for (int k = 1; k <= M; k++) {
        const double nkk = k <= K ? sums.dense[k][k] : sums.diag[k - K];
        if (ProdOverflows(alpha[k][k], nkk) || alpha[k][k] * nkk >= DeterminedMin) continue;
        for (int j = 1; j <= M; j++) alpha[k][j] = alpha[j][k] = 0.0;
    }
    if (!(all & ImgVarSecCentre)) alpha[3][3] = alpha[4][4] = 0.0;
    if (!(all & ImgVarCentre)) alpha[1][1] = alpha[2][2] = 0.0;
    const double scale = chiRef / static_cast<double>(f);
    for (int i = 1; i <= M; i++)
        for (int j = 1; j <= M; j++) alpha[i][j] *= scale;
    const auto root = [](double v) { return v > 0.0 ? std::sqrt(v) : 0.0; };
    d.sigmaXc = root(alpha[1][1]);
    d.sigmaYc = root(alpha[2][2]);
    d.sigmaXs = root(alpha[3][3]);
    d.sigmaYs = root(alpha[4][4]);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            d.centreCorr[i][j] =
                i == j ? 1.0 : IntScanCorrelation(alpha[i + 1][j + 1], alpha[i + 1][i + 1], alpha[j + 1][j + 1]);
    FatalOnAllocFail([&] { d.curveCovar = dmatrix(0, n - 1, 0, n - 1); });
    for (int p = 0; p < n; p++)
        for (int q = 0; q < n; q++) d.curveCovar[p][q] = alpha[K + 1 + p][K + 1 + q];

    if (Cfg.ImgPrintAllCorrs) {
        std::FILE* fl = LogFile ? LogFile : stdout;
        const char* rule = "-----------------------------------------------------------------\n";
        LogPrint("\n");
        LogPrint("Correlations matrix: \n");
        LogPrint(rule);
        long inf = 0;
        for (int b0 = 1; b0 <= M; b0 += 8) {
            const int b1 = std::min(b0 + 7, M);
            for (int i = b0; i <= M; i++) {
                for (int j = b0; j <= b1 && j <= i; j++) {
                    if (!(alpha[i][i] > 0.0 && alpha[j][j] > 0.0)) inf++;
                    std::fprintf(fl, " % 1.4f", IntScanCorrelation(alpha[i][j], alpha[i][i], alpha[j][j]));
                }
                std::fprintf(fl, " \n");
            }
            std::fprintf(fl, " \n");
        }
        LogMsg("%ld infinity correlations. \n", inf);
        LogPrint(rule);
    }
}
