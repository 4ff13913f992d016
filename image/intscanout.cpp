// Outputs of the intensity scan: the background and weights images, the profile
// image, and the curve, which becomes a new curve set.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "image/imgrec.h"
#include "image/intscan.h"
#include "image/tiffwrite.h"
#include "intensity/curves.h"
#include "numerics/divcheck.h"
#include "numerics/machar.h"
#include "numerics/spline.h"

namespace {
// Turns the state left by an image intensity refinement into outputs. The background writer
// evaluates the background spline at each used pixel, converts it to grey levels, spreads them
// over 0..254, marks the extremes with crosses and writes a TIFF. The weights writer scales the
// nonzero weights the same way. The curve printer can apply a sec^3 correction, can draw a profile
// image, takes point errors from the covariance, appends the curve as a new curve set and can
// print the correlation matrix. All three read the ImgLsqData that ImgData reaches through the
// LsqState.
constexpr double FourPi = 12.566370614359172;
const char* const Rule65 = "-----------------------------------------------------------------\n";

// A pixel counts as used unless the grid pass set its grid index to -1.
bool Used(const ImgLsqData& d, std::int64_t i, std::int64_t j)
{
    return d.pixGridIdx[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] != -1;
}

void SetPx(ImgRec& out, std::int64_t i, std::int64_t j, std::uint32_t v)
{
    out.pixels[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = v;
}
} // namespace

// Nothing is written unless the background was refined, some pixel is used and the background
// varies by at least eps.
void IntScanWriteBg(LsqState& st)
{
    ImgLsqData& d = *ImgData(st);
    const ImgRec& img = *d.image;
    if (!(img.IntVarFlags & ImgVarAsymBgl)) {
        LogPrint(" Background has not been refined, no need to created image.\n");
        return;
    }
    const int nx = st.bglGridX, ny = st.bglGridY;
    RealMat B;
    FatalOnAllocFail([&] { B = dmatrix(0, d.imgRows - 1, 0, d.imgCols - 1); });
    double bmax = -MathInfo.xmax, bmin = MathInfo.xmax;
    // All three splin2_sec calls of a row use that row's y: the call with flag 1 at x = 0 comes
    // before the row's pixel calls, which pass 0, and the call with -1 comes after them.
    for (std::int64_t i = 0; i < d.imgRows; i++) {
        // Pixel centres in mm: at 10 pixels per mm, row 0 lies at y = 0.05.
        const double y = (static_cast<double>(i) + 0.5) / d.pxPerMmY;
        double b = 0.0;
        splin2_sec(d.bglNodeX, d.bglNodeY, d.bglValue, d.bglY2, nx, ny, 0.0, y, &b, 1);
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            if (!Used(d, i, j)) continue;
            splin2_sec(d.bglNodeX, d.bglNodeY, d.bglValue, d.bglY2, nx, ny, (static_cast<double>(j) + 0.5) / d.pxPerMmX, y,
                       &b, 0);
            B[i][j] = b;
            bmax = std::max(bmax, b);
            bmin = std::min(bmin, b);
        }
        splin2_sec(d.bglNodeX, d.bglNodeY, d.bglValue, d.bglY2, nx, ny, 0.0, y, &b, -1);
    }
    // bmax and bmin keep their opposite start values only when no pixel was used.
    if (bmax < bmin) return;  // no used pixel
    if (std::fabs(bmax - bmin) < MathInfo.eps) {
        LogMsg(" Background is uniform (%e), no need to created image.\n", (bmax - bmin) / 2.0);
        return;
    }
    double vmax = -MathInfo.xmax, vmin = MathInfo.xmax;
    std::int64_t maxI = 0, maxJ = 0, minI = 0, minJ = 0;
    for (std::int64_t i = 0; i < d.imgRows; i++)
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            if (!Used(d, i, j)) continue;
            // Maps a density to a grey level: B = 0 gives 0, B = 1 gives 229.5, and larger B
            // approaches 255.
            const double v = 255.0 - 255.0 / std::pow(10.0, B[i][j]);
            B[i][j] = v;
            if (v > vmax) {
                vmax = v;
                maxI = i;
                maxJ = j;
            }
            if (v < vmin) {
                vmin = v;
                minI = i;
                minJ = j;
            }
        }
    ImgRec out;
    ImgAlloc(out, d.imgRows, d.imgCols);
    // vmin maps to 0 and vmax to floor(254) = 254, so 255 is left free for the minimum's cross.
    if (vmax > vmin)
        for (std::int64_t i = 0; i < d.imgRows; i++)
            for (std::int64_t j = 0; j < d.imgCols; j++)
                if (Used(d, i, j)) SetPx(out, i, j, static_cast<std::uint32_t>(std::floor(254.0 * (B[i][j] - vmin) / (vmax - vmin))));
    // Draws a plus with arms of t - 1 pixels, where t is the shorter side over 100. A 1000x800
    // image gives t = 8 and arms 15 pixels long; under 100 pixels only the centre pixel is set.
    // Arm pixels that fall off the image are skipped.
    const auto cross = [&](std::int64_t ci, std::int64_t cj, std::uint32_t v) {
        SetPx(out, ci, cj, v);
        const std::int64_t t = std::min(d.imgRows, d.imgCols) / 100;
        if (t <= 0) return;
        for (std::int64_t k = -(t - 1); k <= t - 1; k++) {
            if (ci + k >= 0 && ci + k < d.imgRows) SetPx(out, ci + k, cj, v);
            if (cj + k >= 0 && cj + k < d.imgCols) SetPx(out, ci, cj + k, v);
        }
    };
    cross(maxI, maxJ, 0);
    // Drawn after the maximum's cross, so where the two overlap the pixels take 255.
    cross(minI, minJ, 255);
    const std::string path = ImgDerivedName(img.name, "_bg.tif");
    LogMsg(" Writing background image to %s\n", path.c_str());
    ImgWriteTiff(out, path.c_str(), img.name);
}

