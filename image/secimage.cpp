// IMAGE SECTOR: measuring the sector function on a black-and-white mask image.
#include "image/secimage.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstdio>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/settings.h"
#include "image/imgrec.h"
#include "image/tiffread.h"
#include "intensity/sector.h"
#include "numerics/divcheck.h"
#include "numerics/machar.h"
#include "numerics/planewalk.h"

namespace {
const char* const Rule66 = "------------------------------------------------------------------\n";

// Pixels per mm of a resolution; 0 when the unit gives no length.
double PxPerMm(int unit, double resolution)
{
    if (unit == 2) return resolution / 25.4;
    if (unit == 3) return resolution / 10.0;
    return 0.0;
}

// A ring centre or semi-axis in pixels, refused beyond what the ellipse walk can
// address instead of overflowing the int conversion.
int PixelCoord(double v, double limit, const ImgRec& img)
{
    if (!(std::fabs(v) <= limit))
        Fatal(Msg("SecFromImage> Image '%s': ring of %f pixels is beyond the pixel range.", img.name.c_str(), v));
    return static_cast<int>(v);
}
} // namespace

long SecMaskPixel(int x, int y, void* ctx)
{
    SecMaskCount& c = *static_cast<SecMaskCount*>(ctx);
    const ImgRec& img = *c.img;
    if (x < 0 || y < 0 || x >= img.ImageWidth || y >= img.ImageLength) return 0;
    const std::uint32_t v = img.pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    if (v == c.W)
        c.full += 1.0;
    else if (v == 0)
        c.zero += 1.0;
    else
        LogMsg("Warning: pixel (%d,%d) is not white or black (ignored).\n", x, y);
    return 0;
}

// Whether a ring of semi-axes rx, ry may have a pixel within reachX columns and
// reachY rows of its centre. A rasterised ring keeps within a pixel of the true
// ellipse, which misses the box widened by that pixel when the squares of
// (reachX + 1) / rx and (reachY + 1) / ry add up to less than 1.
bool SecRingMeetsImage(int rx, int ry, long reachX, long reachY)
{
    if (rx <= reachX + 1 || ry <= reachY + 1) return true;
    const double ax = static_cast<double>(reachX + 1) / rx, ay = static_cast<double>(reachY + 1) / ry;
    return ax * ax + ay * ay >= 1.0;
}

