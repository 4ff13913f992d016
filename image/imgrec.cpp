// The image records, their registry and the buffer operations on a record.
#include "image/imgrec.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"

std::vector<ImgRec> ImgRecs;
int ImgNum = 0;
int ImgFileNum = 0;
std::vector<std::string> ImgRunFiles;
std::vector<ImgWrittenFile> ImgWritten;

namespace {
// A zero-filled matrix [0..rows-1][0..cols-1]; an exhausted memory ends the run.
RealMat ZeroMatrix(long rows, long cols)
{
    RealMat m;
    FatalOnAllocFail([&] { m = RealMat(0, rows - 1, 0, cols - 1); });
    return m;
}

// The reason a record cannot be used, or null when it can.
const char* DropReason(const ImgRec& r)
{
    if (r.SamplesPerPixel != 1) return "Img%d from %s ignored.(RGB found)\n";
    if (r.BitsPerSample[0] != 8 && r.BitsPerSample[0] != 16) return "Img%d from %s ignored. (%d bits/pixel)\n";
    if (r.Compression != 1) return "Img%d from %s ignored. (Compressed picture) \n";
    if (r.ImageLength < 1) return "Img%d from %s ignored. (Zero ySize) \n";
    if (r.ImageWidth < 1) return "Img%d from %s ignored. (Zero xSize) \n";
    if (r.PhotoInterpretation > 1) return "Img%d from %s ignored. (Impermissble photometric interpretation) \n";
    // Without a byte count for every strip the strips cannot be read: a directory
    // without tag 279, or with a shorter table than tag 273's, has no usable data.
    if (r.StripsPerImage <= 0 || r.StripOffsets.size() < static_cast<std::size_t>(r.StripsPerImage) ||
        r.StripByteCounts.size() < static_cast<std::size_t>(r.StripsPerImage))
        return "Img%d from %s ignored. (The data are not found) \n";
    return nullptr;
}
} // namespace

void ImgFreeRecords()
{
    for (ImgRec& r : ImgRecs) {
        ImgFreeWork(r);
        ImgFree(r);
        r.StripOffsets.clear();
        r.StripOffsets.shrink_to_fit();
        r.StripByteCounts.clear();
        r.StripByteCounts.shrink_to_fit();
    }
    ImgRecs.clear();
    ImgRecs.shrink_to_fit();
    ImgNum = 0;
}

void ImgInitAll(int n)
{
    if (n < 1) return;
    ImgFreeRecords();
    FatalOnAllocFail([&] { ImgRecs.assign(static_cast<std::size_t>(n), ImgRec{}); });
    ImgNum = n;
}

void ImgFreeAll()
{
    ImgFreeRecords();
    ImgRunFiles.clear();
    ImgRunFiles.shrink_to_fit();
    ImgWritten.clear();
    ImgWritten.shrink_to_fit();
}

ImgRec* ImgFind(const char* text)
{
    if (ImgNum <= 0 || !text) return nullptr;
    const std::size_t n = std::min(static_cast<std::size_t>(ImgNum), ImgRecs.size());
    for (std::size_t i = 0; i < n; i++)
        if (ImgRecs[i].name == text) return &ImgRecs[i];
    return nullptr;
}

void ImgCheckAll()
{
    if (Cfg.debug > 0) LogMsg("Img> %d images before checking. \n", ImgNum);
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(ImgNum, 0)), ImgRecs.size());
    std::size_t kept = 0;
    std::vector<std::string> dropped;
    for (std::size_t i = 0; i < n; i++) {
        ImgRec& r = ImgRecs[i];
        if (const char* why = DropReason(r)) {
            // Every message takes the number and the name; the depth message also the depth.
            const char* line = Msg(why, r.number, r.name.c_str(), r.BitsPerSample[0]);
            LogPrint(line);
            dropped.emplace_back(line);
            r.InUse = 0;
        } else {
            kept++;
        }
    }
    if (kept == 0) {
        // The run ends here: the console, which shows only the fatal message, gets
        // each file's reason too.
        for (const std::string& line : dropped) StdoutText(line.c_str());
        Fatal("Invalid number of images! Init aborted!");
    }
    // The kept records move to the front in their own order; the dropped ones go.
    ImgRecs.resize(n);
    auto firstDropped = std::stable_partition(ImgRecs.begin(), ImgRecs.end(),
                                              [](const ImgRec& r) { return r.InUse != 0; });
    ImgRecs.erase(firstDropped, ImgRecs.end());
    ImgRecs.shrink_to_fit();
    ImgNum = static_cast<int>(ImgRecs.size());
}

void ImgAllocWork(ImgRec& img, long rows, long cols)
{
    if (rows != img.ImageLength)
        LogMsg("Warning! Image [%s] has the length %ld px, but used value %ld \n", img.name.c_str(),
               img.ImageLength, rows);
    if (cols != img.ImageWidth)
        LogMsg("Warning! Image [%s] has the width %ld px, but used value %ld \n", img.name.c_str(),
               img.ImageWidth, cols);
    for (RealMat& m : img.work) m = ZeroMatrix(rows, cols);
    img.workAllocated = 1;
}

void ImgFreeWork(ImgRec& img)
{
    for (RealMat& m : img.work) m.clear();
    img.workAllocated = 0;
}

void ImgAlloc(ImgRec& img, long rows, long cols)
{
    img.PlanarConfiguration = 1;
    img.ImageLength = rows;
    img.ImageWidth = cols;
    img.SamplesPerPixel = 1;
    img.BitsPerSample[0] = img.BitsPerSample[1] = img.BitsPerSample[2] = 8;
    FatalOnAllocFail([&] {
        img.pixels.assign(static_cast<std::size_t>(rows),
                          std::vector<std::uint32_t>(static_cast<std::size_t>(cols), 0));
    });
}

void ImgFree(ImgRec& img)
{
    img.pixels.clear();
    img.pixels.shrink_to_fit();
    img.densities.clear();
    img.loaded = 0;
}

void ImgCopyLayout(const ImgRec& src, ImgRec& dst)
{
    dst.SamplesPerPixel = src.SamplesPerPixel;
    dst.BitsPerSample[0] = dst.BitsPerSample[1] = dst.BitsPerSample[2] = src.BitsPerSample[0];
    dst.Compression = src.Compression;
    dst.PhotoInterpretation = src.PhotoInterpretation;
    dst.PlanarConfiguration = src.PlanarConfiguration;
    dst.ResolutionUnit = src.ResolutionUnit;
    dst.XResolution = src.XResolution;
    dst.YResolution = src.YResolution;
}

void ImgCopy(const ImgRec& src, ImgRec& dst)
{
    if (src.ImageLength != dst.ImageLength || src.ImageWidth != dst.ImageWidth)
        Fatal("ImgCopy> Dimension incorrect.");
    ImgCopyLayout(src, dst);
    FatalOnAllocFail([&] { dst.pixels = src.pixels; });
}
