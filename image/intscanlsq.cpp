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
#include "refine/lsqstate.h"

namespace {
// A parameter whose variance times its diagonal element of the normal matrix stays
// below this lies in the directions that the solver dropped as singular: the data do
// not determine it (a background node whose logit sits where its derivative
// vanishes), and its variance and covariances are rounding, not figures. For a
// determined parameter the product is at least 1.
constexpr double DeterminedMin = 0.5;

// A step stops a node's value this share of the range short of an end of the range,
// and a node within twice this of an end counts as at that end: the step holds it
// there while its addition leads further out (LsqSolveImageBlock). An optimum beyond
// the range is reached by the logit only at infinity; chased there, the node's slope
// vanishes, its step says nothing of its value, and the other nodes, which take theirs
// against it, creep on with it. A thousandth of the default range is some 6e-5 in
// density on a plate of mean density 0.6, far below the noise of a scanned plate,
// and the node keeps a slope of a thousandth of the range per unit of logit.
constexpr double BglEndShare = 1e-3;

// A new set of robust weights pays while the X^2 of the kept step after it falls below
// the last one's by more than this share. The sets settle geometrically, and the last
// ten-thousandths are far inside the noise of X^2 itself (sqrt(2/f), 7e-3 for the 45000
// used pixels of the image example): with IntScanRobNum 1.5 some ten more sets,
// a step each, would only spend the iteration limit before the scan's own convergence.
constexpr double RobustGainMin = 3e-4;

// A background node is held when the used pixels fix its value, with every other
// parameter held, no better than to this share of the background's range:
// sqrt(s^2 / sum w (Nx Ny)^2) above it times bglMax, s^2 the reference chi^2 per
// degree of freedom. Such a node reaches the used pixels only through its spline's
// tails (near the plate's edge, beyond the used rings), and beside its neighbours
// the pixels fix it far worse still: the noise can put its best value beyond its
// range, and a step then only walks its logit toward an end of the range, where its
// derivative vanishes, without changing X^2. (Scaled to a unit diagonal, as the
// step's shapes are, such a node looks as well determined as any.) On a plate
// without noise every node that the pixels reach is determined, and none is held.
constexpr double BglHoldSpread = 0.03;

// Likewise a background shape of the step (LsqImageBglShapes): one whose weight the
// pixels fix no better than to move some node's value by this share of the range at
// one standard deviation is held. Nodes that each hold well can still make a shape
// that they hardly hold together (the curvature of a surface over a small disc of
// used rings, the part of a central node that is not quite radial); its step wanders
// as a weak node's, and every new set of robust weights moves it on. On plates whose
// used rings fill the node grid no shape comes near this.
constexpr double BglShapeSpread = 0.05;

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

// The share of the range a logit g puts a node's value at: e^g/(1 + e^g), and from
// the other end 1/(1 + e^g), each without the other's rounding.
double Share(double g)
{
    return 1.0 / (1.0 + std::exp(-g));
}

// dv/dg of a node: v = bglMax e^g/(1 + e^g).
double BglSlope(double bglMax, double g)
{
    const double eg = std::exp(g);
    return bglMax * eg / ((1 + eg) * (1 + eg));
}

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

// The shares of IntScanPixelHats and their slopes along r (the ray factors held).
void PixelHats(const ImgHatGeom& geo, std::int64_t g, double r, double rs, double x, double y, long* p0, double* h0,
               long* p1, double* h1, double* s0, double* s1)
{
    const double* R = geo.R;
    const double dx = x - geo.xc, dy = y - geo.yc;
    const auto factor = [&](long p) { return RayFactor(R[p], r, dx, dy, geo.xc, geo.yc, geo.xs, geo.ys, geo.c, geo.sector); };
    *p1 = -1;
    *h1 = *s0 = *s1 = 0.0;
    if (g >= 0) {
        const double R0 = R[g], R1 = R[g + 1];
        *p0 = static_cast<long>(g);
        if (r == R0) {
            const double S = geo.sector ? RedSecValue(GedSector, rs * geo.c) : 1.0;
            *h0 = rs * rs * rs * S / (R0 * R0 * R0);
            return;
        }
        const double f0 = factor(*p0), f1 = factor(*p0 + 1);
        *h0 = f0 * (R1 - r) / (R1 - R0);
        *p1 = *p0 + 1;
        *h1 = f1 * (r - R0) / (R1 - R0);
        *s0 = -f0 / (R1 - R0);
        *s1 = f1 / (R1 - R0);
        return;
    }
    // Beyond an end: the end point alone, its factor continued linearly in r.
    const long q = g == GridBelow ? 0 : geo.n - 2;
    const double f0 = factor(q), f1 = factor(q + 1);
    *p0 = g == GridBelow ? 0 : geo.n - 1;
    *h0 = f0 + (f1 - f0) * (r - R[q]) / (R[q + 1] - R[q]);
    *s0 = (f1 - f0) / (R[q + 1] - R[q]);
}

// A block's sums along one image row for the background's rows of the normal
// equations (bglRowSums): with the background's x factors Nx_a of the pixels, the
// products w Nx_a Nx_b (xx, nx by nx, upper triangle), w Nx_a e (xr, e the residual),
// w Nx_a times the up to four centre derivatives (xe, nx by 4) and times the curve
// shares (xc, nx by n); then the row's factors Ny_c times the logit slopes (f) and the
// slopes themselves (slope), nx by ny each.
struct RowSumLayout {
    std::size_t xx, xr, xe, xc, f, slope, size;
};

RowSumLayout RowSums(long nx, long ny, long n)
{
    const auto u = [](long v) { return static_cast<std::size_t>(v); };
    RowSumLayout l{};
    l.xx = 0;
    l.xr = u(nx * nx);
    l.xe = l.xr + u(nx);
    l.xc = l.xe + u(4 * nx);
    l.f = l.xc + u(nx * n);
    l.slope = l.f + u(nx * ny);
    l.size = l.slope + u(nx * ny);
    return l;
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
    const bool curve = flags & 1u;
    const int nx = st.bglGridX, ny = st.bglGridY, K = nx * ny + 4;
    const bool bgl = (flags & ImgVarAsymBgl) && nx > 0;
    const long n = st.curvePoints;
    const double L = img.NozToPlate, Ls = img.SecToPlate, c = (L - Ls) / L;
    const bool sector = img.UseSector != 0;
    const double xc = img.centreXmm, yc = img.centreYmm, xs = img.sectorXmm, ys = img.sectorYmm;
    const ImgHatGeom geo = IntScanHatGeom(d);
    // The model takes the ring means off the background whenever the image has one:
    // their profile along r moves with the centre as the curve does.
    const bool ring = d.ringOn && d.ringMean.size() == n;
    const double* bRing = ring ? d.ringMean.data() : nullptr;
    const RowSumLayout lay = RowSums(nx, ny, n);
    double* rsum = bgl ? d.bglRowSums[static_cast<std::size_t>(task.index)].data() : nullptr;
    double *xx = nullptr, *xr = nullptr, *xe = nullptr, *xcv = nullptr, *fac = nullptr, *slope = nullptr;
    if (bgl) {
        std::fill(rsum, rsum + lay.size, 0.0);
        xx = rsum + lay.xx;
        xr = rsum + lay.xr;
        xe = rsum + lay.xe;
        xcv = rsum + lay.xc;
        fac = rsum + lay.f;
        slope = rsum + lay.slope;
        // dB/dg = Nx_a Ny_c dv/dg with v = bglMax e^g/(1 + e^g).
        for (int cy = 0; cy < ny; cy++)
            for (int ax = 0; ax < nx; ax++) slope[cy * nx + ax] = BglSlope(d.bglMax, d.bglLogit[ax + 1][cy + 1]);
    }
    long klo = 1, khi = 2;
    DerivEntry e[12];
    for (std::int64_t i = blk.first; i <= blk.second; i++) {
        const double y = (static_cast<double>(i) + 0.5) / d.pxPerMmY;
        long pmin = n, pmax = -1;
        bool rowUsed = false;
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            const double w = d.weights[i][j];
            const std::int64_t g = d.pixGridIdx[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            const double D = img.densities[i][j];
            if (g == -1 || D == 0.0) continue;
            if (w == 0.0) continue;
            const double res = D - d.pixModel[i][j];
            const double x = (static_cast<double>(j) + 0.5) / d.pxPerMmX;
            const double r = d.pixR[i][j], rs = d.pixRs[i][j];
            long p0 = -1, p1 = -1;
            double h0 = 0.0, h1 = 0.0, s0 = 0.0, s1 = 0.0;
            if (curve || (centre && ring)) PixelHats(geo, g, r, rs, x, y, &p0, &h0, &p1, &h1, &s0, &s1);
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
                double a = (dI * r - 3.0 * I) * rs * rs * rs * S / (r3 * r * r);
                // The ring means' profile sum hat_p b_p moves with the centre too.
                if (ring) a -= (s0 * bRing[p0] + (p1 >= 0 ? s1 * bRing[p1] : 0.0)) / r;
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
            const int nce = ne;
            if (curve) {
                e[ne++] = {static_cast<int>(K + 1 + p0), h0};
                if (p1 >= 0) e[ne++] = {static_cast<int>(K + 1 + p1), h1};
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
            if (!bgl) continue;
            // The background's products along the row, folded in with Ny below.
            rowUsed = true;
            const double* N = &d.bglBasisX[static_cast<std::size_t>(j) * static_cast<std::size_t>(nx)];
            for (int a = 0; a < nx; a++) {
                const double wn = w * N[a];
                xr[a] += wn * res;
                double* xrow = xx + a * nx;
                for (int b = a; b < nx; b++) xrow[b] += wn * N[b];
                for (int k = 0; k < nce; k++) xe[a * 4 + e[k].p - 1] += wn * e[k].v;
                for (int k = nce; k < ne; k++) xcv[a * n + (e[k].p - K - 1)] += wn * e[k].v;
            }
            if (curve) {
                pmin = std::min(pmin, p0);
                pmax = std::max(pmax, p1 >= 0 ? p1 : p0);
            }
        }
        if (!rowUsed) continue;
        // dm/dg_ac = Nx_a(x) Ny_c(y) slope_ac: the row's sums times its factors.
        const double* Ny = &d.bglBasisY[static_cast<std::size_t>(i) * static_cast<std::size_t>(ny)];
        for (int cy = 0; cy < ny; cy++)
            for (int ax = 0; ax < nx; ax++) fac[cy * nx + ax] = Ny[cy] * slope[cy * nx + ax];
        for (int a = 0; a < nx; a++)
            for (int b = 0; b < a; b++) xx[a * nx + b] = xx[b * nx + a];
        const int nn = nx * ny;
        for (int q1 = 0; q1 < nn; q1++) {
            const int a = q1 % nx;
            const double F = fac[q1];
            const int p = 5 + q1;
            sums.beta[p] += F * xr[a];
            for (int k = 0; k < 4; k++) sums.dense[k + 1][p] += F * xe[a * 4 + k];
            RealVec& row = sums.dense[p];
            for (long q = pmin; q <= pmax; q++) row[K + 1 + q] += F * xcv[a * n + q];
            const double* xa = xx + a * nx;
            for (int q2 = q1, b = a; q2 < nn; q2++) {
                row[5 + q2] += F * fac[q2] * xa[b];
                if (++b == nx) b = 0;
            }
        }
        std::fill(xx, xx + nx * nx, 0.0);
        std::fill(xr, xr + nx, 0.0);
        std::fill(xe, xe + 4 * nx, 0.0);
        for (int a = 0; a < nx; a++)
            for (long q = pmin; q <= pmax; q++) xcv[a * n + q] = 0.0;
    }
}

// Marks the nodes the used pixels hardly hold (BglHoldSpread) and sets the spread by
// which the step holds shapes (BglShapeSpread), from the node block's diagonal of the
// summed normal equations, sum w (dm/dg)^2 = slope^2 sum w (Nx Ny)^2, and the noise
// variance of the step; and marks the nodes at an end of their range (BglEndShare),
// which the step holds while it leads them further out. A node with no slope left is
// held.
void HoldBglNodes(LsqState& st)
{
    const ImgLsqData& d = *ImgData(st);
    const int nx = st.bglGridX, ny = st.bglGridY, nn = nx * ny;
    st.bglHeld.assign(static_cast<std::size_t>(nn), 0);
    st.bglSpread.assign(static_cast<std::size_t>(nn), 0.0);
    st.bglBound.assign(static_cast<std::size_t>(nn), 0);
    if (!(st.stageFlags & ImgVarAsymBgl) || nn == 0) return;
    const RealMat& dense = st.blockSums[0].dense;
    const double node = BglHoldSpread * d.bglMax, shape = BglShapeSpread * d.bglMax, sd = std::sqrt(d.noiseVar);
    for (int q = 0; q < nn; q++) {
        const double logit = d.bglLogit[q % nx + 1][q / nx + 1];
        const double s = BglSlope(d.bglMax, logit), ss = s * s;
        // Held unless sum w (Nx Ny)^2 node^2 > s^2.
        const double g = dense[5 + q][5 + q];
        const double hold = ss > 0.0 && !QuotOverflows(g, ss) ? g / ss * node * node : 0.0;
        if (!(hold > d.noiseVar)) st.bglHeld[static_cast<std::size_t>(q)] = 1;
        if (shape > 0.0 && !QuotOverflows(s * sd, shape)) st.bglSpread[static_cast<std::size_t>(q)] = s * sd / shape;
        if (Share(-logit) <= 2.0 * BglEndShare) st.bglBound[static_cast<std::size_t>(q)] = 1;
        else if (Share(logit) <= 2.0 * BglEndShare) st.bglBound[static_cast<std::size_t>(q)] = -1;
    }
}

void ImgAlphaBeta(int n, RealMat& alpha, RealVec& beta, LsqState& st)
{
    ImgLsqData& d = *ImgData(st);
    d.rowSplit = &d.splitUsed;
    LsqImageClearSums(st);
    if ((st.stageFlags & ImgVarAsymBgl) && st.bglGridX > 0) {
        const std::size_t size = RowSums(st.bglGridX, st.bglGridY, st.curvePoints).size;
        FatalOnAllocFail([&] {
            d.bglRowSums.resize(d.splitUsed.size());
            for (std::vector<double>& v : d.bglRowSums) v.resize(size);
        });
    }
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
    HoldBglNodes(st);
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
// pixels of non-zero weight; every used pixel's |D - m| goes into pixAbsRes, where
// the robust weights take them from.
double ChiSquare(ImgLsqData& d, double* sumD)
{
    const ImgRec& img = *d.image;
    double x2 = 0.0, s = 0.0;
    for (std::int64_t i = 0; i < d.imgRows; i++)
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            if (d.pixGridIdx[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] == -1) continue;
            const double D = img.densities[i][j];
            if (D == 0.0) continue;
            const double e = d.pixModel[i][j] - D;
            d.pixAbsRes[i][j] = std::fabs(e);
            const double w = d.weights[i][j];
            if (w == 0.0) continue;
            x2 += w * e * e;
            s += w * D * D;
        }
    *sumD = s;
    return x2;
}

// After the weights change: the ring means are weighted means, so the model with a
// background is evaluated again (one without does not change); the result is the new
// weights' chi^2 of the model in hand, the functional that the next step minimises
// and is tested against.
double ChiAfterWeights(LsqState& st)
{
    ImgLsqData& d = *ImgData(st);
    if (d.ringOn) IntScanWeightRun(st);
    double sumD = 0.0;
    return ChiSquare(d, &sumD);
}

// chi2 per degree of freedom of the used pixels against all the scan's parameters
// (at least one degree), per unit of weight: with robust weights (weighted) chi2 is
// a sum over pixels whose weights average below 1, and taken per pixel it would make
// the noise, and with it what the nodes and shapes of the background may spread,
// smaller by that mean weight (with a small IntScanRobNum, several times too small,
// so that shapes the pixels hardly fix go on stepping).
double NoiseVar(LsqState& st, double chi2, bool weighted)
{
    const ImgLsqData& d = *ImgData(st);
    const std::int64_t p = IntScanParams(EffectiveFlags(*d.image), st.curvePoints,
                                         static_cast<std::int64_t>(st.bglGridX) * st.bglGridY);
    const double perPixel = chi2 / static_cast<double>(std::max<std::int64_t>(1, d.usedPoints - p));
    if (!weighted) return perPixel;
    const ImgRec& img = *d.image;
    double sum = 0.0;
    std::int64_t cnt = 0;
    for (std::int64_t i = 0; i < d.imgRows; i++)
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            if (img.densities[i][j] == 0.0 || d.pixGridIdx[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] == -1)
                continue;
            sum += d.weights[i][j];
            cnt++;
        }
    return sum > 0.0 ? perPixel * static_cast<double>(cnt) / sum : perPixel;
}

// The gradient gamma of a parameter of value v as the gradient test weighs it: relative
// to the value once it exceeds 1.
double RelGradient(double v, double gamma)
{
    return std::fabs(v) > 1.0 ? std::fabs(gamma * v) : std::fabs(gamma);
}

void Measure(LsqState& st, double v, double delta, double gamma)
{
    st.maxRelAdd = std::max(st.maxRelAdd, LsqRelAddition(delta, v));
    st.maxRelGrad = std::max(st.maxRelGrad, RelGradient(v, gamma));
}

// The node values bglMax e^g/(1 + e^g) of the logits, and their spline.
void BglValues(ImgLsqData& d, int nx, int ny)
{
    for (int a = 1; a <= nx; a++)
        for (int c = 1; c <= ny; c++) {
            const double eg = std::exp(d.bglLogit[a][c]);
            d.bglValue[a][c] = d.bglMax * eg / (1.0 + eg);
        }
    splie2(d.bglNodeX, d.bglNodeY, d.bglValue, nx, ny, d.bglY2);
}

// Moves the whole node surface by one density, so that its highest and its lowest
// node value lie equally far from the ends of the range (0 and bglMax). The model
// does not see a level: the cardinal splines of the surface add up to 1 everywhere,
// so a level added to every node is that level at every pixel, and the model takes
// off the surface's ring means, of which a level is wholly part when the sector
// centre is on the centre (every pixel's curve shares, over their points' sector
// factors, then make up a level). Otherwise all but a small part is: with the sector
// centre apart, a part of the order of the centres' distance over the radius; with
// a sector function, on the pixels beyond the curve's ends, whose factor is carried
// on in a line, a part of the order of that factor's change over a grid step. The
// step's test weighs that part with the rest of the step.
// The step leaves the level out as radial, so without this a surface that needs
// much of its range keeps the level it started with: its high nodes climb toward the
// top, where their slopes vanish, and creep there without ever settling. An equal
// density is an unequal logit on each node: the shares are moved, not the logits.
void CentreBglNodes(ImgLsqData& d, int nx, int ny)
{
    double lo = d.bglLogit[1][1], hi = lo;
    for (int a = 1; a <= nx; a++)
        for (int c = 1; c <= ny; c++) {
            lo = std::min(lo, d.bglLogit[a][c]);
            hi = std::max(hi, d.bglLogit[a][c]);
        }
    // The lowest value's share Share(lo) and the highest's distance from the top
    // Share(-hi) become the same.
    const double t = 0.5 * (Share(-hi) - Share(lo));
    if (t == 0.0) return;
    for (int a = 1; a <= nx; a++)
        for (int c = 1; c <= ny; c++) {
            double& g = d.bglLogit[a][c];
            // Both stay at least (Share(lo) + Share(-hi)) / 2 > 0.
            const double up = Share(g) + t, down = Share(-g) - t;
            g = std::log(up / down);
        }
}

// A step's convergence measures from the background's nodes.
struct NodeMeasures {
    double add = 0.0, grad = 0.0;
};

// IntScanApplyStep; with nodes false the background's nodes are left alone (a refused
// step restores them). Returns the nodes' part of the measures.
NodeMeasures ApplySteps(RealVec& da, RealVec& grad, LsqState& st, bool nodes)
{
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
    NodeMeasures nm;
    if (!nodes || !(flags & ImgVarAsymBgl) || st.bglGridX <= 0) return nm;
    const int nx = st.bglGridX, ny = st.bglGridY;
    for (int jy = 0; jy < ny; jy++)
        for (int jx = 0; jx < nx; jx++) {
            const int p = 5 + jy * nx + jx;
            double& g = d.bglLogit[jx + 1][jy + 1];
            // A held node takes no step of its own; it counts in no stop test.
            if (LsqBglNodeHeld(st, jy * nx + jx)) {
                da[p] = 0.0;
                continue;
            }
            nm.grad = std::max(nm.grad, RelGradient(g, grad[p]));
            // The step changes the value by its slope times the logit's addition, and
            // that change is made to the value itself: the model is linear in the
            // values, while the logit's own linear model overshoots a value away from
            // the middle of its range by far. A value the step would take past an end
            // stops BglEndShare short of it. Shares are kept from both ends, so that
            // neither loses its digits near the other.
            const double below = Share(g), above = Share(-g), s = below * above;
            double up = below + s * da[p], down = above - s * da[p];
            if (up < BglEndShare) {
                up = std::min(below, BglEndShare);
                down = 1.0 - up;
            } else if (down < BglEndShare) {
                down = std::min(above, BglEndShare);
                up = 1.0 - down;
            }
            const double g0 = g;
            g = std::log(up / down);
            da[p] = g - g0;
            // The addition is the density the node's value changes, relative to the
            // background's range: a logit's own size says nothing, and one resting
            // near 0 (the middle of the range) would count any move as large. The
            // level shift below is no addition: the model does not see it.
            nm.add = std::max(nm.add, LsqRelAddition(d.bglMax * (up - below), d.bglMax));
        }
    CentreBglNodes(d, nx, ny);
    BglValues(d, nx, ny);
    st.maxRelAdd = std::max(st.maxRelAdd, nm.add);
    st.maxRelGrad = std::max(st.maxRelGrad, nm.grad);
    return nm;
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
    ApplySteps(da, grad, st, true);
}

double IntScanTestStep(RealVec& da, RealVec& grad, LsqState& st, double chiRef)
{
    ImgLsqData& d = *ImgData(st);
    const ImgRec& img = *d.image;
    // The nodes' logits before the step: the level shift that recentres them is no
    // addition in da, so a refused step restores them from here.
    const bool nodes = (st.stageFlags & ImgVarAsymBgl) && st.bglGridX > 0;
    RealMat logits;
    if (nodes) FatalOnAllocFail([&] { logits = d.bglLogit; });
    const NodeMeasures nm = ApplySteps(da, grad, st, true);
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
    ApplySteps(da, grad, st, false);
    if (nodes) {
        d.bglLogit = logits;
        BglValues(d, st.bglGridX, st.bglGridY);
        // The refused step's own node additions count in the stop tests, as the undone
        // additions of the other parameters do.
        st.maxRelAdd = std::max(st.maxRelAdd, nm.add);
        st.maxRelGrad = std::max(st.maxRelGrad, nm.grad);
    }
    IntScanWeightRun(st);
    return x2;
}

ImgHatGeom IntScanHatGeom(const ImgLsqData& d)
{
    const ImgRec& img = *d.image;
    ImgHatGeom geo;
    geo.R = d.gridR.data();
    geo.n = d.gridR.size();
    geo.xc = img.centreXmm;
    geo.yc = img.centreYmm;
    geo.xs = img.sectorXmm;
    geo.ys = img.sectorYmm;
    geo.c = (img.NozToPlate - img.SecToPlate) / img.NozToPlate;
    geo.sector = img.UseSector != 0;
    return geo;
}

void IntScanPixelHats(const ImgHatGeom& geo, std::int64_t g, double r, double rs, double x, double y, long* p0,
                      double* h0, long* p1, double* h1)
{
    double s0 = 0.0, s1 = 0.0;
    PixelHats(geo, g, r, rs, x, y, p0, h0, p1, h1, &s0, &s1);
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

namespace {
// A curve point is determined by the weighted pixels when, in the LDL^T factorisation
// of the normal matrix of their shares, T = sum w h h^T (tridiagonal in the points'
// order), its pivot keeps at least this share of its diagonal: what its lower
// neighbours leave it. Hats of two pixels whose radii differ by d in an interval of
// width H make a pivot share of the order of (d/H)^2, so this is about the millionth
// of a pixel by which the set-up tells radii apart. Without it the curve's step and
// the background's ring means solve a singular system.
constexpr double PointPivotMin = 1e-12;

// The curve points (from 0) that the used pixels of non-zero weight do not determine.
std::vector<char> UndeterminedPoints(const ImgLsqData& d, long n)
{
    const ImgRec& img = *d.image;
    const double* R = d.gridR.data();
    std::vector<double> diag(static_cast<std::size_t>(n), 0.0), sup(static_cast<std::size_t>(n), 0.0);
    for (std::int64_t i = 0; i < d.imgRows; i++)
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            const std::int64_t g = d.pixGridIdx[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            const double w = d.weights[i][j];
            if (g == -1 || img.densities[i][j] == 0.0 || w == 0.0) continue;
            long p0 = 0, p1 = 0;
            IntScanPixelPoints(d.gridR, n, g, d.pixR[i][j], &p0, &p1);
            if (p1 < 0) {
                diag[static_cast<std::size_t>(p0)] += w;
                continue;
            }
            const double t = (d.pixR[i][j] - R[p0]) / (R[p1] - R[p0]);
            diag[static_cast<std::size_t>(p0)] += w * (1.0 - t) * (1.0 - t);
            diag[static_cast<std::size_t>(p1)] += w * t * t;
            sup[static_cast<std::size_t>(p0)] += w * (1.0 - t) * t;
        }
    return IntScanWeakPoints(diag.data(), sup.data(), n);
}

// For every curve point, the used pixels it holds (with a share, as the normal
// equations take them) for which keep(i, j) holds.
template <class Keep> std::vector<std::int64_t> PointHolds(const ImgLsqData& d, long n, Keep keep)
{
    const ImgRec& img = *d.image;
    std::vector<std::int64_t> holds(static_cast<std::size_t>(n), 0);
    for (std::int64_t i = 0; i < d.imgRows; i++)
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            const std::int64_t g = d.pixGridIdx[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            if (g == -1 || img.densities[i][j] == 0.0 || !keep(i, j)) continue;
            long p0 = 0, p1 = 0;
            IntScanPixelPoints(d.gridR, n, g, d.pixR[i][j], &p0, &p1);
            holds[static_cast<std::size_t>(p0)]++;
            if (p1 >= 0) holds[static_cast<std::size_t>(p1)]++;
        }
    return holds;
}

// Whether the used pixel (i, j) enters a curve point that holds nothing by holds.
bool EntersBarePoint(const ImgLsqData& d, long n, const std::vector<std::int64_t>& holds, std::int64_t i,
                     std::int64_t j)
{
    long p0 = 0, p1 = 0;
    IntScanPixelPoints(d.gridR, n, d.pixGridIdx[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)],
                       d.pixR[i][j], &p0, &p1);
    return holds[static_cast<std::size_t>(p0)] == 0 || (p1 >= 0 && holds[static_cast<std::size_t>(p1)] == 0);
}

// Gives weight 1 to the used pixels of the curve points that the weighted pixels do
// not determine, until every point is determined or the undetermined ones hold no
// pixel of less weight. Counts the pixels so given back, and among them those that
// had weight 0.
struct GivenBack {
    std::int64_t pixels = 0, removed = 0;
};
GivenBack DeterminePoints(ImgLsqData& d, long n)
{
    const ImgRec& img = *d.image;
    GivenBack back;
    for (;;) {
        const std::vector<char> bad = UndeterminedPoints(d, n);
        if (std::find(bad.begin(), bad.end(), 1) == bad.end()) return back;
        const std::int64_t before = back.pixels;
        for (std::int64_t i = 0; i < d.imgRows; i++)
            for (std::int64_t j = 0; j < d.imgCols; j++) {
                const std::int64_t g = d.pixGridIdx[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
                if (g == -1 || img.densities[i][j] == 0.0 || d.weights[i][j] == 1.0) continue;
                long p0 = 0, p1 = 0;
                IntScanPixelPoints(d.gridR, n, g, d.pixR[i][j], &p0, &p1);
                if (!bad[static_cast<std::size_t>(p0)] && !(p1 >= 0 && bad[static_cast<std::size_t>(p1)])) continue;
                if (d.weights[i][j] == 0.0) back.removed++;
                d.weights[i][j] = 1.0;
                back.pixels++;
            }
        if (back.pixels == before) return back;
    }
}
} // namespace

std::vector<char> IntScanWeakPoints(const double* diag, const double* sup, long n)
{
    std::vector<char> weak(static_cast<std::size_t>(n), 0);
    double pivot = 0.0;
    for (long p = 0; p < n; p++) {
        const std::size_t q = static_cast<std::size_t>(p);
        const double take = p > 0 && pivot > 0.0 ? sup[q - 1] * sup[q - 1] / pivot : 0.0;
        pivot = diag[q] - take;
        // A point found wanting is read as standing apart, so that the points above it
        // are judged on their own.
        if (!(pivot > PointPivotMin * diag[q])) {
            weak[q] = 1;
            pivot = 0.0;
        }
    }
    return weak;
}

std::int64_t IntScanRobustWeights(LsqState& st, bool* changed)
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
    for (std::int64_t i = 0; i < d.imgRows; i++)
        for (std::int64_t j = 0; j < d.imgCols; j++)
            if (used(i, j)) d.pixAbsRes[i][j] /= ImgRobustSpread * scale;
    const std::vector<std::int64_t> keeps =
        PointHolds(d, n, [&](std::int64_t i, std::int64_t j) { return d.pixAbsRes[i][j] < cval; });
    // A pixel outside the curve's range has no residual to be weighed by. While the
    // weights discount some pixels, it waits at weight 0 for the next set: a centre
    // step that brings it into the range would otherwise add it at full weight beside
    // pixels the weighting has cut down, and with a small constant that one pixel can
    // outweigh the rest of its ring (a jump in X^2 that no smaller step avoids). A
    // constant so large that it discounts nothing leaves every weight at 1, as inert
    // weights are.
    bool discounted = false, moved = false;
    std::int64_t removed = 0;
    for (std::int64_t i = 0; i < d.imgRows; i++)
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            if (img.densities[i][j] == 0.0) continue;
            double& w = d.weights[i][j];
            if (grid(i, j) == -1) {
                w = 0.0;
                continue;
            }
            const double u = d.pixAbsRes[i][j];
            double v = w;  // the last pixels of a point stay as they were
            if (u < cval) {
                const double q = 1.0 - (u / cval) * (u / cval);
                v = q * q;
            } else if (!EntersBarePoint(d, n, keeps, i, j)) {
                v = 0.0;
            }
            if (v != w) moved = true;
            w = v;
            if (w < 1.0) discounted = true;
            if (w == 0.0) removed++;
        }
    if (!discounted)
        for (std::int64_t i = 0; i < d.imgRows; i++)
            for (std::int64_t j = 0; j < d.imgCols; j++)
                if (img.densities[i][j] != 0.0) d.weights[i][j] = 1.0;
    // Weights as they were can still leave a point to pixels that do not determine it
    // (0 from an earlier set for pixels that the centre has since moved in, or too few
    // pixels apart): its pixels then take weight 1, since the weighting has none of
    // them to trust above the others.
    removed -= DeterminePoints(d, n).removed;
    d.removedPoints = removed;
    if (changed) *changed = moved;
    return removed;
}

