// IMAGE INTSCAN: a scanned diffraction pattern turned into an intensity curve by a
// least-squares fit of a pixel model (radial curve, centre, sector centre, smooth
// asymmetric background) to the pixel densities, on row blocks in worker threads.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "image/intscangrid.h"
#include "numerics/vector.h"
#include "refine/lsqstate.h"

struct ImgRec;

// A row block {first row, last row}, both inclusive; last < first is empty.
using RowBlock = std::pair<std::int64_t, std::int64_t>;
using RowSplit = std::vector<RowBlock>;

// Per-pixel matrices are [0..rows-1][0..cols-1].
using PixIdxRows = std::vector<std::vector<std::int64_t>>;

// The curve points (from 0) whose values a used pixel with grid index g at radius r
// enters: *first, and *second or -1 when it enters only one (a pixel on a grid radius,
// or beyond either end of the grid). n is the number of curve points.
void IntScanPixelPoints(const RealVec& gridR, long n, std::int64_t g, double r, long* first, long* second);

// One block's sums for the ring means: q and the curve block's diagonal and
// off-diagonal (sup[k] couples points k and k+1), 1..n each.
struct ImgRingSums {
    RealVec q, diag, sup;
};

// The image problem's own part of the least-squares record (kind 2).
struct ImgLsqData : LsqKindData {
    ImgRec* image = nullptr;
    std::int64_t imgCols = 0, imgRows = 0;
    double pxPerMmX = 0.0, pxPerMmY = 0.0;
    std::int64_t centrePxX = 0, centrePxY = 0;  // ceiling of mm times pixels per mm
    RealMat weights;
    std::int64_t usefulPoints = 0;  // positive densities after the pixel window
    std::int64_t usedPoints = 0;    // non-zero weight and a grid index other than -1

    // The curve: grid radii (mm) and s, values and spline second derivatives, 1..n
    // (point p at index p + 1).
    RealVec gridR, gridS, curveValues, curveY2;

    RealMat pixR, pixRs, pixModel, pixAbsRes;
    PixIdxRows pixGridIdx;
    // The pixels of non-zero density that each curve point (0..n-1) holds with the
    // grid indices of the last grid pass (a pixel between two points counts for both).
    std::vector<std::int64_t> pointPixels;
    // And the few smallest distinct radii of every grid interval, which tell whether
    // the points' shares are determined.
    ScanIntervalRadii pointRadii;

    // Asymmetric background: node coordinates 1..nx and 1..ny (mm), node parameters
    // (logits), values and spline second derivatives [1..nx][1..ny].
    RealVec bglNodeX, bglNodeY;
    RealMat bglLogit, bglValue, bglY2;
    double bglMax = 0.0;
    // The reference chi^2 of the refinement per degree of freedom, set before each
    // step: the noise variance by which the step tells the nodes the pixels hold.
    double noiseVar = 0.0;
    // The surface is the tensor product of natural cubic splines through the nodes:
    // B(x, y) = sum over nodes (a, c) of Nx_a(x) Ny_c(y) v_ac, where Nx_a is the natural
    // spline through 1 at node a and 0 at the other nodes of x. bglBasisX holds
    // Nx_a at the pixel centres, column j at [j nx + a] (a from 0), bglBasisY Ny_c at
    // the rows, row i at [i ny + c]: the model's surface and its derivatives by the
    // node values come from the same numbers.
    std::vector<double> bglBasisX, bglBasisY;
    // The model takes from the surface its ring means: ringMean[1..n] solves T b = q
    // with T the curve values' own (undamped) normal matrix and q_p the sum of w
    // hat_p B over the used pixels, hat_p a pixel's derivative by curve value p; each
    // pixel's model is B minus sum hat_p b_p. Whatever is even about the centre thus
    // stays the curve's. ringSums holds each block's q, diag and sup (1..n each) of
    // the last model evaluation; ringOn tells whether that evaluation took the surface
    // at all (a uniform one, with the sector centre on the centre, is its own ring
    // means: the model then holds no background and ringMean is 0).
    RealVec ringMean;
    bool ringOn = false;
    std::vector<ImgRingSums> ringSums;
    // Per block, the sums along one image row that the row folds into the background's
    // rows of the normal equations.
    std::vector<std::vector<double>> bglRowSums;

