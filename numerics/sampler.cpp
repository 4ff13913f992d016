// Adaptive curve sampler: the bend at a point is the sine of the angle between its
// two segments after scaling x and y by the span of the three points; segments
// around a bend beyond the threshold are marked with the cross product of the two
// unscaled segments as their score.
#include "numerics/sampler.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "core/fatal.h"
#include "numerics/machar.h"

namespace {

// The points vector reserves this many slots at its first growth and doubles after that (64, 128,
// 256, ...), with the reserved size kept in capacity alongside count.
constexpr int FirstCapacity = 64;
// BendTest tells three modes apart: 0 takes bends of either sign, 1 skips negative sines and 2
// skips positive ones. sampler_new turns any other value into 0.
constexpr unsigned ModeCount = 3;
// Largest magnitude of a coordinate: differences and their cross products stay finite.
constexpr double SamplerValueMax = 1e150;

// The extremes start inverted, so the first added point sets both the minimum and the maximum of
// each axis.
void StartRanges(CurveSampler& s)
{
    s.xmin = MathInfo.xmax;
    s.xmax = -MathInfo.xmax;
    s.ymin = MathInfo.xmax;
    s.ymax = -MathInfo.xmax;
}

// Removes the mark of the segment from point i.
void Unmark(CurveSampler& s, int i)
{
    // nflagged counts the points whose score is positive, so it drops only when a marked point is
    // cleared, and a second clear changes nothing.
    SamplerPoint& p = s.points[static_cast<std::size_t>(i)];
    if (p.score > 0.0) s.nflagged--;
    p.score = 0.0;
}

void Mark(CurveSampler& s, int i, double score)
{
    // nflagged rises only on a point's first mark. A segment bent at both its ends keeps the
    // larger of the two scores.
    SamplerPoint& p = s.points[static_cast<std::size_t>(i)];
    if (p.score <= 0.0) s.nflagged++;
    if (score > p.score) p.score = score;
}

// The bend test at point k, which has two neighbours.
void BendTest(CurveSampler& s, int k)
{
    const CurveSamplerOpt& o = s.opt;
    const SamplerPoint& p0 = s.points[static_cast<std::size_t>(k - 1)];
    const SamplerPoint& p1 = s.points[static_cast<std::size_t>(k)];
    const SamplerPoint& p2 = s.points[static_cast<std::size_t>(k + 1)];
    double dx1 = p1.x - p0.x, dx2 = p2.x - p1.x;
    double dy1 = p1.y - p0.y, dy2 = p2.y - p1.y;
    // When both segments are narrower than min_xstep, neither could be split, so the point is not
    // tested.
    if (dx1 < o.min_xstep && dx2 < o.min_xstep) return;
    if (std::fabs(dy1) < o.abs_ytol && std::fabs(dy2) < o.abs_ytol) return;
    double span = s.ymax - s.ymin;
    // When span * rel_ytol would pass the double range, the tolerance becomes infinite and the
    // test below returns. For example, span 1e300 with rel_ytol 1e10 gives HUGE_VAL.
    double ytol = (o.rel_ytol > 1.0 && span > MathInfo.xmax / o.rel_ytol) ? HUGE_VAL : span * o.rel_ytol;
    if (std::fabs(dy1) < ytol && std::fabs(dy2) < ytol) return;
    double spanx = p2.x - p0.x;
    double spany = std::fmax(p0.y, std::fmax(p1.y, p2.y)) - std::fmin(p0.y, std::fmin(p1.y, p2.y));
    // Three equal y values (a flat stretch the tolerances let through) or a repeated
    // point have no angle: such a point counts as not bent.
    if (spanx <= 0.0 || spany <= 0.0) return;
    // Dividing by the spans of the three points makes the sine independent of the units of x and
    // y. For p0 = (0,0), p1 = (1,1), p2 = (2,0): the spans are 2 and 1, a = (0.5, 1), b = (0.5,
    // -1), and sine = -1 / 1.25 = -0.8, which mode 1 skips.
    double ax = dx1 / spanx, ay = dy1 / spany, bx = dx2 / spanx, by = dy2 / spany;
    double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    if (la == 0.0 || lb == 0.0) return;
    double sine = (ax * by - bx * ay) / (la * lb);
    if (o.mode == 1 && sine < 0.0) return;
    if (o.mode == 2 && sine > 0.0) return;
    if (std::fabs(sine) <= o.bend_sin) return;
    // The score is the unscaled cross product, twice the triangle's area. In the example above it
    // is |-1 - 1| = 2.
    double score = std::fabs(dy2 * dx1 - dy1 * dx2);
    // Only segments wider than min_xstep are marked, so sampler_next never proposes a split that
    // is too narrow.
    if (dx1 > o.min_xstep) Mark(s, k - 1, score);
    if (dx2 > o.min_xstep) Mark(s, k, score);
}

double Midpoint(const CurveSampler& s, int j)
{
    return s.points[static_cast<std::size_t>(j)].x / 2.0 + s.points[static_cast<std::size_t>(j) + 1].x / 2.0;
}

}  // namespace