void IntScanWriteWeights(LsqState& st)
{
    ImgLsqData& d = *ImgData(st);
    double wmax = -MathInfo.xmax, wmin = MathInfo.xmax;
    for (std::int64_t i = 0; i < d.imgRows; i++)
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            const double w = d.weights[i][j];
            // Unused pixels and zero weights take no part in the scale.
            if (!Used(d, i, j) || w == 0.0) continue;
            wmax = std::max(wmax, w);
            wmin = std::min(wmin, w);
        }
    // Returns when the spread is under 1e-13, for example when every weight is still 1, or when no
    // pixel counted. The second case leaves wmax - wmin negative.
    if (!(wmax - wmin >= 1e-13)) return;
    ImgRec out;
    ImgAlloc(out, d.imgRows, d.imgCols);
    for (std::int64_t i = 0; i < d.imgRows; i++)
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            const double w = d.weights[i][j];
            if (Used(d, i, j) && w != 0.0)
                SetPx(out, i, j, static_cast<std::uint32_t>(std::floor(254.0 * (w - wmin) / (wmax - wmin))));
        }
    const std::string path = ImgDerivedName(d.image->name, "_w.tif");
    LogMsg(" Writing weights to %s\n", path.c_str());
    ImgWriteTiff(out, path.c_str(), d.image->name);
}

