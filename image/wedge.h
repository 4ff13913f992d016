// The wedge calibration: pairs of a known step density (D-standard) and the density
// measured in a scan (D-image), and the areas of the steps in a wedge image. One
// calibration serves the whole run until the next WEDGE command.
#pragma once
#include <string>
#include <vector>

struct ImgRec;
struct InpLine;

// One step area: a quadrilateral in pixel coordinates (x column, y row) and the
// columns it covers in each image row.
struct WedgeArea {
    long cornerX[4] = {-1, -1, -1, -1};  // polygon order; -1 not given
    long cornerY[4] = {-1, -1, -1, -1};
    int cornerCount = 4;
    long centreX = -1;
    long centreY = -1;
    long firstRow = 0;                   // rows covered by the polygon
    long lastRow = -1;
    std::vector<long> spanStart;         // per image row; an empty row has 0 and -1
    std::vector<long> spanEnd;
};

extern int WedgeNum;                    // pairs = areas; 0 no calibration
extern std::vector<double> WedgeDStd;   // D-standard of each pair, in the order given
extern std::vector<double> WedgeDImg;   // D-image of each pair
extern std::vector<WedgeArea> WedgeAreas;  // empty after WEDGE READ or before placing
extern int WedgeByCentre;               // 1 when every area came with a usable centre
extern int WedgeByCorners;              // 1 when every area came with usable corners

// Empties the calibration; the two flags stay. Safe to call twice.
void WedgeFree();
// Appends a pair with the D-standard dstd and an area with its centre and corners.
void WedgeAddArea(double dstd, long cx, long cy, long x1, long y1, long x2, long y2, long x3, long y3,
                  long x4, long y4);
// Checks the areas and sets the two flags: 0 usable (no areas at all included); 1 a
// single area (a calibration needs two steps), a D-standard outside 0..5, or corners
// without usable centres (each logged).
int WedgeCheckAreas();
// Reads the wedge-areas field (tag2 null: tag1 is a file read whole). 0; 1 the field
// cannot be opened, a line gives fewer than three items or the check fails.
int WedgeReadAreas(const char* tag1, const char* tag2);
// Reads the wedge-curve field of (D-standard, D-image) lines. 0; 1 the field cannot
// be opened, a line holds fewer than two numbers, or fewer than two pairs were read
// (the reason logged).
int WedgeReadCurve(const char* tag1, const char* tag2);
// Ends the run at the first pair whose D-standard lies outside 0..5 or whose D-image
// lies outside 0..3; else 0.
int WedgeCheckD();
// 1 with fewer than two pairs, else WedgeCheckD.
int WedgeCheckCurve();
// WEDGE AUTO: the n densities are the steps from the left edge of the image to the
// right; the areas are placed and searched by the processing. A density outside
// 0..5, as in an areas field, ends the run quoting it as written[k] (null: in full).
void WedgeAuto(ImgRec& image, const double* dstd, int n, const std::string* written = nullptr);
