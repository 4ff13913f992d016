// TIFF writing and the names of derived images.
#include "image/tiffwrite.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/runstate.h"
#include "image/imgrec.h"
#include "image/tiffread.h"
#include "numerics/machar.h"

namespace {
// Entries of the written directory.
constexpr int TiffEntries = 9;
// Largest value of a stretched 16-bit matrix image.
constexpr double MatrixTop = 65534.0;

void Put16(std::vector<unsigned char>& b, std::uint32_t v)
{
    b.push_back(static_cast<unsigned char>(v & 0xff));
    b.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}

void Put32(std::vector<unsigned char>& b, std::uint32_t v)
{
    Put16(b, v & 0xffff);
    Put16(b, v >> 16);
}

// One directory entry with the count 1; a SHORT value fills the low 16 bits.
void Entry(std::vector<unsigned char>& b, unsigned tag, unsigned type, std::uint32_t value)
{
    Put16(b, tag);
    Put16(b, type);
    Put32(b, 1);
    if (type == TiffShort) {
        Put16(b, value & 0xffff);
        Put16(b, 0);
    } else {
        Put32(b, value);
    }
}
} // namespace

int ImgWriteTiff(const ImgRec& img, const char* path)
{
    if (!path) return 1;
    const int depth = img.BitsPerSample[0];
    if (depth != 8 && depth != 16) {
        LogMsg("Image '%s' has %d bits per pixel and cannot be written: only 8 and 16 can.\n", path, depth);
        return 4;
    }
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        LogMsg("Cannot open/create file '%s' for writing!\n", path);
        return 2;
    }
    const std::uint32_t bytes = depth == 16 ? 2 : 1;
    // The byte count is a 32-bit field: computed in 32 bits, as written.
    const std::uint32_t stripBytes = static_cast<std::uint32_t>(img.ImageLength) *
                                     static_cast<std::uint32_t>(img.ImageWidth) * bytes;
    std::vector<unsigned char> head = {'I', 'I'};
    Put16(head, 42);
    Put32(head, 8);
    Put16(head, TiffEntries);
    Entry(head, 256, TiffLong, static_cast<std::uint32_t>(img.ImageWidth));
    Entry(head, 257, TiffLong, static_cast<std::uint32_t>(img.ImageLength));
    Entry(head, 258, TiffShort, static_cast<std::uint32_t>(depth));
    Entry(head, 259, TiffShort, 1);
    Entry(head, 262, TiffShort, img.PhotoInterpretation);
    Entry(head, 273, TiffLong, TiffPixelOffset);
    Entry(head, 277, TiffShort, static_cast<std::uint32_t>(img.SamplesPerPixel));
    Entry(head, 279, TiffLong, stripBytes);
    Entry(head, 284, TiffShort, static_cast<std::uint32_t>(img.PlanarConfiguration));
    Put32(head, 0);
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    if (img.pixels.empty()) {
        if (std::fclose(f) != 0 || !ok) Fatal("Error close file!");
        return 3;
    }
    std::vector<unsigned char> row;
    for (const auto& line : img.pixels) {
        // Values are not clamped: what does not fit loses its high bits.
        row.clear();
        for (std::uint32_t v : line) {
            if (bytes == 2)
                Put16(row, v);
            else
                row.push_back(static_cast<unsigned char>(v & 0xff));
        }
        ok = ok && std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    if (std::fclose(f) != 0 || !ok) Fatal("Error close file!");
    return 0;
}

void ImgWriteMatrixTiff(const RealMat& m, long r0, long r1, long c0, long c1, const char* path)
{
    // An empty block has no values to stretch.
    if (r1 < r0 || c1 < c0) return;
    ImgRec img;
    ImgAlloc(img, r1 - r0 + 1, c1 - c0 + 1);
    img.BitsPerSample[0] = img.BitsPerSample[1] = img.BitsPerSample[2] = 16;
    img.PhotoInterpretation = 0;
    double lo = MathInfo.xmax, hi = -MathInfo.xmax;
    for (long i = r0; i <= r1; i++)
        for (long j = c0; j <= c1; j++) {
            lo = std::fmin(lo, m[i][j]);
            hi = std::fmax(hi, m[i][j]);
        }
    if (hi - lo < MathInfo.eps) return;
    for (long i = r0; i <= r1; i++)
        for (long j = c0; j <= c1; j++)
            img.pixels[static_cast<std::size_t>(i - r0)][static_cast<std::size_t>(j - c0)] =
                static_cast<std::uint32_t>(std::floor(MatrixTop * (m[i][j] - lo) / (hi - lo)));
    ImgWriteTiff(img, path);
}

std::string ImgDerivedName(const std::string& imageName, const char* suffix)
{
    return StripExt(path_basename(imageName.c_str()), '.', 0) + suffix;
}
