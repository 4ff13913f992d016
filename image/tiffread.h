// TIFF reading: the directory of a file into its image record at set-up, and the
// pixels when a job needs them. Little-endian, uncompressed, one sample of 8 or 16
// bits per pixel, strips; only the first image of a file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct ImgRec;

// TIFF field types of a directory entry.
enum TiffType { TiffShort = 3, TiffLong = 4, TiffRational = 5 };

// Number of image file directories of the file; 0 after a warning when the file is
// not TIFF, whose line also goes into *notTiff when that is given. A chain that
// returns to a directory already counted ends with a warning; a directory outside
// the file ends the chain uncounted. An unopenable or empty file ends the run.
int ImgCountTiff(const char* path, std::string* notTiff = nullptr);
// Reads the first directory of the file into ImgRecs[index] (name, label, number,
// byte order, TIFF values, strip tables; InUse = 1). A file without a byte-order mark
// leaves the record alone; every other failure ends the run.
void ImgReadTiffDir(const char* path, int index);
// Stores one directory entry into the record; the position of f is kept. Values
// stored at an offset that lie outside the file end the run ("Corrupted file %s").
void ImgTiffTag(ImgRec& img, std::FILE* f, unsigned tag, unsigned type, std::uint32_t count,
                std::uint32_t value);
// Whether the strip layout is one the reader takes: one plane (PlanarConfiguration
// 1), no RowsPerStrip of 0, every strip after the header (offset not 0) and inside a
// file of fileSize bytes, and strips that hold a sample for every pixel. A header of
// 20000 x 20000 pixels over strips of 256 bytes does not pass.
bool ImgStripsCoverImage(const ImgRec& img, long fileSize);
// Reads all strips into new pixel rows (samples beyond the last row are ignored) and
// sets loaded; a layout that ImgStripsCoverImage refuses ends the run as a corrupted
// file before any row is made. The samples of a BlackIsZero file are turned
// round (M - v) at every reading, and the record is marked WhiteIsZero.
void ImgReadPixels(ImgRec& img);
