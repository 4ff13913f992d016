// The fused term-sum kernel against the sums of VecExp and VecSin arrays, bit for
// bit, on every instruction set this processor and the build offer: random terms of
// both anharmonic kinds, consecutive, scattered and missing grid points, every tail
// length, and lanes whose arguments lie beyond the vector routines' ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <hwy/targets.h>

#include "intensity/modint.h"
#include "intensity/modkernel.h"
#include "numerics/vecmath.h"
#include "tests/unit/intensity/modref.h"

namespace {
class ModKernel : public testing::Test {
protected:
    void TearDown() override { hwy::SetSupportedTargetsForTest(0); }
};

bool SameBits(const double* a, const double* b, std::size_t n)
{
    return std::memcmp(a, b, n * sizeof(double)) == 0;
}
} // namespace

TEST_F(ModKernel, SameBitsAsTheVectorArraysOnEveryTarget)
{
    std::mt19937 gen(31);
    auto uni = [&](double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(gen()) / 4294967296.0); };
    constexpr std::int64_t grid = 400;
    // Terms as GintMolPrepare makes them: small Asym shifts and Morse shifts a u^4 / 6.
    std::vector<std::vector<double>> gf(7, std::vector<double>(grid));
    for (std::vector<double>& g : gf)
        for (double& v : g) v = uni(-30.0, 60.0);
    std::vector<ModTerm> terms(120);
    for (std::size_t t = 0; t < terms.size(); t++) {
        const double u = uni(0.03, 0.3);
        terms[t] = {uni(0.1, 4.0) / uni(0.9, 9.0), u * u, uni(0.9, 9.0),
                    t % 2 ? uni(-5e-5, 5e-5) : uni(0.0, 4.0) * u * u * u * u / 6.0, gf[t % gf.size()].data(),
                    static_cast<std::int64_t>(t), static_cast<std::int64_t>(t % gf.size())};
    }
    // Points: s = 0 (no grid point), a curve out to 40 1/A, and s values whose sine
    // arguments pass +-39000 (and whose exponentials underflow).
    std::vector<double> s;
    std::vector<std::int64_t> kc, ks;
    for (std::int64_t i = 0; i < 134; i++) {
        s.push_back(i == 5 ? 0.0 : i == 77 ? 6000.0 : i == 78 ? 1e5 : 0.3 * static_cast<double>(i));
        kc.push_back(i == 5 ? -1 : 10 + i);
        ks.push_back(i == 5 ? -1 : static_cast<std::int64_t>(gen() % grid));
    }
    const std::vector<std::int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(targets.empty());
    for (std::int64_t target : targets) {
        hwy::SetSupportedTargetsForTest(target);
        for (const std::vector<std::int64_t>* k : {&kc, &ks})
            for (std::size_t first : {0u, 64u, 70u})
                for (std::size_t n : {1u, 3u, 7u, 8u, 9u, 17u, 60u, 64u}) {
                    const std::vector<double> ref = ModReferenceSum(terms, k->data() + first, s.data() + first, n);
                    std::vector<double> acc(n, -1.0);
                    ModGfCache cache;
                    ASSERT_TRUE(ModGfCacheFit(cache, gf.size()));
                    EXPECT_FALSE(ModKernelSum(terms.data(), terms.size(), k->data() + first, s.data() + first, n,
                                              acc.data(), cache));
                    EXPECT_TRUE(SameBits(acc.data(), ref.data(), n))
                        << VecMathTarget() << " first " << first << " n " << n << (k == &ks ? " scattered" : "");
                }
    }
}

TEST_F(ModKernel, LanesOutOfRangeAndBadValues)
{
    // An exponential above its vector range (a negative squared amplitude), one that
    // overflows, a sine argument that is not a number: the scalar routines' results
    // (infinities and NaN among them), bit for bit, with the traps of the binary kept.
    std::vector<double> g(16, 2.0);
    const double nan = std::nan("");
    std::vector<ModTerm> terms = {{1.0, -2.0, 1.0, 0.0, g.data(), 0, 0},
                                  {1.0, 0.01, 1.0, nan, g.data(), 1, 0},
                                  {1.0, -1000.0, 1.5, 0.0, g.data(), 2, 0}};
    ModGfCache cache;
    ASSERT_TRUE(ModGfCacheFit(cache, 1));
    const std::vector<double> s = {1.0, 26.0, 0.5, 2.0, 0.7, 1.2, 1.1, 0.9, 1.3};
    std::vector<std::int64_t> k(s.size());
    for (std::size_t j = 0; j < k.size(); j++) k[j] = static_cast<std::int64_t>(j);
    for (std::size_t n : {1u, 2u, 9u}) {
        const std::vector<double> ref = ModReferenceSum(terms, k.data(), s.data(), n);
        std::vector<double> acc(n);
        EXPECT_FALSE(ModKernelSum(terms.data(), terms.size(), k.data(), s.data(), n, acc.data(), cache));
        for (std::size_t j = 0; j < n; j++)
            EXPECT_TRUE(std::isnan(ref[j]) ? std::isnan(acc[j]) : SameBits(&acc[j], &ref[j], 1)) << j;
    }

    // A g value beyond the checked range or not a number is reported, in a full
    // vector or in the tail, and ends no run by itself.
    for (double badValue : {1.5e10, -1e300, nan})
        for (std::size_t at : {0u, 8u}) {
            std::vector<double> gb(16, 1.0);
            gb[at] = badValue;
            const ModTerm t = {1.0, 0.01, 1.0, 0.0, gb.data(), 0, 0};
            std::vector<double> acc(9);
            EXPECT_TRUE(ModKernelSum(&t, 1, k.data(), s.data(), 9, acc.data(), cache)) << badValue << " at " << at;
            EXPECT_FALSE(ModKernelSum(&t, 1, k.data(), s.data(), at, acc.data(), cache)) << badValue << " before " << at;
        }
    const int trapped = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
    EXPECT_EQ(fegetexcept() & trapped, trapped);
}