// Plots the points on an 800x200 canvas. x spans columns 0..799, and y runs from row 199 for the
// smallest up to row 0 for the largest. A point halfway along x lands in column 399. If x or y is
// flat, the function returns without writing; with no points, a blank image is written.
void IntScanCurveImg(std::int64_t n, const double* x, const double* y, const char* path, const std::string& plate)
{
    ImgRec out;
    ImgAlloc(out, 200, 800);
    out.PhotoInterpretation = 1;
    if (n >= 1) {
        double xmin = 1e11, xmax = -1e11, ymin = 1e11, ymax = -1e11;
        for (std::int64_t p = 0; p < n; p++) {
            xmin = std::min(xmin, x[p]);
            xmax = std::max(xmax, x[p]);
            ymin = std::min(ymin, y[p]);
            ymax = std::max(ymax, y[p]);
        }
        if (xmax == xmin || ymax == ymin) return;
        for (std::int64_t p = 0; p < n; p++) {
            const auto col = static_cast<std::int64_t>(std::floor(799.0 * (x[p] - xmin) / (xmax - xmin)));
            const auto row = 199 - static_cast<std::int64_t>(std::floor(199.0 * (y[p] - ymin) / (ymax - ymin)));
            SetPx(out, row, col, 255);
        }
    }
    ImgWriteTiff(out, path, plate);
}