void sampler_defaults(CurveSamplerOpt* o)
{
    if (o) *o = CurveSamplerOpt{};
}

std::unique_ptr<CurveSampler> sampler_new(const CurveSamplerOpt* o)
{
    std::unique_ptr<CurveSampler> s;
    FatalOnAllocFail([&] { s = std::make_unique<CurveSampler>(); });
    CurveSamplerOpt& opt = s->opt;
    if (o) opt = *o;
    // Quiet comparisons: a NaN option is cleaned like a negative one.
    if (!std::isgreaterequal(opt.abs_ytol, 0.0)) opt.abs_ytol = 0.0;
    if (!std::isgreaterequal(opt.rel_ytol, 0.0)) opt.rel_ytol = 0.0;
    // A negative or NaN bend_sin becomes eps, so a bend needs a non-zero sine. At 1 no point
    // passes unless rounding takes |sine| above 1.
    if (!std::isgreaterequal(opt.bend_sin, 0.0)) opt.bend_sin = MathInfo.eps;
    if (opt.bend_sin > 1.0) opt.bend_sin = 1.0;
    if (!std::isgreaterequal(opt.min_xstep, MathInfo.eps)) opt.min_xstep = MathInfo.eps;
    if (opt.mode >= ModeCount) opt.mode = 0;
    StartRanges(*s);
    return s;
}

void sampler_free(std::unique_ptr<CurveSampler>& s)
{
    s.reset();
}

const CurveSamplerOpt* sampler_options(const CurveSampler* s)
{
    return s ? &s->opt : nullptr;
}

void sampler_reset(CurveSampler* s)
{
    if (!s) return;
    s->points.clear();
    s->count = 0;
    s->nflagged = 0;
    StartRanges(*s);
}

int sampler_add(CurveSampler* s, int tag, double x, double y)
{
    if (!s) return -1;
    // Both comparisons are quiet, so NaN coordinates are also refused, before the ranges are
    // touched.
    if (!std::islessequal(std::fabs(x), SamplerValueMax) || !std::islessequal(std::fabs(y), SamplerValueMax))
        return -2;
    if (x < s->xmin) s->xmin = x;
    if (x > s->xmax) s->xmax = x;
    if (y < s->ymin) s->ymin = y;
    if (y > s->ymax) s->ymax = y;
    // upper_bound puts a new point after every point with an equal x, so duplicate x values keep
    // the order in which they were added.
    int i = static_cast<int>(std::upper_bound(s->points.begin(), s->points.end(), x,
                                              [](double v, const SamplerPoint& p) { return v < p.x; }) -
                             s->points.begin());
    if (s->count == s->capacity) {
        int cap = s->capacity > 0 ? 2 * s->capacity : FirstCapacity;
        FatalOnAllocFail([&] { s->points.reserve(static_cast<std::size_t>(cap)); });
        s->capacity = cap;
    }
    s->points.insert(s->points.begin() + i, SamplerPoint{x, y, 0.0, tag});
    s->count++;
    // Until there are three points, no point has two neighbours to test.
    if (s->count <= 2) return 0;
    int last = s->count - 1;
    // A new first point changes only the neighbours of point 1. Its test can mark segments 0 and
    // 1.
    if (i == 0) {
        BendTest(*s, 1);
    } else if (i == last) {
        // The old last segment now ends at the new point. Its mark is dropped and it is retested
        // at i - 1, which can mark segments i - 2 and i - 1.
        Unmark(*s, i - 1);
        BendTest(*s, i - 1);
    } else {
        // The segment that the new point split loses its mark. Then each point around the
        // insertion that has two neighbours is tested again.
        Unmark(*s, i - 1);
        if (i >= 2) BendTest(*s, i - 1);
        BendTest(*s, i);
        if (i + 2 <= last) BendTest(*s, i + 1);
    }
    return 0;
}

