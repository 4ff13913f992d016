// The adaptive curve sampler on hand-made point sets, and its refinement of a curve
// with one sharp peak.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "numerics/machar.h"
#include "numerics/sampler.h"

namespace {

std::unique_ptr<CurveSampler> WithPoints(const std::vector<std::pair<double, double>>& pts, unsigned mode = 0)
{
    CurveSamplerOpt o;
    sampler_defaults(&o);
    o.mode = mode;
    auto s = sampler_new(&o);
    int tag = 0;
    for (auto [x, y] : pts) EXPECT_EQ(sampler_add(s.get(), tag++, x, y), 0);
    return s;
}

TEST(Sampler, StraightLineAndTriangle)
{
    auto line = WithPoints({{0, 0}, {1, 1}, {2, 2}});
    EXPECT_EQ(sampler_done(line.get()), 1);

    auto tri = WithPoints({{0, 0}, {1, 1}, {2, 0}});
    EXPECT_EQ(sampler_done(tri.get()), 0);
    EXPECT_EQ(sampler_nflagged(tri.get()), 2);
    EXPECT_EQ(tri->points[0].score, 2.0);
    EXPECT_EQ(tri->points[1].score, 2.0);
    double out[4];
    EXPECT_EQ(sampler_next(tri.get(), 1, out), 1);
    EXPECT_EQ(out[0], 0.5);  // the first of equal scores
    EXPECT_EQ(sampler_next(tri.get(), 4, out), 2);
    EXPECT_EQ(out[0], 0.5);
    EXPECT_EQ(out[1], 1.5);

    // The peak bends with a negative sine: mode 1 ignores it, mode 2 keeps it.
    EXPECT_EQ(sampler_done(WithPoints({{0, 0}, {1, 1}, {2, 0}}, 1).get()), 1);
    EXPECT_EQ(sampler_done(WithPoints({{0, 0}, {1, 1}, {2, 0}}, 2).get()), 0);
    EXPECT_EQ(sampler_done(WithPoints({{0, 1}, {1, 0}, {2, 1}}, 1).get()), 0);
}

TEST(Sampler, FlatStretchesAndRepeatedPoints)
{
    // Equal y everywhere and a point given twice have no bend angle: nothing is
    // marked, and nothing divides by zero.
    auto flat = WithPoints({{0, 3}, {1, 3}, {2, 3}, {3, 3}});
    EXPECT_EQ(sampler_done(flat.get()), 1);
    auto twice = WithPoints({{0, 0}, {1, 1}, {1, 1}, {2, 2}});
    EXPECT_EQ(sampler_done(twice.get()), 1);
    auto stacked = WithPoints({{1, 0}, {1, 0}, {1, 0}});
    EXPECT_EQ(sampler_done(stacked.get()), 1);
    EXPECT_EQ(sampler_add(flat.get(), 0, std::nan(""), 1.0), -2);
    EXPECT_EQ(sampler_add(flat.get(), 0, 1.0, HUGE_VAL), -2);
    EXPECT_EQ(sampler_count(flat.get()), 4);
}

TEST(Sampler, InsertionOrderAndQueries)
{
    auto s = WithPoints({{2, 5}, {0, 1}, {1, 9}});
    sampler_add(s.get(), 42, 1.0, 7.0);  // equal x: after the point already there
    double x, y;
    int tag;
    std::vector<int> tags;
    for (int i = 0; i < sampler_count(s.get()); i++) {
        sampler_point(s.get(), i, &x, &y, &tag);
        tags.push_back(tag);
    }
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 42, 0}));
    sampler_min_point(s.get(), &x, &y, &tag);
    EXPECT_EQ(tag, 1);
    sampler_max_point(s.get(), &x, &y, &tag);
    EXPECT_EQ(tag, 2);
    EXPECT_EQ(s->xmax, 2.0);
    EXPECT_EQ(s->ymin, 1.0);

    double out[2];
    EXPECT_EQ(sampler_next(s.get(), 0, out), 0);
    EXPECT_EQ(sampler_next(s.get(), 2, nullptr), -3);
    EXPECT_EQ(sampler_next(nullptr, 2, out), -1);
    EXPECT_EQ(sampler_add(nullptr, 0, 1.0, 1.0), -1);
    EXPECT_EQ(sampler_done(nullptr), 1);
    EXPECT_EQ(sampler_count(nullptr), 0);

    sampler_reset(s.get());
    EXPECT_EQ(sampler_count(s.get()), 0);
    EXPECT_EQ(sampler_done(s.get()), 1);
    std::unique_ptr<CurveSampler> gone = std::move(s);
    sampler_free(gone);
    EXPECT_EQ(gone, nullptr);
    sampler_free(gone);
}

