// Running moments against the two-pass formulas, the merge of two partial runs, and
// the small statistics routines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerics/machar.h"
#include "numerics/runstat.h"

namespace {

// A fixed, skewed sample.
const std::vector<double> Sample = {2.5, 3.1, 0.4, 7.9, 3.3, 12.0, 1.2, 4.4, 5.0, 0.9, 2.2, 9.6, 3.8, 2.9};

struct Moments {
    double mean, m2, m3, m4;
};

// Two passes: the mean first, then the central sums.
Moments TwoPass(const std::vector<double>& v)
{
    double n = static_cast<double>(v.size()), mean = 0.0;
    for (double x : v) mean += x;
    mean /= n;
    Moments m{mean, 0.0, 0.0, 0.0};
    for (double x : v) {
        double d = x - mean;
        m.m2 += d * d;
        m.m3 += d * d * d;
        m.m4 += d * d * d * d;
    }
    return m;
}

RunStat AddAll(const std::vector<double>& v, std::size_t from, std::size_t to)
{
    RunStat s;
    stat_init(s);
    for (std::size_t i = from; i < to; i++) stat_add(s, v[i]);
    return s;
}

TEST(RunStat, EqualsTheTwoPassFormulas)
{
    RunStat s = AddAll(Sample, 0, Sample.size());
    stat_finish(s);
    Moments m = TwoPass(Sample);
    double n = static_cast<double>(Sample.size());
    EXPECT_EQ(s.n, Sample.size());
    EXPECT_NEAR(s.mean, m.mean, 1e-14 * m.mean);
    EXPECT_NEAR(s.m2, m.m2, 1e-13 * m.m2);
    EXPECT_NEAR(s.m3, m.m3, 1e-12 * std::fabs(m.m3));
    EXPECT_NEAR(s.m4, m.m4, 1e-12 * m.m4);
    EXPECT_NEAR(s.var, m.m2 / (n - 1.0), 1e-13 * s.var);
    double skew = std::sqrt(n) * m.m3 / std::pow(m.m2, 1.5);
    double kurt = n * m.m4 / (m.m2 * m.m2);
    EXPECT_NEAR(s.skew, skew, 1e-12 * std::fabs(skew));
    EXPECT_NEAR(s.kurt, kurt, 1e-12 * kurt);
    EXPECT_EQ(s.min, 0.4);
    EXPECT_EQ(s.max, 12.0);
}

TEST(RunStat, MergingTwoRunsEqualsOneRun)
{
    // The pairwise combination of central sums (Chan, Golub and LeVeque, 1979;
    // third and fourth sums after Pebay, 2008) applied to two partial runs must give
    // the sums of one run over all values.
    const std::size_t cut = 5;
    RunStat a = AddAll(Sample, 0, cut), b = AddAll(Sample, cut, Sample.size()), all = AddAll(Sample, 0, Sample.size());
    double na = static_cast<double>(a.n), nb = static_cast<double>(b.n), n = na + nb;
    double d = b.mean - a.mean;
    RunStat merged;
    stat_init(merged);
    merged.n = a.n + b.n;
    merged.mean = a.mean + d * nb / n;
    merged.m2 = a.m2 + b.m2 + d * d * na * nb / n;
    merged.m3 = a.m3 + b.m3 + d * d * d * na * nb * (na - nb) / (n * n) + 3.0 * d * (na * b.m2 - nb * a.m2) / n;
    merged.m4 = a.m4 + b.m4 + d * d * d * d * na * nb * (na * na - na * nb + nb * nb) / (n * n * n) +
                6.0 * d * d * (na * na * b.m2 + nb * nb * a.m2) / (n * n) + 4.0 * d * (na * b.m3 - nb * a.m3) / n;
    merged.min = std::fmin(a.min, b.min);
    merged.max = std::fmax(a.max, b.max);
    stat_finish(merged);
    stat_finish(all);
    EXPECT_NEAR(merged.mean, all.mean, 1e-14 * all.mean);
    EXPECT_NEAR(merged.var, all.var, 1e-13 * all.var);
    EXPECT_NEAR(merged.skew, all.skew, 1e-12 * std::fabs(all.skew));
    EXPECT_NEAR(merged.kurt, all.kurt, 1e-12 * all.kurt);
    EXPECT_EQ(merged.min, all.min);
    EXPECT_EQ(merged.max, all.max);
}

TEST(RunStat, WeightedAdd)
{
    RunStat plain = AddAll(Sample, 0, Sample.size()), ones;
    stat_init(ones);
    for (double x : Sample) stat_add_weighted(ones, x, 1.0);
    EXPECT_NEAR(ones.mean, plain.mean, 1e-14 * plain.mean);
    EXPECT_NEAR(ones.m2, plain.m2, 1e-13 * plain.m2);
    EXPECT_NEAR(ones.m3, plain.m3, 1e-12 * std::fabs(plain.m3));
    EXPECT_NEAR(ones.m4, plain.m4, 1e-12 * plain.m4);
    stat_finish(ones);
    EXPECT_NEAR(ones.var, plain.m2 / static_cast<double>(plain.n), 1e-13 * ones.var);

    // Integer weights act as repeated values: the weighted mean and central sums.
    RunStat w, rep;
    stat_init(w);
    stat_init(rep);
    const double xs[] = {1.0, 4.0, 2.5, 8.0}, ws[] = {3.0, 1.0, 2.0, 4.0};
    for (int i = 0; i < 4; i++) {
        stat_add_weighted(w, xs[i], ws[i]);
        for (int k = 0; k < static_cast<int>(ws[i]); k++) stat_add(rep, xs[i]);
    }
    EXPECT_NEAR(w.mean, rep.mean, 1e-14 * rep.mean);
    EXPECT_NEAR(w.m2, rep.m2, 1e-13 * rep.m2);
    EXPECT_NEAR(w.m3, rep.m3, 1e-12 * std::fabs(rep.m3));
    EXPECT_NEAR(w.m4, rep.m4, 1e-12 * rep.m4);
    EXPECT_EQ(w.wsum, 10.0);

    // A zero weight moves only the extremes.
    RunStat before = w;
    stat_add_weighted(w, 100.0, 0.0);
    EXPECT_EQ(w.n, before.n);
    EXPECT_EQ(w.wsum, before.wsum);
    EXPECT_EQ(w.mean, before.mean);
    EXPECT_EQ(w.max, 100.0);
}

TEST(RunStat, SmallAndDegenerateRuns)
{
    RunStat s;
    stat_init(s);
    EXPECT_EQ(s.min, MathInfo.xmax);
    EXPECT_EQ(s.max, -MathInfo.xmax);
    stat_finish(s);
    EXPECT_EQ(s.var, 0.0);

    for (double x : {1.0, 2.0, 3.0, 4.0}) stat_add(s, x);
    EXPECT_EQ(s.mean, 2.5);
    EXPECT_EQ(s.m2, 5.0);
    stat_finish(s);
    EXPECT_DOUBLE_EQ(s.var, 5.0 / 3.0);

    RunStat flat;
    stat_init(flat);
    for (int i = 0; i < 3; i++) stat_add(flat, 2.0);
    stat_finish(flat);
    EXPECT_EQ(flat.m2, 0.0);
    EXPECT_EQ(flat.var, 0.0);

    RunStat one;
    stat_init(one);
    stat_add(one, 7.0);
    stat_finish(one);
    EXPECT_EQ(one.var, 0.0);
    EXPECT_EQ(one.skew, 0.0);
    EXPECT_EQ(one.kurt, 0.0);

    // A NaN value spoils the moments but raises no trap and leaves the extremes.
    RunStat bad;
    stat_init(bad);
    stat_add(bad, 1.0);
    stat_add(bad, std::nan(""));
    stat_add(bad, 3.0);
    stat_finish(bad);
    EXPECT_TRUE(std::isnan(bad.mean));
    EXPECT_EQ(bad.min, 1.0);
    EXPECT_EQ(bad.max, 3.0);
}

TEST(RunStatDeathTest, OutOfRangeInput)
{
    RunStat s;
    stat_init(s);
    EXPECT_EXIT(stat_add(s, 1e100), testing::ExitedWithCode(1), "stat_add> Value out of range \\(1e\\+100\\)");
    EXPECT_EXIT(stat_add_weighted(s, 1.0, -2.0), testing::ExitedWithCode(1),
                "stat_add_weighted> Invalid weight \\(-2\\)");
}

// The moments of a wrapping angle come from the branch with the smaller variance,
// by hand: 179, -179, 178, -178 degrees have mean 180 and variance 10/3 deg^2 in
// 0 .. 360 (their signed mean is 0 with a spread of 207 degrees); 1, -1, 2, -2 keep
// their signed values; -59, -61, -58, -62 spread alike on both branches, which is a
// tie, taken in 0 .. 360 whatever the rounding of the two variances.
TEST(RunStat, WrappingAngleFromTheBranchOfSmallerVariance)
{
    constexpr double deg = 0.017453292519943295;
    struct Case {
        std::vector<double> degrees;
        double mean, var;
    };
    const Case cases[] = {{{179, -179, 178, -178}, 180.0, 10.0 / 3.0},
                          {{1, -1, 2, -2}, 0.0, 10.0 / 3.0},
                          {{-59, -61, -58, -62}, 300.0, 10.0 / 3.0},
                          {{-60}, 300.0, 0.0}};
    for (const Case& c : cases) {
        for (bool weighted : {false, true}) {
            WrapStat s;
            wrapstat_init(s);
            for (double d : c.degrees) {
                if (weighted) wrapstat_add_weighted(s, d * deg, 1.0);
                else wrapstat_add(s, d * deg);
            }
            const RunStat& r = wrapstat_finish(s);
            const double n = static_cast<double>(c.degrees.size());
            const double var = weighted && n > 1 ? c.var * (n - 1) / n : c.var;  // m2/wsum
            EXPECT_NEAR(r.mean / deg, c.mean, 1e-10) << c.degrees[0] << weighted;
            EXPECT_NEAR(r.var / deg / deg, var, 1e-9) << c.degrees[0] << weighted;
        }
    }
}

TEST(SmallStat, MedianOfNonZeroValues)
{
    struct Case {
        std::vector<double> a;
        double median;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {{0, 0, 3, 1, 2}, 2.0}, {{0, 0, 4, 2}, 3.0}, {{0, 5}, 0.0},   {{-1, 0, 0, 2}, 0.0},
        {{7}, 0.0},             {{0, 0, 0}, 0.0},    {{nan, 4, 0, 2, nan, 6}, 4.0},
    };
    for (auto c : cases) EXPECT_EQ(median_nonzero(c.a.data(), c.a.size()), c.median);
    std::vector<double> v = {3, 0, 1};
    median_nonzero(v.data(), v.size());
    EXPECT_EQ(v, (std::vector<double>{0, 1, 3}));
}

TEST(SmallStat, Helpers)
{
    double a = 1.0, b = 2.0, nan = std::nan("");
    EXPECT_EQ(cmp_double(&a, &b), -1);
    EXPECT_EQ(cmp_double(&b, &a), 1);
    EXPECT_EQ(cmp_double(&a, &a), 0);
    EXPECT_EQ(cmp_double(&a, &nan), 0);
    EXPECT_EQ(popcount32(0xffffffffu), 32);
    EXPECT_EQ(popcount32(0u), 0);
    EXPECT_EQ(popcount32(0x80000001u), 2);
    EXPECT_EQ(popcount32(0x0f0f00f0u), 12);
    // Three Newton steps from (1 + f)/2 on a mantissa f in [0.5, 2) leave a relative
    // error of at most about 1.3e-12; four steps after scaling into (1, 16] reach rounding.
    for (double x : {1e-310, 1e-20, 0.3, 2.0, 17.0, 1e30}) {
        EXPECT_NEAR(sqrt_newton(0, x), std::sqrt(x), 2e-12 * std::sqrt(x)) << x;
        EXPECT_NEAR(sqrt_newton(1, x), std::sqrt(x), 1e-14 * std::sqrt(x)) << x;
        EXPECT_EQ(sqrt_newton(2, x), std::sqrt(x));
    }
    EXPECT_EQ(sqrt_newton(0, -4.0), 0.0);
    EXPECT_EQ(sqrt_newton(2, -4.0), 0.0);
    EXPECT_EQ(sqrt_newton(5, 4.0), 0.0);
    // Compensated summation keeps the small terms that plain summation loses.
    std::vector<double> v = {1.0};
    for (int i = 0; i < 1000; i++) v.push_back(1e-16);
    EXPECT_EQ(kahan_sum(v.data(), static_cast<int>(v.size())), 1.0 + 1e-13);
    EXPECT_EQ(kahan_sum(v.data(), 0), 0.0);
}

}  // namespace