int sampler_next(CurveSampler* s, int nwant, double out[])
{
    if (!s) return -1;
    if (nwant <= 0) return 0;
    if (!out) return -3;
    // The scan keeps the leftmost of equal scores. out[0] is written even when it returns 0, which
    // means no segment is marked.
    if (nwant == 1) {
        if (s->count < 2) return 0;
        int best = 0;
        for (int j = 1; j < s->count - 1; j++)
            if (s->points[static_cast<std::size_t>(j)].score > s->points[static_cast<std::size_t>(best)].score)
                best = j;
        out[0] = Midpoint(*s, best);
        return s->points[static_cast<std::size_t>(best)].score > 0.0 ? 1 : 0;
    }
    // The score buffer only grows and is kept for later calls.
    if (static_cast<int>(s->scores.size()) < nwant)
        FatalOnAllocFail([&] { s->scores.resize(static_cast<std::size_t>(nwant)); });
    if (s->count < 2) return 0;
    // A list sorted by descending score; a new entry moves up past every strictly
    // smaller score, so that equal scores keep their x order.
    int used = 0;
    for (int j = 0; j < s->count - 1; j++) {
        double sc = s->points[static_cast<std::size_t>(j)].score;
        if (sc <= 0.0) continue;
        int at;
        if (used < nwant) {
            at = used++;
        } else if (sc > s->scores[static_cast<std::size_t>(nwant - 1)]) {
            at = nwant - 1;
        } else {
            continue;
        }
        s->scores[static_cast<std::size_t>(at)] = sc;
        out[at] = Midpoint(*s, j);
        while (at > 0 && s->scores[static_cast<std::size_t>(at - 1)] < s->scores[static_cast<std::size_t>(at)]) {
            std::swap(s->scores[static_cast<std::size_t>(at - 1)], s->scores[static_cast<std::size_t>(at)]);
            std::swap(out[at - 1], out[at]);
            at--;
        }
    }
    return used;
}

int sampler_done(const CurveSampler* s)
{
    // A missing sampler also counts as done.
    return (!s || s->nflagged == 0) ? 1 : 0;
}

int sampler_count(const CurveSampler* s)
{
    return s ? s->count : 0;
}

void sampler_point(const CurveSampler* s, int i, double* x, double* y, int* tag)
{
    if (!s || i < 0 || i >= s->count) return;
    const SamplerPoint& p = s->points[static_cast<std::size_t>(i)];
    if (x) *x = p.x;
    if (y) *y = p.y;
    if (tag) *tag = p.tag;
}

namespace {
// With a strict comparison, the first point in x order wins among equal y values. An empty sampler
// leaves the outputs untouched.
template <class Better>
void ExtremePoint(const CurveSampler* s, double* x, double* y, int* tag, Better better)
{
    if (!s || s->count == 0) return;
    int k = 0;
    for (int i = 1; i < s->count; i++)
        if (better(s->points[static_cast<std::size_t>(i)].y, s->points[static_cast<std::size_t>(k)].y)) k = i;
    sampler_point(s, k, x, y, tag);
}
}  // namespace

void sampler_min_point(const CurveSampler* s, double* x, double* y, int* tag)
{
    ExtremePoint(s, x, y, tag, [](double a, double b) { return a < b; });
}

void sampler_max_point(const CurveSampler* s, double* x, double* y, int* tag)
{
    ExtremePoint(s, x, y, tag, [](double a, double b) { return a > b; });
}

int sampler_nflagged(const CurveSampler* s)
{
    return s ? s->nflagged : 0;
}