TEST(Sampler, OptionsAreCleaned)
{
    auto def = sampler_new(nullptr);
    const CurveSamplerOpt* o = sampler_options(def.get());
    EXPECT_EQ(o->abs_ytol, 0.0);
    EXPECT_EQ(o->rel_ytol, 0.001);
    EXPECT_EQ(o->bend_sin, 0.1736);
    EXPECT_EQ(o->min_xstep, 1e-6);
    EXPECT_EQ(o->mode, 0u);
    CurveSamplerOpt bad{-1.0, -2.0, -1.0, -5.0, 7};
    auto s = sampler_new(&bad);
    EXPECT_EQ(s->opt.abs_ytol, 0.0);
    EXPECT_EQ(s->opt.rel_ytol, 0.0);
    EXPECT_EQ(s->opt.bend_sin, MathInfo.eps);
    EXPECT_EQ(s->opt.min_xstep, MathInfo.eps);
    EXPECT_EQ(s->opt.mode, 0u);
    CurveSamplerOpt wide;
    wide.bend_sin = 3.0;
    EXPECT_EQ(sampler_new(&wide)->opt.bend_sin, 1.0);
}

TEST(Sampler, BestScoresFirst)
{
    // Three peaks of different heights: the tallest one's segments come first, equal
    // scores keep their x order, and only nwant positions are handed out.
    auto s = WithPoints({{0, 0}, {1, 1}, {2, 0}, {3, 5}, {4, 0}, {5, 2}, {6, 0}});
    double out[3];
    EXPECT_EQ(sampler_next(s.get(), 3, out), 3);
    EXPECT_EQ(out[0], 2.5);
    EXPECT_EQ(out[1], 3.5);
    EXPECT_EQ(out[2], 4.5);
}

TEST(Sampler, RefinesAroundAPeak)
{
    // The loop of the radial distribution functions: a coarse grid, then up to 100
    // new positions at a time until nothing bends. The points end up dense at the
    // narrow peak and sparse on the flat tail.
    auto f = [](double x) { return std::exp(-50.0 * (x - 1.3) * (x - 1.3)); };
    CurveSamplerOpt o;
    sampler_defaults(&o);
    o.bend_sin = 0.342;
    o.min_xstep = 0.02;
    auto s = sampler_new(&o);
    for (int i = 0; i <= 20; i++) sampler_add(s.get(), i, 0.2 * i, f(0.2 * i));
    std::vector<double> next(100);
    int rounds = 0;
    while (!sampler_done(s.get()) && rounds < 50) {
        int k = sampler_next(s.get(), 100, next.data());
        for (int i = 0; i < k; i++) sampler_add(s.get(), 100 + i, next[static_cast<std::size_t>(i)], f(next[static_cast<std::size_t>(i)]));
        rounds++;
    }
    EXPECT_EQ(sampler_done(s.get()), 1);
    EXPECT_LT(rounds, 50);
    int nearPeak = 0, tail = 0;
    double x, y, prev = -1.0;
    int tag;
    for (int i = 0; i < sampler_count(s.get()); i++) {
        sampler_point(s.get(), i, &x, &y, &tag);
        EXPECT_GE(x, prev);
        prev = x;
        if (std::fabs(x - 1.3) < 0.3) nearPeak++;
        if (x > 3.0) tail++;
    }
    EXPECT_GT(nearPeak, 15);
    EXPECT_EQ(tail, 5);  // the coarse points 3.2 .. 4.0 only
}

}  // namespace
