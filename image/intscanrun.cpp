// IMAGE INTSCAN of one image: densities, calibration, fog and pixel window, the
// centre search, the refinement, the report of the centres and the outputs.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/platform.h"
#include "core/settings.h"
#include "image/imgrec.h"
#include "image/intscan.h"
#include "image/tiffread.h"
#include "image/wedge.h"
#include "numerics/machar.h"
#include "refine/lsqengine.h"

namespace {
// Runs the intensity scan of one image. It reads the pixels if needed and refuses an image whose
// smallest scan estimate exceeds physical memory. It then turns pixels into densities in row
// blocks, calibrates them against the wedge table when one exists, subtracts the fog and applies
// the MinT/MaxT window. An approximate centre comes from a trial grid unless Xc and Yc are given.
// After set-up and refinement it prints the centres, writes the enabled outputs and the curve, and
// frees the state and the image. The LsqState owns the ImgLsqData through kindData.
const char* const Rule66 = "------------------------------------------------------------------\n";

// Phase 0 after the densities: fog, then the pixel window; returns the useful count.
std::int64_t FogAndWindow(ImgRec& img)
{
    // 16-bit samples run up to 65535; any other depth is treated as 8-bit.
    const bool wide = img.BitsPerSample[0] == 16;
    const long top = wide ? 65535 : 255;
    std::int64_t useful = 0;
    for (long i = 0; i < img.ImageLength; i++) {
        RealVec& dens = img.densities[i];
        std::vector<std::uint32_t>& px = img.pixels[static_cast<std::size_t>(i)];
        for (long j = 0; j < img.ImageWidth; j++) {
            dens[j] -= img.fog;
            // A density not above the fog zeroes both the density and the pixel. Later steps, such
            // as the centre spread, skip zero pixels.
            if (dens[j] > 0.0) {
                useful++;
            } else {
                dens[j] = 0.0;
                px[static_cast<std::size_t>(j)] = 0;
            }
        }
    }
    // With both bounds at -1 there is no window, and the fog pass's count stands.
    if (img.MinT == -1 && img.MaxT == -1) return useful;
    // A single bound left at -1 takes the full range: an 8-bit image with only MaxT = 200 keeps
    // values from 0 to 200.
    const long minT = img.MinT == -1 ? 0 : img.MinT;
    const long maxT = img.MaxT == -1 ? top : img.MaxT;
    LogMsg("   Using MinT=%ld, MaxT=%ld \n", minT, maxT);
    if (img.MaxT != -1 && (img.MaxT < 1 || img.MaxT > top)) Fatal(Msg(" Incorrect MaxT=%ld \n", img.MaxT));
    if (img.MinT != -1 && (img.MinT < 0 || img.MinT > top - 1)) Fatal(Msg(" Incorrect MinT=%ld \n", img.MinT));
    if (minT >= maxT) Fatal("Icorrect relation between MaxT & MinT. \n");
    useful = 0;
    for (long i = 0; i < img.ImageLength; i++) {
        std::vector<std::uint32_t>& px = img.pixels[static_cast<std::size_t>(i)];
        for (long j = 0; j < img.ImageWidth; j++) {
            std::uint32_t& v = px[static_cast<std::size_t>(j)];
            // Pixels already zero stay so; a nonzero value outside the window is zeroed with its
            // density. The count is then of nonzero pixels.
            if (v != 0 && (static_cast<long>(v) < minT || static_cast<long>(v) > maxT)) {
                v = 0;
                img.densities[i][j] = 0.0;
            }
            if (v != 0) useful++;
        }
    }
    return useful;
}

// The trial coordinates of the centre search along a side of the given number of
// pixels: every hundredth of the side (every pixel on a side under 100 pixels) and
// the last pixel, so that the trials cover the whole side.
std::vector<long> SearchTrials(long side)
{
    // Side 250 gives step 2, trials 0, 2, ..., 248, and then 249 appended. A side of 0 gives no
    // trials, and the side > 0 test keeps back() off an empty vector.
    const long step = std::max(1L, side / 100);
    std::vector<long> t;
    for (long v = 0; v < side; v += step) t.push_back(v);
    if (side > 0 && t.back() != side - 1) t.push_back(side - 1);
    return t;
}

// Phase 1: the trial grid over the plate, columns in the outer loop; the earliest
// of equal scores wins.
void SearchCentre(ImgRec& img, long* cx, long* cy)
{
    const std::vector<long> xs = SearchTrials(img.ImageWidth), ys = SearchTrials(img.ImageLength);
    // Only a score below DBL_MAX can win; if none is, the centre stays (0,0).
    double best = DBL_MAX;
    *cx = *cy = 0;
    for (const long x : xs)
        for (const long y : ys) {
            if (!img.loaded) ImgReadPixels(img);
            const double score = IntScanCentreSpread(img, x, y);
            if (score < best) {
                best = score;
                *cx = x;
                *cy = y;
            }
        }
}

void PrintCentres(const LsqState& st, const ImgRec& img, unsigned flags)
{
    const ImgLsqData& d = *dynamic_cast<const ImgLsqData*>(st.kindData.get());
    // Rounds up to whole pixels through ImgPixelCeil, which clamps to the int64 range. An error of
    // 0.013 mm at 40 px/mm is 0.52 pixels, shown as 1.
    const auto up = [](double v) { return static_cast<long>(ImgPixelCeil(v)); };
    LogPrint("  \n");
    LogMsg("  R-factor: %.10f \n", st.smsRf);
    LogMsg("  Points removed: %lu \n", static_cast<unsigned long>(d.removedPoints));
    LogMsg("  Center, mm: (%f,%f)  error: (%.4e,%.4e) \n", img.centreXmm, img.centreYmm, d.sigmaXc, d.sigmaYc);
    LogMsg("  Center, pixels: (%ld,%ld)  error: (%ld,%ld) \n", static_cast<long>(d.centrePxX),
           static_cast<long>(d.centrePxY), up(d.sigmaXc * d.pxPerMmX), up(d.sigmaYc * d.pxPerMmY));
    LogMsg("  Sector, mm: (%f,%f)  error: (%.4e,%.4e) \n", img.sectorXmm, img.sectorYmm, d.sigmaXs, d.sigmaYs);
    LogMsg("  Sector, pixels: (%ld,%ld)  error: (%ld,%ld) \n", up(img.sectorXmm * d.pxPerMmX),
           up(img.sectorYmm * d.pxPerMmY), up(d.sigmaXs * d.pxPerMmX), up(d.sigmaYs * d.pxPerMmY));
    // IntScanRun clears this flag unless the centre is refined as well.
    if (flags & ImgVarSecCentre) {
        const double dx = img.centreXmm - img.sectorXmm, dy = img.centreYmm - img.sectorYmm;
        const double ds = std::hypot(dx, dy);
        // The error of the distance weighs the two axes by the shares of dx^2 and dy^2
        // in Ds^2; a sector centre that never left the centre (Ds = 0) has no
        // direction, and the larger of the two axes' errors stands for it.
        const double ex = std::hypot(d.sigmaXc, d.sigmaXs), ey = std::hypot(d.sigmaYc, d.sigmaYs);
        const double top = std::max(ex, ey);
        double err = top;
        if (ds > 0.0 && top > 0.0) {
            const double wx = dx / ds, wy = dy / ds, qx = ex / top, qy = ey / top;
            // With dx = 3, dy = 4, ex = 0.03 and ey = 0.04: Ds = 5, wx = 0.6, wy = 0.8, qx = 0.75
            // and qy = 1, which gives err = 0.04 * sqrt(0.8425), about 0.0367.
            err = top * std::sqrt(qx * qx * wx * wx + qy * qy * wy * wy);
        }
        LogMsg("  Misalignment, mm: %f  error, mm: %.4e \n", ds, err);
    }
    LogPrint("  \n");
    LogPrint("  Xc,Yc,Xs,Ys correlations:\n");
    LogPrint("  -----------------------------------\n");
    LogPrint("         Xc      Yc      Xs      Ys  \n");
    LogPrint("  -----------------------------------");
    const char* labels[4] = {"Xc ", "Yc ", "Xs ", "Ys "};
    for (int i = 0; i < 4; i++) {
        LogPrint("\n  ");
        LogPrint(labels[i]);
        // Rows and columns in the order Xc, Yc, Xs, Ys.
        for (int j = 0; j < 4; j++) LogMsg("% 2.4f", d.centreCorr[i][j]);
    }
    LogPrint("  \n");
    LogPrint("  -----------------------------------\n\n");
}
} // namespace