    std::int32_t stage = 1;
    std::int32_t gridDirty = 0;
    double robNum = 4.685;
    std::int64_t removedPoints = 0;

    // Row splits: equal rows, pixels of non-zero weight, used pixels; the workers read
    // the one rowSplit points at.
    RowSplit splitRows, splitMask, splitUsed;
    const RowSplit* rowSplit = nullptr;
    std::int64_t blockCount = 0;  // blocks of splitMask and splitUsed, and of blockSums

    // Results of the error estimates.
    RealMat curveCovar;  // [0..n-1][0..n-1]
    double sigmaXc = 0.0, sigmaYc = 0.0, sigmaXs = 0.0, sigmaYs = 0.0;
    double centreCorr[4][4] = {};
};

// The image problem of the record; null for another kind.
ImgLsqData* ImgData(LsqState& st);

// Converts the image into a new curve set (every failure ends the run).
void IntScanRun(ImgRec& img);

// Bytes per pixel that a scan holds beside the per-pixel matrices of its problem:
// the pixel value and its density.
inline constexpr double ImgScanPixelBytes = 12.0;
// Bytes of the problem of a scan (the estimate the set-up logs): six per-pixel
// matrices of 8 bytes, the curve and background arrays, the per-thread sums, the
// sparse storage and the two square matrices of the refinement, for K image
// parameters (nodes background nodes among them), np curve points and the number of
// blocks.
double IntScanBytes(double pixels, double K, double nodes, double np, double blocks);

// The ceiling of v (a coordinate times pixels per mm) as a pixel number, held within
// the int64 range: a centre given or refined far off the image has no pixel there.
std::int64_t ImgPixelCeil(double v);

// Prepares the record from an image whose densities are ready; the starting centre
// in pixels is (cx, cy).
void IntScanSetup(LsqState& st, ImgRec& img, std::int64_t cx, std::int64_t cy);
// The parameters a scan refines: the curve's n values, the background's nodes when
// flags refine it, and the centre (2) or the centre and sector centre apart (4).
std::int64_t IntScanParams(unsigned flags, long n, std::int64_t nodes);
// The degrees of freedom of used pixels against the parameters of the image's
// switches; a count not above 0 ends the run.
std::int64_t IntScanDof(const ImgRec& img, std::int64_t used, long n, std::int64_t nodes);
// After a step that keeps a new centre: ends the run when the centre has left the
// plate or a curve point has lost its last pixel about it.
void IntScanCheckCentre(LsqState& st);
// Pixels per mm of a resolution by ResolutionUnit (2 inch, 3 cm); 0 for another unit.
double ImgPxPerMm(int unit, double resolution);
// Fills the image's work matrices 0 with s and 1 with the plate radius (mm) of every
// pixel; sets the centre in mm from Xc, Yc when unset. Needs the work matrices.
void ImgPixelGeom(ImgRec& img);

// The row blocks of a scan are cut by the image alone, never by the thread count:
// each block sums its own pixels in row order and the blocks are added in block
// order, so the result is the same bits at any thread count. A block holds about
// ImgBlockPixels pixels, at most ImgBlocksMax blocks an image and one row a block;
// where every block keeps sums of its own (sumsPerBlock doubles), all of them
// together hold at most ImgSumsPerPixel doubles per image pixel, so that the adding
// of the blocks stays small beside the pixels' work (and memory).
inline constexpr std::int64_t ImgBlockPixels = 4096;
inline constexpr std::int64_t ImgBlocksMax = 256;
inline constexpr double ImgSumsPerPixel = 4.0;
std::int64_t IntScanBlocks(std::int64_t rows, std::int64_t cols, double sumsPerBlock);

// Rebuilds one split table: (0,0) equal rows in IntScanBlocks(rows, cols, 0)
// blocks; (1,0) pixels of non-zero weight and (1,1) used pixels in blockCount blocks
// (set by the set-up); other pairs do nothing.
void IntScanSplitRows(LsqState& st, int a, int b);
// The pure split rules on a row count or per-row counts of counted pixels.
RowSplit SplitEqualRows(std::int64_t rows, std::int64_t blocks);
RowSplit SplitByCount(const std::vector<std::int64_t>& rowCounts, std::int64_t quota, std::int64_t blocks);

