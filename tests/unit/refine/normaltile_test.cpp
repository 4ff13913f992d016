// The tiles of the normal equations against the plain loops over the points, bit for
// bit, on every instruction set this processor and the build offer: with and without
// the functional's shares, group counts below, at and past the vector width, and
// tiles of one point to a full block, the rows in two parts as two workers take
// them; the sums start from values already there.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <hwy/targets.h>

#include "numerics/vecmath.h"
#include "refine/normaltile.h"

namespace {
struct Sums {
    std::vector<double> alpha, beta, share, grad;  // alpha and share n x n, row-major
};

Sums Start(std::size_t n)
{
    Sums s;
    for (std::vector<double>* v : {&s.alpha, &s.share}) {
        v->resize(n * n);
        for (std::size_t i = 0; i < v->size(); i++) (*v)[i] = 0.125 * static_cast<double>(i % 7);
    }
    s.beta.assign(n, 0.5);
    s.grad.assign(n, -0.25);
    return s;
}

// The former loops: point after point, alpha[k][l] += wdk * d[l], beta[k] += wdk * r.
void Plain(std::size_t n, std::size_t nb, const std::vector<double>& x, const std::vector<double>& w,
           const std::vector<double>& r, bool shares, Sums& s)
{
    for (std::size_t j = 0; j < nb; j++)
        for (std::size_t k = 0; k < n; k++) {
            const double wdk = w[j] * x[j * n + k];
            for (std::size_t l = k; l < n; l++) s.alpha[k * n + l] += wdk * x[j * n + l];
            s.beta[k] += wdk * r[j];
            if (shares) {
                for (std::size_t l = k; l < n; l++) s.share[k * n + l] += 2.0 * wdk * x[j * n + l];
                s.grad[k] -= 2.0 * wdk * r[j];
            }
        }
}

// The tile in two parts of rows, [0, cut) and [cut, n), as two workers sum it.
void Tiled(std::size_t n, std::size_t cut, std::size_t nb, const std::vector<double>& x,
           const std::vector<double>& w, const std::vector<double>& r, bool shares, Sums& s)
{
    std::vector<double*> a(n), b(n), sh(n), g(n);
    for (std::size_t k = 0; k < n; k++) {
        a[k] = &s.alpha[k * n + k];
        b[k] = &s.beta[k];
        sh[k] = &s.share[k * n + k];
        g[k] = &s.grad[k];
    }
    for (const auto& [k0, k1] : {std::pair{std::size_t{0}, cut}, std::pair{cut, n}})
        NormalTile(n, k0, k1, nb, x.data(), w.data(), r.data(), a.data(), b.data(), shares ? sh.data() : nullptr,
                   shares ? g.data() : nullptr);
}

class NormalTiles : public ::testing::Test {
protected:
    void TearDown() override { hwy::SetSupportedTargetsForTest(0); }
};

TEST_F(NormalTiles, SameBitsAsThePlainLoopsOnEveryTarget)
{
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> uni(-3.0, 3.0);
    const std::vector<std::int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(targets.empty());
    for (std::int64_t target : targets) {
        hwy::SetSupportedTargetsForTest(target);
        for (std::size_t n : {1u, 3u, 4u, 5u, 9u, 20u, 37u})
            for (std::size_t nb : {1u, 6u, 64u})
                for (bool shares : {false, true}) {
                    std::vector<double> x(n * nb), w(nb), r(nb);
                    for (double& v : x) v = uni(gen);
                    for (double& v : w) v = 1.0 / (0.01 + uni(gen) * uni(gen));
                    for (double& v : r) v = uni(gen) * 1e-3;
                    Sums plain = Start(n), tiled = Start(n);
                    Plain(n, nb, x, w, r, shares, plain);
                    const std::size_t cut = n / 3;
                    Tiled(n, cut, nb, x, w, r, shares, tiled);
                    const std::string where = std::string(VecMathTarget()) + " n " + std::to_string(n) + " cut " +
                                              std::to_string(cut) + " nb " + std::to_string(nb) +
                                              (shares ? " shares" : "");
                    const auto same = [](const std::vector<double>& u, const std::vector<double>& v) {
                        return std::memcmp(u.data(), v.data(), u.size() * sizeof(double)) == 0;
                    };
                    EXPECT_TRUE(same(plain.alpha, tiled.alpha)) << where;
                    EXPECT_TRUE(same(plain.beta, tiled.beta)) << where;
                    EXPECT_TRUE(same(plain.share, tiled.share)) << where;
                    EXPECT_TRUE(same(plain.grad, tiled.grad)) << where;
                }
    }
}
} // namespace

// The parts of the rows: every row in exactly one part, none empty, as many parts as
// asked up to the rows, each about its share of the triangle (within one row of it),
// and one part for a problem too small to hand over.
TEST(NormalSplit, PartsCoverTheRowsWithEqualAreas)
{
    struct Case {
        std::size_t n, parts, points, expectParts;
    };
    const Case cases[] = {
        {20, 8, 1500, 8}, {20, 1, 1500, 1}, {3, 8, 1000000, 3},   {200, 8, 1000, 8},
        {1, 8, 1000000, 1}, {0, 8, 1000000, 1}, {20, 8, 10, 1}, {870, 3, 1000, 3},
    };
    for (const Case& c : cases) {
        const std::vector<std::size_t> cut = NormalSplit(c.n, c.parts, c.points);
        const std::string where = "n " + std::to_string(c.n) + " parts " + std::to_string(c.parts);
        ASSERT_EQ(cut.size(), c.expectParts + 1) << where;
        EXPECT_EQ(cut.front(), 0u) << where;
        EXPECT_EQ(cut.back(), c.n) << where;
        const double area = 0.5 * static_cast<double>(c.n) * static_cast<double>(c.n + 1);
        for (std::size_t i = 0; i + 1 < cut.size(); i++) {
            if (c.n > 0) {
                EXPECT_LT(cut[i], cut[i + 1]) << where << " part " << i;
            }
            double a = 0.0;
            for (std::size_t k = cut[i]; k < cut[i + 1]; k++) a += static_cast<double>(c.n - k);
            if (c.expectParts > 1 && c.n >= 4 * c.parts) {
                EXPECT_NEAR(a, area / static_cast<double>(c.expectParts), static_cast<double>(c.n))
                    << where << " part " << i;
            }
        }
    }
}