// Counts densities in 1000 bins of width 0.005, covering 0 up to 5. Zero densities and pixels with
// grid index -1 are left out, and values outside the bins go to Skp. D = 1.2345 gives floor(246.9)
// = 246, printed at its lower edge 1.23.
void IntScanHistogram(LsqState& st)
{
    ImgLsqData& d = *ImgData(st);
    const ImgRec& img = *d.image;
    constexpr int Bins = 1000;
    constexpr double Width = 0.005;
    std::vector<long> count(Bins, 0);
    int skipped = 0;
    for (std::int64_t i = 0; i < d.imgRows; i++)
        for (std::int64_t j = 0; j < d.imgCols; j++) {
            const double D = img.densities[i][j];
            if (D == 0.0 || d.pixGridIdx[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] == -1) continue;
            const double b = std::floor(D / Width);
            if (b >= Bins || b < 0) skipped++;
            else count[static_cast<std::size_t>(b)]++;
        }
    LogPrint("Histogram of used data:\n");
    LogMsg("Dmin=%f Dmax=%f Step=%f Skp=%d\n", 0.0, 5.0, Width, skipped);
    LogPrint("--------------------------------------\n");
    for (int b = 0; b < Bins; b++) LogMsg("%20.10f %20d\n", b * Width, static_cast<int>(count[static_cast<std::size_t>(b)]));
    LogPrint("--------------------------------------\n");
}

