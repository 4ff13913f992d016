// TIFF writing: every derived image in one minimal little-endian layout (header,
// one directory of nine entries, the pixels as one strip at offset 122), and the
// names of derived images.
#pragma once
#include <string>

#include "numerics/vector.h"

struct ImgRec;

// Offset of the pixel data in a written file: header 8, entry count 2, nine entries
// of 12 bytes, next-directory offset 4.
inline constexpr long TiffPixelOffset = 122;

// Writes the record to path as an image derived from plate (the source image's name
// as listed; empty for none), the one writer of every derived image. 0 written; 1 no
// path; 2 the file cannot be created (a warning with the reason); 3 no pixel rows
// (header and directory only); 4 a depth other than 8 or 16 bits, which cannot be
// written (logged, no file); 5 refused with a warning, the file unchanged: path is a
// symbolic link, an image file of this run, the run's input or log, or a file this
// run wrote for another plate or under another name. A failing write or close ends
// the run naming the file.
int ImgWriteTiff(const ImgRec& img, const char* path, const std::string& plate = {});
// Writes rows r0..r1 and columns c0..c1 of m as a 16-bit image, stretched so that the
// smallest value is 0 and the largest 65534; nothing when the values are all equal
// within MathInfo.eps or the block is empty.
void ImgWriteMatrixTiff(const RealMat& m, long r0, long r1, long c0, long c1, const char* path);
// The name of a derived image: the image's file name without its directory and last
// extension, then suffix ("_lvl.tif"); it lies in the working directory.
std::string ImgDerivedName(const std::string& imageName, const char* suffix);