void SecFromImage(ImgRec& img)
{
    const char* name = img.name.c_str();
    std::printf("Calculation of sector function from image ....\n");
    std::fflush(stdout);
    LogPrint("\n");
    LogPrint(Rule66);
    LogMsg("Calculation of sector function from image '%s'\n", name);
    if (!img.loaded) {
        LogPrint("Reading image data...");
        ImgReadPixels(img);
        LogPrint("ok\n");
    }
    const double pxX = PxPerMm(img.ResolutionUnit, img.XResolution);
    const double pxY = PxPerMm(img.ResolutionUnit, img.YResolution);
    // Without a pixel size every radius below would divide by zero.
    if (!(pxX > 0.0) || !(pxY > 0.0))
        Fatal(Msg("SecFromImage> Image '%s' has no pixel size (ResolutionUnit %d, resolution %f x %f).", name,
                  img.ResolutionUnit, img.XResolution, img.YResolution));
    LogMsg("   X-resolution: %f dpi (%f pix/mm) (1pix=%f mm)\n", img.XResolution, pxX, 1.0 / pxX);
    LogMsg("   Y-resolution: %f dpi (%f pix/mm) (1pix=%f mm)\n", img.YResolution, pxY, 1.0 / pxY);

    // A centre given in pixels is kept in millimetres too. An unknown one (-1) stays
    // unset, so that a later scan of the image still searches the centre instead of
    // starting from a point off the image.
    if (img.centreXmm < 0.0 && img.Xc >= 0) img.centreXmm = static_cast<double>(img.Xc) / pxX + 0.5 / pxX;
    if (img.centreYmm < 0.0 && img.Yc >= 0) img.centreYmm = static_cast<double>(img.Yc) / pxY + 0.5 / pxY;
    // The rings are centred on the pixel that holds the centre in millimetres: after a
    // scan that found the centre, Xc and Yc may still be -1 while the record knows it.
    const double limit = static_cast<double>(INT_MAX - 2 * EllipseAxisMax);
    const int cx = img.centreXmm >= 0.0 ? PixelCoord(std::floor(img.centreXmm * pxX), limit, img)
                                        : PixelCoord(static_cast<double>(img.Xc), limit, img);
    const int cy = img.centreYmm >= 0.0 ? PixelCoord(std::floor(img.centreYmm * pxY), limit, img)
                                        : PixelCoord(static_cast<double>(img.Yc), limit, img);
    LogMsg("Center, mm: (%f,%f)\n", img.centreXmm, img.centreYmm);
    LogMsg("Center, pixels: (%d,%d)\n", cx, cy);

    if (img.IntRto == -1.0) {
        LogPrint("Warning! Rmax is not configured!\n");
        img.IntRto = img.ImageLength > img.ImageWidth ? static_cast<double>(img.ImageLength) / (2.0 * pxY)
                                                      : static_cast<double>(img.ImageWidth) / (2.0 * pxX);
    }
    if (img.IntRfr == -1.0) {
        LogPrint("Warning! Rmin is not configured!\n");
        img.IntRfr = 0.0;
    }
    LogMsg("Rmin:  %f \n", img.IntRfr);
    LogMsg("Rmax:  %f \n", img.IntRto);
    LogMsg("Rstep: %f \n", img.IntStep);

    // The reduced points need at least two radii for their spline; a step so fine
    // that the quotient leaves the double range gives too many.
    const double width = img.IntRto - img.IntRfr;
    const double span = !QuotOverflows(width, img.IntStep) ? std::round(width / img.IntStep)
                        : width > 0.0                      ? MathInfo.xmax
                                                           : -MathInfo.xmax;
    if (!(span >= 1.0))
        Fatal(Msg("SecFromImage> Image '%s': radius range %f..%f mm with step %f gives no points.", name, img.IntRfr,
                  img.IntRto, img.IntStep));
    if (span >= static_cast<double>(ImgGridPointsMax))
        Fatal(Msg("SecFromImage> Image '%s': radius range %f..%f mm with step %g gives too many points (more than "
                  "%ld).",
                  name, img.IntRfr, img.IntRto, img.IntStep, static_cast<long>(ImgGridPointsMax)));
    const int c = static_cast<int>(span);

    SecFree(GedSector);
    SecAlloc(GedSector, c + 1);
    SecMaskCount count;
    count.img = &img;
    count.W = img.BitsPerSample[0] == 16 ? 65535u : 255u;
    // A ring far larger than the image in one direction (pixels far from square, a
    // tall narrow image, or radii beyond the image) would call the count for up to a
    // million pixels off the image: the walk visits the image's pixels only and ends
    // at its last row, and a ring that cannot meet the image at all is not walked.
    // Both keep the counts a full walk gives.
    const long reachX = std::max(std::labs(cx), std::labs(static_cast<long>(img.ImageWidth) - 1 - cx));
    const long reachY = std::max(std::labs(cy), std::labs(static_cast<long>(img.ImageLength) - 1 - cy));
    const int lastX = static_cast<int>(std::min<long>(img.ImageWidth - 1, INT_MAX));
    const int lastY = static_cast<int>(std::min<long>(img.ImageLength - 1, INT_MAX));
    for (int i = 0; i <= c; i++) {
        // Each radius from its count: a sum of steps drifts below a whole number of
        // pixels and the truncation below then loses a ring's pixel.
        const double R = img.IntRfr + static_cast<double>(i) * img.IntStep;
        count.full = count.zero = 0.0;
        const int rx = PixelCoord(std::trunc(pxX * R), EllipseAxisMax, img);
        const int ry = PixelCoord(std::trunc(pxY * R), EllipseAxisMax, img);
        if (SecRingMeetsImage(rx, ry, reachX, reachY))
            ellipse_walk_window(cx, cy, rx, ry, 0, 0, lastX, lastY, SecMaskPixel, &count);
        const double seen = count.zero + count.full;
        const double f = seen > 0.0 ? count.zero / seen : 0.0;
        if (Cfg.debug) LogMsg("%f %f %f %f\n", R, count.full, count.zero, f);
        double red = 0.0;
        if (R != 0.0) {
            const double model = SecModel(GedSector, R);
            {
                // A model of 0 (amplitude 0) or one so small that the share overflows
                // is refused below instead of trapped.
                FpTrapsHeld held;
                red = f / model;
            }
            if (!std::isfinite(red))
                Fatal(Msg("SecFromImage> Image '%s': no reduced value for the sector model %e at r=%f.", name,
                          model, R));
        }
        SetRedSec(GedSector, i, SecSetR | SecSetRed | SecSetSigma, R, red, 1.0);
    }
    SetRedSec(GedSector, 0, SecSplineRed | SecSplineSigma, 0.0, 0.0, 0.0);
    ImgFree(img);
    LogPrint(Rule66);
    LogPrint("\n");
}