void IntScanPrintCurve(LsqState& st)
{
    ImgLsqData& d = *ImgData(st);
    const ImgRec& img = *d.image;
    const long n = st.curvePoints;
    // The end-point errors below are straight lines through two inner points.
    if (n < 3) Fatal(Msg("IntScan> Image '%s': a curve of %ld points cannot be stored.", img.name.c_str(), n));
    // Every branch leaves curveValues as printed, so the profile image and the stored curve carry
    // any correction made here.
    if (Cfg.ImgPrintBlc) {
        LogPrint(" The intensity will be printed as is.\n");
    } else if (img.NozToPlate > 0.0) {
        LogPrint(" The intensity will be multiplied by sec(Teta)^3\n");
        for (long p = 1; p <= n; p++) {
            // c is the cosine of the scattering angle 2 asin(lambda s / 4 pi); dividing by c^3
            // multiplies the point by sec^3.
            const double c = std::cos(2.0 * std::asin(img.IntLambda * d.gridS[p] / FourPi));
            d.curveValues[p] /= c * c * c;
        }
    } else {
        LogPrint(" Warning! Nozzle-to-Plate distance is not configured,\n");
        LogPrint("          so intensity curve will be printed as is.\n");
    }
    // Chooses the x axis of the profile image and of the first printed column; the stored curve
    // always takes s.
    const double* xs = Cfg.ImgPrintIntR ? d.gridR.data() : d.gridS.data();
    if (Cfg.WriteCurveImg) {
        const std::string path = ImgDerivedName(img.name, "_profile.tif");
        LogMsg(" Writing intensity curve to %s\n", path.c_str());
        IntScanCurveImg(n, xs, d.curveValues.data(), path.c_str(), img.name);
    }

    // Errors: the inner points from the covariance, the ends along straight lines.
    std::vector<double> err(static_cast<std::size_t>(n), 1.0);
    // Without a covariance, every error stays at 1.0.
    if (!d.curveCovar.empty()) {
        for (long p = 1; p < n - 1; p++) {
            const double v = d.curveCovar[p][p];
            // A variance that is not positive gives an error of 0.
            err[static_cast<std::size_t>(p)] = v > 0.0 ? std::sqrt(v) : 0.0;
        }
        const double* R = d.gridR.data();
        // Linear extrapolation between points a and b. For example, ea = 0.2 at R = 10 and eb =
        // 0.3 at R = 11 give 0.1 at R = 9.
        const auto line = [&](long a, long b, double at) {
            const double ea = err[static_cast<std::size_t>(a)], eb = err[static_cast<std::size_t>(b)];
            return ea + (eb - ea) * (at - R[a]) / (R[b] - R[a]);
        };
        // A line through two inner points can cross 0 before it reaches the end; a
        // standard deviation is never negative, so an end whose line gives none above
        // 0 takes its neighbour's. Three points have one inner point and no line: both
        // ends take its error.
        const auto end = [&](long a, long b, long at, long next) {
            const double v = n > 3 ? line(a, b, R[at]) : 0.0;
            return v > 0.0 ? v : err[static_cast<std::size_t>(next)];
        };
        // The first end extrapolates from points 1 and 2, falling back on point 1; the last end
        // extrapolates from n - 3 and n - 2, falling back on n - 2.
        err[0] = end(1, 2, 0, 1);
        err[static_cast<std::size_t>(n - 1)] = end(n - 3, n - 2, n - 1, n - 2);
    }

    // The count before the new set is added, so it is the new set's index; it is printed as cat +
    // 1.
    const int cat = GedCurveSetCount();
    FatalOnAllocFail([&] { GedCurveSets.emplace_back(); GedCurveSets.back().curves.emplace_back(); });
    GedCurve& c = GedCurveSets.back().curves.back();
    // A new curve starts from the defaults of a curve read from INT data: zeros would
    // mark it a standard and give it a t-factor of 0.
    GedCurveDefaults(c);
    c.Scale = 1.0;
    c.NtoP = img.NozToPlate;
    c.StoP = img.SecToPlate;
    c.Lam = img.IntLambda;
    // Called before the loop below writes c.s, c.I and c.sigI at indices 0..n-1.
    IntAllocPoints(cat, 0, static_cast<int>(n));

    LogPrint(" \n");
    LogMsg(" Intensity (%d-1)>\n", cat + 1);
    LogPrint(" -----------------------------------------\n");
    LogPrint(Cfg.ImgPrintIntR ? "    R, mm     |  Intensity  |    Error    \n" : "  S, A^(-1)   |  Intensity  |    Error    \n");
    LogPrint(" -----------------------------------------\n");
    // The curve arrays of d run from 1, while the stored curve and err run from 0.
    for (long p = 0; p < n; p++) {
        const double v = d.curveValues[p + 1], e = err[static_cast<std::size_t>(p)];
        LogMsg("%12.8f %12.8f %12.8f\n", xs[p], v, e);
        c.s[static_cast<std::size_t>(p)] = d.gridS[p + 1];
        c.I[static_cast<std::size_t>(p)] = v;
        c.sigI[static_cast<std::size_t>(p)] = e;
    }
    LogPrint(" -----------------------------------------\n\n");
    // The curve is experimental data as much as one read by INT READ: without the mark
    // a run that starts from an image could not take its curve on to BGL or MINIMIZE.
    GedDataReady = 1;

    if (Cfg.ImgPrintIntCorrs && !d.curveCovar.empty()) {
        std::FILE* f = LogFile ? LogFile : stdout;
        LogPrint("Intensity points correlations matrix: \n");
        LogPrint(Rule65);
        const auto corr = [&](long i, long j) {
            return IntScanCorrelation(d.curveCovar[i][j], d.curveCovar[j][j], d.curveCovar[i][i]);
        };
        double cmax = -MathInfo.xmax, cmin = MathInfo.xmax;
        long maxI = 0, maxJ = 0, minI = 0, minJ = 0;
        // Prints the lower triangle in bands of 8 columns. Band b0 holds rows i >= b0 and columns
        // b0..min(b0 + 7, i). With n = 10, the first band has rows 0..9 over columns 0..7, and the
        // second has rows 8..9 over columns 8..9.
        for (long b0 = 0; b0 < n; b0 += 8) {
            const long b1 = std::min(b0 + 7, n - 1);
            for (long i = b0; i < n; i++) {
                for (long j = b0; j <= b1 && j <= i; j++) {
                    const double v = corr(i, j);
                    std::fprintf(f, " % 1.4f", v);
                    // The diagonal is left out of the extremes; their indices are printed from 1.
                    if (i != j && v > cmax) {
                        cmax = v;
                        maxI = i;
                        maxJ = j;
                    }
                    if (i != j && v < cmin) {
                        cmin = v;
                        minI = i;
                        minJ = j;
                    }
                }
                std::fprintf(f, " \n");
            }
            std::fprintf(f, " \n");
        }
        LogMsg("Maximal corr.: % f for [%ld,%ld] \n", cmax, maxI + 1, maxJ + 1);
        LogMsg("Minimal corr.: % f for [%ld,%ld] \n", cmin, minI + 1, minJ + 1);
        LogPrint(Rule65);
    }
}
