// The curve grid of the intensity scan: its points from the radius range and the
// step, and the check that the pixels about the centre fill and determine every
// point, which names the key and the value that mend a grid they do not.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "numerics/spline.h"

struct ImgLsqData;
struct ImgRec;

// The keys that make a curve grid (IntStepType, IntRfr, IntRto, IntStep), with the
// nozzle-to-plate distance L and k = 4 pi/lambda.
struct ScanGridKeys {
    int stepType = 0;
    double rfr = 0.0, rto = 0.0, h = 0.0, L = 0.0, k = 0.0;
};
ScanGridKeys ScanGridKeysOf(const ImgRec& img, double k);

// atan(R/L), the scattering angle of the plate radius R at the distance L > 0: a
// ratio beyond the double range is the right angle it tends to.
double ScanPlateAngle(double R, double L);
// The grid's abscissa (s, or the plate radius itself) at plate radius r.
double ScanGridAbscissa(const ScanGridKeys& g, double r);
// The abscissae of the first and the last point as multiples of the step, and the
// number of points (unchecked: the set-up refuses first the keys whose multiples of
// the step leave the range of doubles, and a count below 3 or above the limit).
double ScanGridSpan(const ScanGridKeys& g, double* first, double* last);
// The plate radius (mm) of point p of a grid whose first point has abscissa first.
double ScanGridRadius(const ScanGridKeys& g, double first, long p);

// Grid indices of pixels outside the curve's grid: just below its first point, just
// above its last one; other pixels outside it hold -1.
inline constexpr std::int64_t GridBelow = -2;
inline constexpr std::int64_t GridAbove = -3;

// The grid index of a pixel at radius r on the curve grid R[0..n-1], with lo and hi
// one step beyond its ends (GridBelow, GridAbove, or -1 outside). Inline: the grid
// pass calls it for every pixel.
inline std::int64_t ScanGridIndex(const double* R, long n, double lo, double hi, long* hint, double r)
{
    std::int64_t idx = locate_hunt(hint, R, n, r);
    if (idx == -1) {
        if (r < R[0] && r >= lo) idx = GridBelow;
        else if (r > R[n - 1] && r <= hi) idx = GridAbove;
    }
    return idx;
}

// Radii closer than this share of a pixel count as one: the shares of the curve
// points that their pixels take are alike to rounding and tell the points nothing.
inline constexpr double SameRadiusPixels = 1e-6;
// The radius within which two pixel radii of the scan count as one.
double ScanRadiusTol(const ImgLsqData& d);

// The few smallest distinct radii of every interval of a grid of n points (bin 0
// below the first point, bin g + 1 from point g to g + 1, bin n above the last):
// enough for the walk that tells whether the radii determine the points' shares.
struct ScanIntervalRadii {
    static constexpr int PerBin = 3;
    std::vector<double> r;          // PerBin a bin, ascending
    std::vector<std::uint8_t> count;
    void Reset(long n);
    // A pixel's radius r of grid index g (not -1). Inline: the grid pass adds every
    // pixel.
    void Add(long n, std::int64_t g, double x, double tol)
    {
        Insert(static_cast<std::size_t>(g == GridBelow ? 0 : g == GridAbove ? n : g + 1), x, tol);
    }
    void Merge(const ScanIntervalRadii& o, double tol);

private:
    // Keeps x in bin b unless it lies within tol of a kept radius or above PerBin
    // smaller ones; a smaller one pushes out the largest.
    void Insert(std::size_t b, double x, double tol)
    {
        double* v = &r[b * PerBin];
        const int m = count[b];
        int at = 0;
        while (at < m && v[at] < x) at++;
        if ((at < m && v[at] - x <= tol) || (at > 0 && x - v[at - 1] <= tol) || at == PerBin) return;
        for (int c = std::min(m, PerBin - 1); c > at; c--) v[c] = v[c - 1];
        v[at] = x;
        count[b] = static_cast<std::uint8_t>(std::min(m + 1, PerBin));
    }
};

// Whether every point of the grid R[0..n-1] can take a pixel radius of its own inside
// its share (the open interval between its neighbours): then the curve's normal
// matrix and the ring means' system have a single solution (Schoenberg and Whitney).
bool ScanGridDetermined(const double* R, long n, const ScanIntervalRadii& kept, double tol);

// Whether the scan of the image solves the curve's own spline system (its values are
// refined) or the background's ring means: then the points' shares must be
// determined, not only filled.
bool ScanGridShares(const ImgRec& img);

// The grid of the problem about the centre in hand: returns when every curve point
// holds a pixel and, with shares, the pixels' distinct radii determine the points;
// otherwise ends the run naming the key that mends it and a value of it that passes
// every check of the grid when taken. refined names the centre the refinement
// reached ("(x,y) mm"); null at the set-up. k is 4 pi/lambda; nodes the background's
// nodes for the degrees of freedom.
void ScanGridCheck(const ImgLsqData& d, double k, bool shares, std::int64_t nodes, const char* refined);