// The pools: densities and wedge calibration on splitRows, grid indices on
// splitMask (with pointPixels), the model on splitUsed (then the background and
// usedPoints).
void IntScanDensityRun(LsqState& st);
void IntScanCalibRun(LsqState& st);
void IntScanGridRun(LsqState& st);
void IntScanWeightRun(LsqState& st);
// Takes the ring means of the background off the model: adds up the blocks' sums of
// the last model evaluation in block order, solves for the ring means and subtracts
// them from every used pixel (a pool on splitUsed).
void IntScanAddAsymBgl(LsqState& st);

// A used pixel's derivatives by the curve values: the curve treated as linear between
// its points, each point's share times the curve factor rho^3 S(rho (L - Ls)/L)/R^3 of
// the point on the ray from the centre through the pixel (rho its distance from the
// sector centre). The model's ring means are taken with the same shares.
struct ImgHatGeom {
    const double* R = nullptr;  // grid radii, point p at R[p]
    long n = 0;
    double xc = 0.0, yc = 0.0, xs = 0.0, ys = 0.0;
    double c = 1.0;  // (L - Ls)/L
    bool sector = false;
};
ImgHatGeom IntScanHatGeom(const ImgLsqData& d);
// The pixel at (x, y) mm with grid index g, radius r and sector radius rs: curve point
// *p0 with share *h0, and *p1 with *h1 when *p1 >= 0.
void IntScanPixelHats(const ImgHatGeom& geo, std::int64_t g, double r, double rs, double x, double y, long* p0,
                      double* h0, long* p1, double* h1);

// The centre-search criterion at column x, row y (smaller is better).
double IntScanCentreSpread(const ImgRec& img, std::int64_t x, std::int64_t y);

// The staged refinement and its error estimates.
void IntScanRefine(LsqState& st);
void IntScanApplyStep(RealVec& da, RealVec& grad, LsqState& st);
double IntScanTestStep(RealVec& da, RealVec& grad, LsqState& st, double chiRef);
// The curve points (from 0) that a curve block of the normal equations does not
// determine: diag[p] and sup[p] (the coupling of points p and p + 1) of the
// tridiagonal matrix sum w h h^T of the pixels' shares h, whose LDL^T pivot of a
// point keeps less than a rounding share of its diagonal. A weak point is passed
// over as if it stood apart, so that the points above it are judged on their own.
std::vector<char> IntScanWeakPoints(const double* diag, const double* sup, long n);
// Tukey's biweight takes the residuals in units of the normal-equivalent spread,
// this times the mean absolute residual.
inline constexpr double ImgRobustSpread = 1.4826;
// Tukey's biweights of the used pixels from their residuals in pixAbsRes (those of
// the model whose chi^2 was taken last); returns the number given weight 0. The
// pixels of a curve point that the weighted pixels would not determine (none of its
// pixels kept, or too few apart) keep weight 1: no point is ever left without pixels.
// While some pixel is discounted, the pixels outside the curve's range wait at 0.
// With changed given, *changed tells whether any weight changed.
std::int64_t IntScanRobustWeights(LsqState& st, bool* changed = nullptr);
// After the centre moved under robust weights: gives weight 1 to the used pixels of
// every curve point that the weighted pixels no longer determine; returns whether
// any weight changed.
bool IntScanWeighEveryPoint(LsqState& st);
// The correlation c / sqrt(vi vj) of a covariance and two variances; 0 when either
// variance is not positive. Rounding in a nearly singular inverse can carry the
// quotient a little past 1 in size: it is cut to -1 or 1.
double IntScanCorrelation(double c, double vi, double vj);
// Registers the image problem's normal equations with the engine; safe to repeat.
void ImgRegisterKind();

// Outputs.
void IntScanWriteBg(LsqState& st);
void IntScanWriteWeights(LsqState& st);
void IntScanPrintCurve(LsqState& st);
// The profile image of n points (x, y), derived from plate, written to path.
void IntScanCurveImg(std::int64_t n, const double* x, const double* y, const char* path,
                     const std::string& plate = {});
// The density histogram of the used pixels.
void IntScanHistogram(LsqState& st);
