// Transformation of a symmetric rank-three tensor one index at a time, against the
// direct sum over all index triples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/symcube.h"

namespace {
// Element of the packed tensor for any order of the indices.
double Get(const std::vector<double>& t, long a, long b, long c)
{
    long v[3] = {a, b, c};
    std::sort(v, v + 3, [](long x, long y) { return x > y; });
    return t[static_cast<std::size_t>(symcube_index(v[0], v[1], v[2]))];
}

// The direct sum of out(a,b,c) over every (x, y, z).
std::vector<double> Direct(const std::vector<double>& in, long n, const std::vector<double>& t,
                           long m)
{
    std::vector<double> out(static_cast<std::size_t>(symcube_count(m)));
    for (long a = 0; a < m; a++)
        for (long b = 0; b <= a; b++)
            for (long c = 0; c <= b; c++) {
                double s = 0.0;
                for (long x = 0; x < n; x++)
                    for (long y = 0; y < n; y++)
                        for (long z = 0; z < n; z++)
                            s += Get(in, x, y, z) * t[x * m + a] * t[y * m + b] * t[z * m + c];
                out[static_cast<std::size_t>(symcube_index(a, b, c))] = s;
            }
    return out;
}

std::vector<double> Tensor(long n)
{
    std::vector<double> in(static_cast<std::size_t>(symcube_count(n)));
    for (std::size_t e = 0; e < in.size(); e++) in[e] = std::sin(0.37 * static_cast<double>(e) + 0.2);
    return in;
}
} // namespace

TEST(SymCube, LayoutCountsEveryOrderedTripleOnce)
{
    long e = 0;
    for (long i = 0; i < 7; i++)
        for (long j = 0; j <= i; j++)
            for (long k = 0; k <= j; k++) EXPECT_EQ(symcube_index(i, j, k), e++);
    EXPECT_EQ(symcube_count(7), e);
    EXPECT_EQ(symcube_count(9), 165);  // water: 3N = 9
}

TEST(SymCube, TransformMatchesTheDirectSum)
{
    // A rectangular matrix (n = 5 to m = 4) with a zero column, whose elements must
    // come out as zero too.
    const long n = 5, m = 4;
    std::vector<double> t(static_cast<std::size_t>(n * m));
    for (long x = 0; x < n; x++)
        for (long a = 0; a < m; a++) t[x * m + a] = a == 1 ? 0.0 : std::cos(1.1 * x + 0.3 * a);
    const std::vector<double> in = Tensor(n);
    std::vector<double> out(static_cast<std::size_t>(symcube_count(m)), 99.0);
    symcube_transform(in.data(), n, t.data(), m, out.data());
    const std::vector<double> ref = Direct(in, n, t, m);
    for (std::size_t e = 0; e < out.size(); e++)
        EXPECT_NEAR(out[e], ref[e], 1e-12 * (1.0 + std::fabs(ref[e]))) << e;
    EXPECT_EQ(out[static_cast<std::size_t>(symcube_index(1, 1, 1))], 0.0);
    EXPECT_EQ(out[static_cast<std::size_t>(symcube_index(3, 1, 0))], 0.0);
}

TEST(SymCube, IdentityAndPermutationRoundTrip)
{
    const long n = 6;
    const std::vector<double> in = Tensor(n);
    std::vector<double> id(static_cast<std::size_t>(n * n), 0.0);
    for (long x = 0; x < n; x++) id[x * n + x] = 1.0;
    std::vector<double> out(in.size());
    symcube_transform(in.data(), n, id.data(), n, out.data());
    EXPECT_EQ(out, in);
    // A permutation of the indices moves each element to the permuted triple.
    const long perm[n] = {3, 0, 5, 1, 4, 2};
    std::vector<double> p(static_cast<std::size_t>(n * n), 0.0);
    for (long x = 0; x < n; x++) p[x * n + perm[x]] = 1.0;
    symcube_transform(in.data(), n, p.data(), n, out.data());
    for (long x = 0; x < n; x++)
        for (long y = 0; y <= x; y++)
            for (long z = 0; z <= y; z++)
                EXPECT_EQ(Get(out, perm[x], perm[y], perm[z]), Get(in, x, y, z));
}
