// IMAGE HISTOGRAM.
#include "image/histogram.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "image/imgrec.h"
#include "image/tiffread.h"
#include "image/tiffwrite.h"

unsigned ImgStretchLevel(unsigned f, long minT, long maxT, long L)
{
    if (f > maxT || f < minT) return 0;
    // Example: minT = 50, maxT = 200, L = 256. An f of 125 gives 75 * 256 / 150 = 128. An f of 51
    // gives 1.71, which rounds up to 2; an exact half stays at the floor.
    const double g = static_cast<double>((static_cast<long>(f) - minT) * L) / static_cast<double>(maxT - minT);
    const double lo = std::floor(g);
    const double level = g - lo > 0.5 ? std::ceil(g) : lo;
    // At f = maxT, g equals L, and the cap makes it L - 1.
    return static_cast<unsigned>(std::fmin(level, static_cast<double>(L - 1)));
}

namespace {
// Writes the image with the levels MinT..MaxT stretched over the whole scale.
void StretchLevels(const ImgRec& img, long L)
{
    const long top = L - 1;
    // A value of -1 means not given; MaxT then takes the top of the scale and MinT takes 0.
    const long maxT = img.MaxT == -1 ? top : img.MaxT;
    const long minT = img.MinT == -1 ? 0 : img.MinT;
    LogMsg(" Adjusting image levels according to MinT=%ld MaxT=%ld\n", minT, maxT);
    // The checks see the filled-in values, so only a given MinT or MaxT can fail.
    if (maxT < 1 || maxT > top) Fatal(Msg(" Incorrect MaxT=%ld ", maxT));
    if (minT < 0 || minT > top - 1) Fatal(Msg(" Incorrect MinT=%ld ", minT));
    if (minT >= maxT) Fatal("MinT >= MaxT");

    // The stretch works on a copy; ImgCopy brings back the depth that ImgAlloc set to 8.
    ImgRec work;
    ImgAlloc(work, img.ImageLength, img.ImageWidth);
    ImgCopy(img, work);
    for (auto& row : work.pixels)
        for (std::uint32_t& f : row) f = ImgStretchLevel(f, minT, maxT, L);
    const std::string file = ImgDerivedName(img.name, "_lvl.tif");
    LogMsg(" Writing transformed image to %s\n", file.c_str());
    ImgWriteTiff(work, file.c_str(), img.name);
}
} // namespace

void ImgHistogram(ImgRec& img)
{
    const char* name = img.name.c_str();
    std::printf("Histogram of image %s....", name);
    std::fflush(stdout);
    LogMsg("Histogram of image %s\n", name);
    if (!img.loaded) {
        LogPrint(" Reading image data...");
        ImgReadPixels(img);
        LogPrint("ok\n");
    }
    // A 16-bit image gets 65536 levels and any other depth 256.
    const long L = img.BitsPerSample[0] == 16 ? 65536 : 256;
    std::vector<std::uint64_t> counts(static_cast<std::size_t>(L), 0);
    for (const auto& row : img.pixels)
        for (std::uint32_t v : row)
            if (v < static_cast<std::uint64_t>(L)) counts[v]++;

    // The level lines go straight into the log, without the blank of LogPrint.
    std::FILE* out = LogFile ? LogFile : stdout;
    LogPrint(" -------------------------------------------- \n");
    // Every level is listed, empty ones included: 65536 lines for a 16-bit image.
    for (long level = 0; level < L; level++)
        std::fprintf(out, "  %6ld  %10lu \n", level, static_cast<unsigned long>(counts[static_cast<std::size_t>(level)]));
    LogPrint(" -------------------------------------------- \n");

    // The stretch runs when either bound is given; the missing one takes its default.
    if (img.MinT != -1 || img.MaxT != -1) StretchLevels(img, L);
    // The pixels are released even when they were loaded before this job.
    ImgFree(img);
    LogPrint("\n");
    std::printf("Ok\n");
}
