// TIFF reading. Numbers are read least significant byte first whatever the mark
// says: a big-endian file fails the test of the third header byte (0, not 42).
#include "image/tiffread.h"

#include <algorithm>
#include <cstdint>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/platform.h"
#include "image/imgrec.h"

namespace {
// The TIFF magic number in the third header byte.
constexpr int TiffMagic = 42;
// Bytes of one directory entry.
constexpr std::uint64_t TiffEntrySize = 12;
// Bytes read from a strip at a time.
constexpr std::size_t StripChunk = 1 << 16;
// A TIFF file addresses its strips with 32-bit offsets and counts: no file holds
// this many bytes of samples beside its header.
constexpr std::uint64_t TiffMaxSampleBytes = std::uint64_t{1} << 32;

bool IsOrderMark(const unsigned char h[4])
{
    return (h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M');
}

bool SeekTo(std::FILE* f, std::uint64_t offset)
{
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool ReadU16(std::FILE* f, std::uint32_t& v)
{
    unsigned char b[2];
    if (std::fread(b, 1, 2, f) != 2) return false;
    v = b[0] | (static_cast<std::uint32_t>(b[1]) << 8);
    return true;
}

bool ReadU32(std::FILE* f, std::uint32_t& v)
{
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    v = b[0] | (static_cast<std::uint32_t>(b[1]) << 8) | (static_cast<std::uint32_t>(b[2]) << 16) |
        (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
}

[[noreturn]] void Corrupted(const ImgRec& img)
{
    Fatal(Msg("Corrupted file %s", img.name.c_str()));
}

// The value of a scalar entry: a SHORT lives in the low 16 bits of the value field.
std::uint32_t Scalar(unsigned type, std::uint32_t value)
{
    return type == TiffShort ? (value & 0xffffu) : value;
}

// count values at offset, 32 bits each for wide, else 16 bits widened; the whole
// table must lie in the file, so that no count can make a table larger than it.
void ReadTable(ImgRec& img, std::FILE* f, std::uint32_t offset, std::uint32_t count, bool wide,
               std::vector<std::uint32_t>& out)
{
    const std::uint64_t size = wide ? 4 : 2;
    const long fileSize = FileSize(f);
    if (fileSize < 0 || static_cast<std::uint64_t>(offset) + size * count > static_cast<std::uint64_t>(fileSize) ||
        !SeekTo(f, offset))
        Corrupted(img);
    FatalOnAllocFail([&] { out.assign(count, 0); });
    for (std::uint32_t i = 0; i < count; i++)
        if (!(wide ? ReadU32(f, out[i]) : ReadU16(f, out[i]))) Corrupted(img);
}

// A strip table: from the value field when it holds the values (one value, or two
// SHORTs), else from the array it points to.
void StripTable(ImgRec& img, std::FILE* f, unsigned type, std::uint32_t count, std::uint32_t value,
                std::vector<std::uint32_t>& out)
{
    if (count == 1) {
        out.assign(1, type == TiffLong ? value : (value & 0xffffu));
    } else if (type == TiffShort && count == 2) {
        out = {value & 0xffffu, value >> 16};
    } else {
        ReadTable(img, f, value, count, type == TiffLong, out);
    }
}

// Numerator / denominator of the RATIONAL at offset. A zero denominator gives 0, the
// value of a resolution that was not given, with a warning.
double Rational(ImgRec& img, std::FILE* f, unsigned tag, std::uint32_t offset)
{
    std::uint32_t num, den;
    if (!SeekTo(f, offset) || !ReadU32(f, num) || !ReadU32(f, den)) Corrupted(img);
    if (den == 0) {
        LogMsg("Warning! Tag %u of file %s holds the fraction %u/0; the value 0 is used.\n", tag,
               img.name.c_str(), num);
        return 0.0;
    }
    return static_cast<double>(num) / static_cast<double>(den);
}

// The strips the reader reads: those with both an offset and a byte count.
std::size_t StripCount(const ImgRec& img)
{
    return std::min({static_cast<std::size_t>(std::max(img.StripsPerImage, 0L)), img.StripOffsets.size(),
                     img.StripByteCounts.size()});
}
} // namespace

bool ImgStripsCoverImage(const ImgRec& img, long fileSize)
{
    if (img.PlanarConfiguration != 1 || img.RowsPerStrip == 0 || fileSize < 0) return false;
    const std::uint64_t bytes = img.BitsPerSample[0] == 16 ? 2 : 1;
    std::uint64_t samples = 0;
    for (std::size_t s = 0; s < StripCount(img); s++) {
        const std::uint64_t at = img.StripOffsets[s], count = img.StripByteCounts[s];
        if (at == 0 || at + count > static_cast<std::uint64_t>(fileSize)) return false;
        samples += count / bytes;
    }
    const long double pixels =
        static_cast<long double>(std::max(img.ImageLength, 0L)) * static_cast<long double>(std::max(img.ImageWidth, 0L));
    return static_cast<long double>(samples) >= pixels;
}

int ImgCountTiff(const char* path, std::string* notTiff)
{
    std::FILE* f = OpenForReading(path, "rb");
    if (!f) Fatal(Msg("Cannot open file '%s'", path));
    if (FileSize(f) == 0) {
        std::fclose(f);
        Fatal("File size: 0 ");
    }
    unsigned char h[4];
    int count = 0;
    std::uint32_t offset = 0;
    if (std::fread(h, 1, 4, f) != 4 || !IsOrderMark(h) || h[2] != TiffMagic || !ReadU32(f, offset)) {
        LogMsg("Warning! File %s is not in TIFF format!\n", path);
        if (notTiff) *notTiff = MsgBuf;
        offset = 0;
    }
    std::unordered_set<std::uint32_t> seen;
    while (offset != 0) {
        if (!seen.insert(offset).second) {
            LogMsg("Warning! The directories of file %s return to offset %u; the count stops there.\n",
                   path, offset);
            break;
        }
        std::uint32_t entries;
        if (!SeekTo(f, offset) || !ReadU16(f, entries)) break;
        count++;
        if (!SeekTo(f, offset + 2 + TiffEntrySize * entries) || !ReadU32(f, offset)) break;
    }
    if (std::fclose(f) != 0) Fatal("Error close file!");
    return count;
}

void ImgReadTiffDir(const char* path, int index)
{
    if (index < 0 || index >= ImgNum || static_cast<std::size_t>(index) >= ImgRecs.size()) Fatal("Nimgs!");
    ImgRec& img = ImgRecs[static_cast<std::size_t>(index)];
    std::FILE* f = OpenForReading(path, "rb");
    if (!f) Fatal(Msg("Error while open file '%s'", path));
    unsigned char h[4];
    if (std::fread(h, 1, 4, f) == 4 && IsOrderMark(h)) {
        if (h[2] != TiffMagic) {
            std::fclose(f);
            Fatal("Unknown tiff format!");
        }
        std::uint32_t offset = 0, entries = 0;
        if (!ReadU32(f, offset)) offset = 0;
        if (offset != 0) {
            img.name.assign(path, std::min(std::char_traits<char>::length(path), ImgNameMax));
            if (!SeekTo(f, offset) || !ReadU16(f, entries)) Corrupted(img);
            img.label = "Img1";
            img.number = 1;
            img.byteOrder = h[0] == 'M' ? 1 : 0;
            for (std::uint32_t i = 0; i < entries; i++) {
                std::uint32_t tag, type, count, value;
                if (!SeekTo(f, offset + 2 + TiffEntrySize * i) || !ReadU16(f, tag) || !ReadU16(f, type) ||
                    !ReadU32(f, count) || !ReadU32(f, value))
                    Corrupted(img);
                ImgTiffTag(img, f, tag, type, count, value);
            }
            img.InUse = 1;
        }
    }
    if (std::fclose(f) != 0) Fatal("Error close file!");
}

void ImgTiffTag(ImgRec& img, std::FILE* f, unsigned tag, unsigned type, std::uint32_t count,
                std::uint32_t value)
{
    const off_t here = ftello(f);
    switch (tag) {
    case 256: img.ImageWidth = Scalar(type, value); break;
    case 257: img.ImageLength = Scalar(type, value); break;
    case 258: {
        if (type != TiffShort) Fatal("Incorrect tiff format!");
        // One or two SHORTs sit in the value field; three are stored at an offset.
        const std::uint32_t v = count <= 2 ? (value & 0xffffu) : value;
        if (v <= 32) {
            img.BitsPerSample[0] = img.BitsPerSample[1] = img.BitsPerSample[2] = static_cast<int>(v);
        } else if (count >= 1 && count <= 3) {
            std::vector<std::uint32_t> bits;
            ReadTable(img, f, v, count, false, bits);
            for (std::uint32_t i = 0; i < count; i++) img.BitsPerSample[i] = static_cast<int>(bits[i]);
        }
        break;
    }
    case 259: img.Compression = static_cast<int>(Scalar(type, value)); break;
    case 262:
        img.PhotoInterpretation = Scalar(type, value);
        img.fileBlackIsZero = img.PhotoInterpretation == 1;
        break;
    case 273:
        img.StripsPerImage = count;
        StripTable(img, f, type, count, value, img.StripOffsets);
        break;
    case 277:
        if (type != TiffShort || count != 1) Fatal("Corrupt tiff format!");
        img.SamplesPerPixel = static_cast<int>(value & 0xffffu);
        break;
    case 278: img.RowsPerStrip = Scalar(type, value); break;
    case 279: StripTable(img, f, type, count, value, img.StripByteCounts); break;
    case 282: img.XResolution = Rational(img, f, tag, value); break;
    case 283: img.YResolution = Rational(img, f, tag, value); break;
    case 284: img.PlanarConfiguration = static_cast<int>(Scalar(type, value)); break;
    case 296: img.ResolutionUnit = static_cast<int>(Scalar(type, value)); break;
    default: break;
    }
    if (here >= 0) fseeko(f, here, SEEK_SET);
}

void ImgReadPixels(ImgRec& img)
{
    const std::size_t rows = static_cast<std::size_t>(std::max(img.ImageLength, 0L));
    const std::size_t cols = static_cast<std::size_t>(std::max(img.ImageWidth, 0L));
    const std::size_t bytes = img.BitsPerSample[0] == 16 ? 2 : 1;
    // Dimensions that no TIFF file can fill, or rows beyond the machine's memory, are
    // the allocation failure they would become: the system hands out memory that it
    // does not have and ends the process once the rows are filled.
    const long double pixels = static_cast<long double>(rows) * static_cast<long double>(cols);
    if (pixels * bytes >= static_cast<long double>(TiffMaxSampleBytes) ||
        PlatformMemoryExceeded(pixels * sizeof(std::uint32_t) + static_cast<long double>(rows) * sizeof(img.pixels[0])))
        Fatal("Memory allocation error.");
    std::FILE* f = OpenForReading(img.name.c_str(), "rb");
    if (!f) Fatal(Msg("Cannot open file '%s'", img.name.c_str()));
    const std::size_t total = rows * cols;
    const std::size_t strips = StripCount(img);
    if (!ImgStripsCoverImage(img, FileSize(f))) {
        std::fclose(f);
        Corrupted(img);
    }
    FatalOnAllocFail([&] { img.pixels.assign(rows, std::vector<std::uint32_t>(cols, 0)); });

    std::size_t done = 0, row = 0, col = 0;
    // No larger than the image: the buffer is made and cleared at every reading.
    const std::size_t chunk = std::max<std::size_t>(1, std::min(total, StripChunk / bytes));
    std::vector<unsigned char> buf;
    FatalOnAllocFail([&] { buf.resize(chunk * bytes); });
    for (std::size_t s = 0; s < strips && done < total; s++) {
        // A strip with more samples than the rows have room for gives up the rest.
        std::size_t left = std::min(img.StripByteCounts[s] / bytes, total - done);
        if (left == 0) continue;
        if (!SeekTo(f, img.StripOffsets[s])) Corrupted(img);
        while (left > 0) {
            const std::size_t n = std::min(left, chunk);
            if (std::fread(buf.data(), bytes, n, f) != n) Corrupted(img);
            std::vector<std::uint32_t>* line = &img.pixels[row];
            for (std::size_t i = 0; i < n; i++) {
                const unsigned char* p = buf.data() + i * bytes;
                (*line)[col] = bytes == 2 ? p[0] | (static_cast<std::uint32_t>(p[1]) << 8) : p[0];
                if (++col == cols) {
                    col = 0;
                    if (++row < rows) line = &img.pixels[row];
                }
            }
            left -= n;
            done += n;
        }
    }
    std::fclose(f);

    // BlackIsZero samples are turned round so that larger values are always darker, at
    // every reading: the record says WhiteIsZero after the first, the file does not
    // change.
    if (img.PhotoInterpretation == 1 || img.fileBlackIsZero) {
        const std::uint32_t full = bytes == 2 ? 65535 : 255;
        for (auto& r : img.pixels)
            for (std::uint32_t& v : r) v = full - v;
        img.PhotoInterpretation = 0;
    }
    img.loaded = 1;
}
