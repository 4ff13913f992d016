// TIFF writing and the names of derived images.
#include "image/tiffwrite.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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

// Whether the file of st is one that a list of image files of this run named (the
// same device and inode, whatever the path: ./a.tif is a.tif).
bool IsRunImage(const struct stat& st)
{
    for (const std::string& name : ImgRunFiles) {
        struct stat img {};
        if (stat(name.c_str(), &img) == 0 && img.st_dev == st.st_dev && img.st_ino == st.st_ino) return true;
    }
    return false;
}

// Opens path for a derived image. A symbolic link at the name is refused, found
// before the open or by the open itself (one made in between is not followed
// either); an image of the run is refused once opened, before anything in it
// changes: an existing file is emptied only after that check. A FIFO without a
// reader fails as an uncreatable file instead of holding the run. The stream, or
// null with the reason logged and *code 2 (cannot be created) or 5 (refused).
std::FILE* OpenDerived(const char* path, int* code)
{
    const auto link = [&] {
        LogMsg("Warning! Image file '%s' is a symbolic link: nothing is written through it.\n", path);
        *code = 5;
        return nullptr;
    };
    const auto cannot = [&](int fd) {
        if (fd >= 0) close(fd);
        LogMsg("Cannot open/create file '%s' for writing!\n", path);
        *code = 2;
        return nullptr;
    };
    struct stat st {};
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) return link();
    const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return errno == ELOOP ? link() : cannot(-1);
    if (fstat(fd, &st) != 0) return cannot(fd);
    if (IsRunImage(st)) {
        close(fd);
        LogMsg("Warning! Image file '%s' is an image of this run: it is not overwritten.\n", path);
        *code = 5;
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) return cannot(fd);
    if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) return cannot(fd);
    std::FILE* f = fdopen(fd, "wb");
    return f ? f : cannot(fd);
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
    int code = 0;
    std::FILE* f = OpenDerived(path, &code);
    if (!f) return code;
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
        if (std::fclose(f) != 0 || !ok) Fatal(Msg("Error close file '%s'!", path));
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
    if (std::fclose(f) != 0 || !ok) Fatal(Msg("Error close file '%s'!", path));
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
