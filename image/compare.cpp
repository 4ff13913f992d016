// IMAGE COMPARE.
#include "image/compare.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/fatal.h"
#include "core/log.h"
#include "image/imgrec.h"
#include "image/tiffread.h"
#include "image/tiffwrite.h"
#include "numerics/machar.h"

namespace {
// The rule that opens and closes the comparison's block in the log.
constexpr const char* Rule66 = "------------------------------------------------------------------\n";

// A result record with the first image's layout, pixel rows and density rows.
void MakeResult(const ImgRec& first, ImgRec& r)
{
    // The size is set before the layout copy; ImgCopyLayout gives all three depths the first
    // image's depth, so both results write at the input depth.
    r.ImageLength = first.ImageLength;
    r.ImageWidth = first.ImageWidth;
    ImgCopyLayout(first, r);
    FatalOnAllocFail([&] {
        // Zeroed pixel rows and a density matrix over the same index range; an exhausted memory
        // ends the run.
        r.pixels.assign(static_cast<std::size_t>(r.ImageLength),
                        std::vector<std::uint32_t>(static_cast<std::size_t>(r.ImageWidth), 0));
        r.densities = RealMat(0, r.ImageLength - 1, 0, r.ImageWidth - 1);
    });
}

// Pixels scaled from the densities: the integer part of M / (hi - lo) (d - lo); all 0
// when hi equals lo.
void ScalePixels(ImgRec& r, double lo, double hi, double M)
{
    // With hi equal to lo the pixels keep the zeros MakeResult gave them.
    if (hi == lo) return;
    // Example: lo = 10, hi = 20, M = 255 gives f = 25.5; a density of 15 becomes 127 and a density
    // of 20 becomes 255.
    const double f = M / (hi - lo);
    for (long i = 0; i < r.ImageLength; i++)
        for (long j = 0; j < r.ImageWidth; j++)
            r.pixels[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                static_cast<std::uint32_t>(f * (r.densities[i][j] - lo));
}
} // namespace

void ImgCompare(ImgRec* const* list, int n)
{
    std::printf("Comparison of images....");
    std::fflush(stdout);
    LogPrint("\n");
    LogPrint(Rule66);
    LogPrint("Comparing images:\n");
    for (int k = 0; k < n; k++) LogMsg("     %s\n", list[k]->name.c_str());
    // Images that are not loaded are read here, and nothing releases them afterwards.
    for (int k = 0; k < n; k++)
        if (!list[k]->loaded) ImgReadPixels(*list[k]);

    // The first image is the reference for every check and for both results; ImageCommand passes
    // at least two names.
    const ImgRec& first = *list[0];
    // Every image, the first included, must have a PhotoInterpretation of 0.
    for (int k = 0; k < n; k++)
        if (list[k]->PhotoInterpretation != 0)
            Fatal(Msg("  %s   PhotoInterpretation not equal to zero", list[k]->name.c_str()));
    for (int k = 1; k < n; k++)
        if (list[k]->ImageWidth != first.ImageWidth)
            Fatal(Msg("  %s   ImageWidth (%ld) not equal to ImageWidth(%ld) of the first image",
                      list[k]->name.c_str(), list[k]->ImageWidth, first.ImageWidth));
    for (int k = 1; k < n; k++)
        if (list[k]->ImageLength != first.ImageLength)
            Fatal(Msg("  %s   ImageLength(%ld) not equal to ImageLength(%ld) of the first image",
                      list[k]->name.c_str(), list[k]->ImageLength, first.ImageLength));
    // Only the first BitsPerSample element is compared.
    for (int k = 1; k < n; k++)
        if (list[k]->BitsPerSample[0] != first.BitsPerSample[0])
            Fatal(Msg("  %s   bit depth %d not equal to bit depth %d of the first image)", list[k]->name.c_str(),
                      list[k]->BitsPerSample[0], first.BitsPerSample[0]));

    ImgRec average, deviation;
    MakeResult(first, average);
    MakeResult(first, deviation);
    // The extremes start at opposite ends of the range, so the first pixel replaces both.
    double meanLo = MathInfo.xmax, meanHi = -MathInfo.xmax;
    double devLo = MathInfo.xmax, devHi = -MathInfo.xmax;
    for (long i = 0; i < first.ImageLength; i++)
        for (long j = 0; j < first.ImageWidth; j++) {
            const std::size_t r = static_cast<std::size_t>(i), c = static_cast<std::size_t>(j);
            double sum = 0.0;
            // Example: the values 10, 20 and 30 give a mean of 20, ss = 200 and, with n - 1 = 2, a
            // deviation of 10.
            for (int k = 0; k < n; k++) sum += list[k]->pixels[r][c];
            const double mean = sum / n;
            double ss = 0.0;
            for (int k = 0; k < n; k++) {
                const double d = list[k]->pixels[r][c] - mean;
                ss += d * d;
            }
            // This is the sample deviation, divided by n - 1.
            const double dev = std::sqrt(ss / (n - 1));
            average.densities[i][j] = mean;
            deviation.densities[i][j] = dev;
            meanLo = std::fmin(meanLo, mean);
            meanHi = std::fmax(meanHi, mean);
            devLo = std::fmin(devLo, dev);
            devHi = std::fmax(devHi, dev);
        }
    // Only the deviation's range is logged; the mean's range serves the scaling alone.
    LogMsg(" Stdev: min=%f max=%f\n", devLo, devHi);
    LogPrint("\n");

    // Both output names derive from the first image's name.
    const std::string avgName = ImgDerivedName(first.name, "_average.tif");
    const std::string devName = ImgDerivedName(first.name, "_stdev.tif");
    LogMsg(" Average image will be written to file %s\n", avgName.c_str());
    LogMsg(" Standard deviations will be written to file %s\n", devName.c_str());
    // M is the full scale of a 16-bit image, and of an 8-bit image for any other depth.
    const double M = first.BitsPerSample[0] == 16 ? 65535.0 : 255.0;
    // Each result is stretched over its own range, so the written pixels are relative values, not
    // the means or deviations themselves.
    ScalePixels(average, meanLo, meanHi, M);
    ScalePixels(deviation, devLo, devHi, M);
    ImgWriteTiff(average, avgName.c_str(), first.name);
    ImgWriteTiff(deviation, devName.c_str(), first.name);

    LogPrint(Rule66);
    LogPrint("\n");
    std::printf("Ok\n");
    std::fflush(stdout);
}