bool IntScanWeighEveryPoint(LsqState& st)
{
    return DeterminePoints(*ImgData(st), st.curvePoints).pixels > 0;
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
    bool robust = false;   // weights taken since the last reset (at 1 they stay inert)
    bool settled = false;  // the robust weights stay as they are until the centre moves
    bool fresh = false;    // the weights changed after the last step
    double lastChi = MathInfo.xmax;  // X^2 of the last kept step that was reweighted after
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
        d.noiseVar = NoiseVar(st, chiRef, robust);
        mrqmin(da, ma, alpha, grad, &lambda, &st);
        if (head >= 0 && head < K) {
            for (int c = n - 1; c >= 0; c--) {
                da[K + 1 + c] = da[head + 1 + c];
                grad[K + 1 + c] = grad[head + 1 + c];
            }
            for (int k = head + 1; k <= K; k++) da[k] = grad[k] = 0.0;
        }
        const double chiNew = IntScanTestStep(da, grad, st, chiRef);
        const bool kept = chiNew <= chiRef;
        if (chiRef > 1.0) st.maxRelGrad /= chiRef;
        if (chiNew < chiRef) {
            st.relFunChange = (chiRef - chiNew) / std::max(chiRef, 1.0);
            // The first step under new weights gains by the weights as much as by
            // itself: it leaves lambda where it was.
            if (!fresh) lambda *= 0.1;
        } else {
            lambda *= 10.0;
        }
        if (kept) chiRef = chiNew;
        // The robust weights are reweighted least squares around the damped steps.
        // The weights come from the residuals of the model in hand, at the first
        // iteration of the robust stage and after each kept step, as long as the
        // reweighting pays: once a kept step's X^2 is no lower than the last one's
        // (each under the weights in force at its step) by RobustGainMin, the weights
        // have settled as far as the steps can show, and they stay as they are until
        // the centre moves.
        // The scan then ends under fixed weights, as it does with the weights inert;
        // weights taken anew at every step would keep it from its stop tests (with a
        // small IntScanRobNum a few hundred pixels change sides of the cut at every
        // set, for dozens of sets). Whenever the weights change, the reference X^2
        // becomes theirs of the model in hand: a reweighting neither refuses the next
        // step nor moves lambda.
        const char* label = Stages[d.stage].label;
        bool reweighted = false;
        if (d.centrePxX == pxX && d.centrePxY == pxY) {
            bool weighed = false;
            if ((st.stageFlags & ImgVarRobust) && !settled && (kept || !robust)) {
                if (robust && !(chiNew < lastChi * (1.0 - RobustGainMin))) {
                    settled = true;
                } else {
                    // A refused step left its own residuals: take the restored model's.
                    if (!kept) {
                        double sumD = 0.0;
                        ChiSquare(d, &sumD);
                    }
                    lastChi = robust ? chiNew : MathInfo.xmax;
                    bool changed = false;
                    del = static_cast<std::uint64_t>(IntScanRobustWeights(st, &changed));
                    robust = weighed = true;
                    reweighted = changed;
                }
            }
            // A kept step moved the centre within its pixel, and pixels changed points
            // under the weights in hand: every point must stay determined.
            if (robust && kept && !weighed && (st.stageFlags & ImgVarCentre))
                reweighted = IntScanWeighEveryPoint(st);
            d.stage = std::min(d.stage + 1, 5);
        } else {
            // Weights that are all 1 already need no reset, and weights that were 1
            // before it are no change.
            if (robust) {
                for (std::int64_t i = 0; i < d.imgRows; i++)
                    for (std::int64_t j = 0; j < d.imgCols; j++)
                        if (img.densities[i][j] != 0.0 && d.weights[i][j] != 1.0) {
                            d.weights[i][j] = 1.0;
                            reweighted = true;
                        }
                d.removedPoints = 0;
                robust = false;
            }
            settled = false;
            d.stage = std::max(d.stage - 1, 1);
            pxX = d.centrePxX;
            pxY = d.centrePxY;
        }
        if (reweighted) chiRef = ChiAfterWeights(st);
        fresh = reweighted;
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
    }

    // Error estimates from the inverse of the full normal matrix.
    double lamCov = -0.1;
    st.solver = SolverImageBlock;
    st.stageFlags = all;
    for (int i = 1; i <= M; i++)
        for (int j = 1; j <= M; j++) alpha[i][j] = 0.0;
    for (int k = 1; k <= M; k++) da[k] = 0.0;
    d.noiseVar = NoiseVar(st, chiRef, robust);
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
