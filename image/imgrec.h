// The image records: one record per TIFF file named in the BASE list of image files,
// with the file's TIFF description, the per-image settings of the image jobs and,
// while a job works on it, its pixels and derived matrices.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "numerics/vector.h"

// Longest image file name a record keeps.
inline constexpr std::size_t ImgNameMax = 501;
// PhotoInterpretation of a file that does not give one.
inline constexpr unsigned ImgPhotoUnset = 666;
// Most points of a curve grid of an image job (IMAGE INTSCAN, IMAGE SECTOR): a
// million points are far finer than the pixels of any plate resolve, and the
// refinement's square matrices of that order would outgrow every machine.
inline constexpr long ImgGridPointsMax = 1000000;
// Number of per-pixel work matrices of a record.
inline constexpr int ImgWorkCount = 5;

// Pixel rows: ImageLength rows of ImageWidth sample values; larger values are darker
// once the reader has turned a BlackIsZero image round.
using PixelRows = std::vector<std::vector<std::uint32_t>>;

// Refinement switches of the intensity scan (IntVarFlags).
enum ImgVarFlags {
    ImgVarCentre = 2,     // the pattern centre
    ImgVarSecCentre = 4,  // the sector centre
    ImgVarAsymBgl = 8,    // the asymmetric background
    ImgVarRobust = 16,    // the robust weights
};

// Step types of the curve grid (IntStepType).
enum ImgStepType { ImgStepS = 1, ImgStepR = 2 };

struct ImgRec {
    std::string name = "Unknown";   // the path as written in the list; key of ImgFind
    std::string label = "Unknown";  // "Img1" once the directory was read
    int number = 0;                 // image number in the file, 1 once the directory was read
    int byteOrder = 0;              // 0 "II", 1 "MM"

    // TIFF description (tag numbers in the comments).
    int SamplesPerPixel = 1;               // 277
    int BitsPerSample[3] = {1, 1, 1};      // 258; element 0 is the depth used (8 or 16)
    int Compression = 1;                   // 259, 1 none
    long ImageLength = 0;                  // 257, rows
    long ImageWidth = 0;                   // 256, columns
    unsigned PhotoInterpretation = ImgPhotoUnset;  // 262: 0 WhiteIsZero, 1 BlackIsZero
    int fileBlackIsZero = 0;               // 1 when the file stores BlackIsZero samples
    int PlanarConfiguration = 1;           // 284
    int ResolutionUnit = 2;                // 296: 1 none, 2 inch, 3 centimetre
    double XResolution = 0.0;              // 282, pixels per unit
    double YResolution = 0.0;              // 283
    std::vector<std::uint32_t> StripOffsets;     // 273, file offset of each strip
    std::vector<std::uint32_t> StripByteCounts;  // 279, bytes of each strip
    long StripsPerImage = 0;               // the count of tag 273
    long RowsPerStrip = -1;                // 278, -1 not given
    int InUse = 0;                         // 1 once a directory was read; 0 drops the record

    int loaded = 0;                        // 1 while pixels holds the image
    PixelRows pixels;
    RealMat densities;                     // blackness per pixel, [0..rows-1][0..cols-1]

    // Settings of the image information field.
    long Xc = -1, Yc = -1;                 // pattern centre in pixels; -1 to be found
    long Xs = -1, Ys = -1;                 // sector centre; -1 the pattern centre
    double centreXmm = -1.0, centreYmm = -1.0;
    double sectorXmm = -1.0, sectorYmm = -1.0;
    double IntRfr = -1.0;                  // smallest plate radius used, mm
    double IntRto = -1.0;                  // largest plate radius used, mm
    double IntStep = 0.2;
    double IntLambda = 0.05;               // Angstrom
    double NozToPlate = 0.0;               // mm, 0 not given
    double SecToPlate = 0.0;               // mm
    int IntStepType = ImgStepS;
    long MinT = -1;                        // lowest pixel value used, -1 not given
    long MaxT = -1;                        // highest pixel value used, -1 not given
    int IntVarFlags = 31;
    long ImgNbglX = 0, ImgNbglY = 0;       // nodes of the asymmetric background grid
    long UseSector = 0;
    double MaxBgl = 10.0;                  // percent of the average blackness
    double fog = 0.02;

    int workAllocated = 0;                 // 1 while the work matrices exist
    RealMat work[ImgWorkCount];            // [0..rows-1][0..cols-1]; 0 s, 1 plate radius in mm
};

// The registry. While the BASE set-up builds it, ImgNum first holds the number of
// directories found, then the number of files; after the check, the records kept.
extern std::vector<ImgRec> ImgRecs;
extern int ImgNum;
extern int ImgFileNum;  // number of names in the last list of image files
// Every image file that a list of image files of this run named, dropped ones
// included: no derived image is written onto one of them. A later list adds to it.
extern std::vector<std::string> ImgRunFiles;
// A derived image file this run wrote: the file itself (device and inode, whatever
// the name that reaches it), the name of the image it was derived from (as listed)
// and the name it was written under.
struct ImgWrittenFile {
    std::uint64_t dev = 0, ino = 0;
    std::string plate, path;
};
// Every derived image file this run wrote, in the order written; a later list of
// image files keeps them. Only the same image's job under the same name writes one
// again.
extern std::vector<ImgWrittenFile> ImgWritten;

// Replaces the records by n records with their defaults and sets ImgNum = n; nothing
// for n < 1. An exhausted memory ends the run.
void ImgInitAll(int n);
// Releases every record (work matrices, pixels, densities, strip tables) and the
// array; ImgNum becomes 0. The run's image files and written images stay. Safe to
// call twice.
void ImgFreeRecords();
// ImgFreeRecords, then the run's image file names and written images. Safe to call
// twice.
void ImgFreeAll();
// The first record whose name equals text byte for byte; null when there is none.
ImgRec* ImgFind(const char* text);
// Drops the records that cannot be used, with one log line each, and keeps the
// others in their order; none left ends the run.
void ImgCheckAll();

// Makes the work matrices rows x cols of zeros, warning when the size differs from
// the image's.
void ImgAllocWork(ImgRec& img, long rows, long cols);
// Releases the work matrices. Safe to call twice.
void ImgFreeWork(ImgRec& img);

// Buffer operations on any record, in the registry or built by a job.
// Makes the record a rows x cols 8-bit, one-sample image with new zeroed pixel rows;
// its other fields stay as the caller set them.
void ImgAlloc(ImgRec& img, long rows, long cols);
// Releases the pixel and density rows and clears loaded. Safe to call twice.
void ImgFree(ImgRec& img);
// Copies the sample layout (all three depths from src's first), the compression, the
// photometric value and the resolution of src into dst.
void ImgCopyLayout(const ImgRec& src, ImgRec& dst);
// ImgCopyLayout, then every pixel of src into dst, which must have the same size ("ImgCopy> Dimension incorrect."
// ends the run otherwise). The name, flags and densities of dst stay.
void ImgCopy(const ImgRec& src, ImgRec& dst);
