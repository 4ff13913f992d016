// Adaptive curve sampler: keeps the points of a curve sorted by x, marks the
// segments around sharp bends with a score and hands out their midpoints, best
// scores first. It never evaluates the curve itself.
#pragma once
#include <memory>
#include <vector>

struct CurveSamplerOpt {
    double abs_ytol = 0.0;    // absolute y tolerance
    double rel_ytol = 0.001;  // y tolerance relative to the y range of all points
    double bend_sin = 0.1736; // threshold on the sine of the bend angle (about 10 degrees)
    double min_xstep = 1e-6;  // segments at most this wide are never marked
    unsigned mode = 0;        // 0 both bend directions, 1 non-negative sines only, 2 non-positive only
};

struct SamplerPoint {
    double x;
    double y;
    double score;  // of the segment to the next point; > 0 means marked
    int tag;       // the caller's label
};

struct CurveSampler {
    CurveSamplerOpt opt;
    int count = 0;
    int capacity = 0;
    std::vector<SamplerPoint> points;
    int nflagged = 0;
    std::vector<double> scores;  // scratch of sampler_next
    double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
};

void sampler_defaults(CurveSamplerOpt* o);
// A new empty sampler with cleaned options (the defaults for a null o).
std::unique_ptr<CurveSampler> sampler_new(const CurveSamplerOpt* o);
// Releases the sampler; a null one is ignored.
void sampler_free(std::unique_ptr<CurveSampler>& s);
const CurveSamplerOpt* sampler_options(const CurveSampler* s);
// Empties the sampler, keeping its storage and options.
void sampler_reset(CurveSampler* s);
// Inserts a point after every point of equal or smaller x and re-tests the bends
// around it. 0; -1 for a null s; -2 for a coordinate that is not finite or beyond
// 1e150 in magnitude (the point is not added).
int sampler_add(CurveSampler* s, int tag, double x, double y);
// Midpoints of up to nwant marked segments, best scores first, into out; their
// number; -1 for a null s, 0 for nwant <= 0, -3 for a null out.
int sampler_next(CurveSampler* s, int nwant, double out[]);
// 1 when no segment is marked (or s is null), else 0.
int sampler_done(const CurveSampler* s);
int sampler_count(const CurveSampler* s);
// Point i (0-based, in x order); nothing for an index out of range.
void sampler_point(const CurveSampler* s, int i, double* x, double* y, int* tag);
// The point with the smallest (largest) y, the first on ties; nothing when empty.
void sampler_min_point(const CurveSampler* s, double* x, double* y, int* tag);
void sampler_max_point(const CurveSampler* s, double* x, double* y, int* tag);
int sampler_nflagged(const CurveSampler* s);
