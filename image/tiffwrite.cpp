// TIFF writing and the names of derived images.
#include "image/tiffwrite.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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

bool SameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the file of st is one that a list of image files of this run named (the
// same device and inode, whatever the path: ./a.tif is a.tif).
bool IsRunImage(const struct stat& st)
{
    for (const std::string& name : ImgRunFiles) {
        struct stat img {};
        if (stat(name.c_str(), &img) == 0 && SameInode(img, st)) return true;
    }
    return false;
}

// The derived image this run wrote into the file of st, or null.
const ImgWrittenFile* FindWritten(const struct stat& st)
{
    for (const ImgWrittenFile& w : ImgWritten)
        if (w.dev == st.st_dev && w.ino == st.st_ino) return &w;
    return nullptr;
}

// What the open file of st is to this run, when a derived image must not replace it:
// the text of the warning after the file's name, or null when it may be written. A
// derived image written before may be written again only by the job of the same
// plate under the same name (a second scan of one plate); another plate whose image
// takes that name, or another name reaching that file through a hard link, would
// lose the first image.
const char* RunOwnFile(const struct stat& st, const char* path, const std::string& plate)
{
    if (IsRunImage(st)) return "is an image of this run: it is not overwritten.";
    struct stat own {};
    if (InpPath[0] && stat(InpPath, &own) == 0 && SameInode(own, st))
        return "is the input file of this run: it is not overwritten.";
    if (LogFile && fstat(fileno(LogFile), &own) == 0 && SameInode(own, st))
        return "is the log of this run: it is not overwritten.";
    const ImgWrittenFile* w = FindWritten(st);
    if (w && (w->plate != plate || w->path != path))
        return "holds another image this run wrote: it is not overwritten.";
    return nullptr;
}

// Keeps the file of st as a derived image of plate written under path.
void RememberWritten(const struct stat& st, const char* path, const std::string& plate)
{
    if (FindWritten(st)) return;
    ImgWrittenFile w;
    w.dev = st.st_dev;
    w.ino = st.st_ino;
    w.plate = plate;
    w.path = path;
    ImgWritten.push_back(std::move(w));
}

// Opens path for a derived image of plate. A symbolic link at the name is refused,
// found before the open or by the open itself (one made in between is not followed
// either); a file of the run (RunOwnFile) is refused once opened, before anything in
// it changes: an existing file is emptied only after that check. A FIFO without a
// reader fails as an uncreatable file instead of holding the run. The stream with
// the file's identity in *st, or null with the reason logged and *code 2 (cannot be
// created) or 5 (refused).
std::FILE* OpenDerived(const char* path, const std::string& plate, struct stat* st, int* code)
{
    const auto refuse = [&](int fd, const char* why) {
        if (fd >= 0) close(fd);
        LogMsg("Warning! Image file '%s' %s\n", path, why);
        *code = 5;
        return nullptr;
    };
    const auto cannot = [&](int fd) {
        const int err = errno;
        if (fd >= 0) close(fd);
        LogMsg("Warning! Cannot open/create file '%s' for writing: %s\n", path, std::strerror(err));
        *code = 2;
        return nullptr;
    };
    constexpr const char* isLink = "is a symbolic link: nothing is written through it.";
    if (lstat(path, st) == 0 && S_ISLNK(st->st_mode)) return refuse(-1, isLink);
    const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return errno == ELOOP ? refuse(-1, isLink) : cannot(-1);
    if (fstat(fd, st) != 0) return cannot(fd);
    if (const char* why = RunOwnFile(*st, path, plate)) return refuse(fd, why);
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) return cannot(fd);
    if (S_ISREG(st->st_mode) && ftruncate(fd, 0) != 0) return cannot(fd);
    std::FILE* f = fdopen(fd, "wb");
    return f ? f : cannot(fd);
}
} // namespace

int ImgWriteTiff(const ImgRec& img, const char* path, const std::string& plate)
{
    if (!path) return 1;
    const int depth = img.BitsPerSample[0];
    if (depth != 8 && depth != 16) {
        LogMsg("Image '%s' has %d bits per pixel and cannot be written: only 8 and 16 can.\n", path, depth);
        return 4;
    }
    int code = 0;
    struct stat st {};
    std::FILE* f = OpenDerived(path, plate, &st, &code);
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
        RememberWritten(st, path, plate);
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
    RememberWritten(st, path, plate);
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