void IntScanRun(ImgRec& img)
{
    const char* name = img.name.c_str();
    std::printf("Transform diffraction pattern %s to intensity curve...\n", name);
    std::fflush(stdout);
    LogPrint("\n");
    LogPrint(Rule66);
    LogPrint(" Transform diffraction pattern to intensity curve.\n");
    LogMsg(" Trying to use the image %s \n", name);
    // A single centre coordinate would leave the other at -1, off the image.
    if ((img.Xc == -1) != (img.Yc == -1))
        Fatal(Msg("IntScan> Image '%s': only one of Xc (%ld) and Yc (%ld) is given.", name, img.Xc, img.Yc));
    // Reads the pixels only when they are not already loaded.
    if (!img.loaded) {
        LogPrint("   Read image data...");
        ImgReadPixels(img);
        LogPrint("ok\n");
    }

    LsqState st;
    auto data = std::make_unique<ImgLsqData>();
    ImgLsqData& d = *data;
    // Only ownership moves: d still refers to the same heap object, now held by st.
    st.kindData = std::move(data);
    st.kind = LsqImage;
    d.image = &img;
    d.imgRows = img.ImageLength;
    d.imgCols = img.ImageWidth;

    LogPrint("\n");
    LogPrint(" Phase 0 (init): \n");
    // The densities and the problem's per-pixel matrices come on top of the pixels
    // read: an image whose scan does not fit the machine is refused before any of
    // them is taken, not handed memory that the system then does not have.
    const double pixels = static_cast<double>(img.ImageLength) * static_cast<double>(img.ImageWidth);
    if (const std::uint64_t mem = PlatformPhysicalMemory(); mem > 0) {
        // IntScanBytes grows with each argument. With K = 4, no nodes, no curve points and one
        // block, this is the smallest figure the set-up's later check can reach. The check is
        // skipped when the platform reports no memory (0).
        const double need = ImgScanPixelBytes * pixels + IntScanBytes(pixels, 4.0, 0.0, 0.0, 1.0);
        if (need > static_cast<double>(mem))
            Fatal(Msg("IntScan> Image '%s' of %ldx%ld pixels needs %.0f Mb, more than the machine's %.0f Mb.", name,
                      img.ImageWidth, img.ImageLength, std::floor(need / 1048576.0),
                      std::floor(static_cast<double>(mem) / 1048576.0)));
    }
    // Reuses densities that are already allocated.
    if (img.densities.empty())
        FatalOnAllocFail([&] { img.densities = dmatrix(0, img.ImageLength - 1, 0, img.ImageWidth - 1); });
    LogPrint("   Calculating blackness densities...");
    // Sets splitRows, the equal row blocks that the density and calibration pools work on, so it
    // must come first.
    IntScanSplitRows(st, 0, 0);
    IntScanDensityRun(st);
    LogPrint("ok\n");
    // Without a wedge table, the densities stay uncalibrated.
    if (WedgeNum != 0) {
        LogPrint("   Calibration...");
        IntScanCalibRun(st);
        LogPrint("ok\n");
    } else {
        LogPrint("   WARNING! Calibrate curve not found! \n");
        LogPrint("            -> Using D-values as is. \n");
    }
    d.usefulPoints = FogAndWindow(img);
    // Set-up later replaces this with the count of pixels inside the curve's radius range.
    d.usedPoints = d.usefulPoints;
    LogMsg("   Image dimensions: %ldx%ld \n", img.ImageWidth, img.ImageLength);
    LogMsg("   Total points: %ld \n", img.ImageLength * img.ImageWidth);
    LogMsg("   Useful points: %ld \n", static_cast<long>(d.usefulPoints));
    LogMsg("   Fog value used for correction: %f \n", img.fog);

    LogPrint(" Phase 1 (total area scan for center): \n");
    long cx = img.Xc, cy = img.Yc;
    // The check above ensures that both coordinates or neither are given.
    if (img.Xc == -1 && img.Yc == -1) SearchCentre(img, &cx, &cy);
    else LogPrint("   Skiped. Input values used. \n");
    LogMsg("   Center (approx): (%ld;%ld)\n", cx, cy);
    // Phase 2 is always skipped and repeats the centre of phase 1.
    LogPrint(" Phase 2 (accurate scan for center): \n");
    LogPrint("   Skiped. Input values used.\n");
    LogMsg("   Center: (%ld;%ld)\n", cx, cy);

    LogPrint(" Phase 3 (refine intensity):\n");
    LogPrint("  Init...\n");
    IntScanSetup(st, img, cx, cy);
    LogPrint(" ...init done\n");
    IntScanRefine(st);
    LsqPrintConv(st);

    // The sector centre's flag is kept only when the centre is refined too, matching
    // IntScanParams, which counts 4 centre parameters only in that case.
    const unsigned flags = (img.IntVarFlags & ImgVarSecCentre) && (img.IntVarFlags & ImgVarCentre)
                               ? static_cast<unsigned>(img.IntVarFlags)
                               : static_cast<unsigned>(img.IntVarFlags) & ~static_cast<unsigned>(ImgVarSecCentre);
    PrintCentres(st, img, flags);

    // The outputs read d and *d.image, so they must come before LsqFree and ImgFree.
    if (Cfg.WriteAsymBglImg) IntScanWriteBg(st);
    if (Cfg.WriteWeightsImg) IntScanWriteWeights(st);
    // The curve is always printed and stored; the histogram is printed only if enabled.
    IntScanPrintCurve(st);
    if (Cfg.ImgPrintDataHistogram) IntScanHistogram(st);

    LsqFree(st);
    ImgFree(img);
    LogPrint(Rule66);
    LogPrint("\n");
}
