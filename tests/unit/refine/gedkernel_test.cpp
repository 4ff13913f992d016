// The fused kernel of the refinement's sums against the same sums made from arrays
// of VecExp, VecSin and VecCos results, bit for bit, on every instruction set this
// processor and the build offer: both anharmonic kinds, every kind of addition, rows
// that two additions of a term share, rows already holding an earlier molecule's
// share, rows scaled in the kernel (one addition, and two of one term; stored
// normally and past the caches), consecutive and scattered grid points and every
// tail length.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <hwy/targets.h>

#include "numerics/vecmath.h"
#include "refine/gedkernel.h"
#include "refine/gedsmsderiv.h"
#include "refine/lsqstate.h"

namespace {
// The sums term by term from whole arrays of the vector routines' results.
void ReferenceBlock(const GedMolPlan& mp, const std::int64_t* gi, std::size_t nb, GedDerivScratch& w)
{
    std::vector<double> pre(nb), ex(nb), sn(nb), cs(nb);
    for (const GedTermPlan& tp : mp.terms) {
        const double L = tp.l * tp.f;
        const double k0 = mp.morse ? tp.a * L * L * L * L / 6.0 : tp.a;
        for (std::size_t j = 0; j < nb; j++) {
            pre[j] = tp.m * mp.gfuncs[tp.gi][gi[j]] * w.riat[j];
            ex[j] = -L * L * w.s2[j] / 2.0;
            sn[j] = w.s[j] * (tp.r - k0 * w.s2[j]);
        }
        VecExp(ex.data(), ex.data(), nb);
        VecCos(sn.data(), cs.data(), nb);
        VecSin(sn.data(), sn.data(), nb);
        const double rr = 1.0 / tp.r;
        std::vector<double> E(nb), S1(nb), ES1(nb);
        for (std::size_t j = 0; j < nb; j++) {
            E[j] = mp.W * (pre[j] * ex[j]);
            S1[j] = sn[j] * rr;
            ES1[j] = E[j] * S1[j];
            w.sm[j] += ES1[j];
        }
        for (std::size_t a = tp.first; a < tp.last; a++) {
            const GedAdd& ad = mp.adds[a];
            const bool fresh = w.fresh[ad.k] != 0;
            w.fresh[ad.k] = 0;
            for (std::size_t j = 0; j < nb; j++) {
                double v = 0.0;
                switch (ad.kind) {
                case GedAddED: v = E[j] * ((w.s[j] * cs[j] - S1[j]) * rr); break;
                case GedAddE0S1: v = (pre[j] * ex[j]) * S1[j]; break;
                case GedAddDamp: v = ES1[j] * w.s2[j]; break;
                case GedAddMorse: v = mp.W * (pre[j] * ex[j]) * w.s2[j] * w.s[j] * cs[j]; break;
                }
                double& d = w.rows[ad.k][j];
                d = (fresh ? 0.0 : d) + v * ad.factor;
                if (ad.scaled) d *= w.scale[j];
            }
        }
    }
}

class GedKernel : public testing::Test {
protected:
    void TearDown() override { hwy::SetSupportedTargetsForTest(0); }
};
} // namespace

TEST_F(GedKernel, SameBitsAsTheVectorArraysOnEveryTarget)
{
    std::mt19937 gen(11);
    auto uni = [&](double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(gen()) / 4294967296.0); };
    // Group 10 gets one addition only, stored scaled; group 11 the damping and the
    // Morse shift of one term, scaled at the second.
    constexpr std::size_t groups = 11, grid = 300;
    std::vector<std::vector<double>> gf(5, std::vector<double>(grid));
    for (std::vector<double>& g : gf)
        for (double& v : g) v = uni(-20.0, 50.0);
    std::vector<GedMolPlan> plans(2);
    for (std::size_t p = 0; p < plans.size(); p++) {
        GedMolPlan& mp = plans[p];
        mp.morse = p == 1;
        mp.W = uni(0.2, 1.0);
        mp.terms.resize(40);
        for (const std::vector<double>& g : gf) mp.gfuncs.push_back(g.data());
        for (std::size_t t = 0; t < mp.terms.size(); t++) {
            GedTermPlan& tp = mp.terms[t];
            tp.gi = t % gf.size();
            tp.m = 1.0 + static_cast<double>(gen() % 4);
            tp.l = uni(0.03, 0.3);
            tp.f = uni(0.8, 1.2);
            tp.r = uni(0.9, 9.0);
            tp.a = mp.morse ? uni(0.0, 4.0) : uni(-5e-5, 5e-5);
            tp.first = mp.adds.size();
            // Terms without additions, and terms whose additions share a row; the first
            // meets rows first after 64 additions to one row.
            const bool many = p == 0 && t == 0;
            for (std::size_t a = 0, na = many ? 70 : t % 5; a < na; a++) {
                const std::size_t k = many ? (a < 64 ? 1 : a - 62) : 1 + gen() % (groups - 2);
                mp.adds.push_back({k, static_cast<int>(gen() % 4), uni(-2.0, 2.0)});
            }
            if (p == 0 && t == 7) mp.adds.push_back({groups - 1, GedAddED, uni(-2.0, 2.0), true});
            if (p == 1 && t == 7) {
                mp.adds.push_back({groups, GedAddDamp, uni(-2.0, 2.0)});
                mp.adds.push_back({groups, GedAddMorse, uni(-2.0, 2.0), true});
            }
            tp.last = mp.adds.size();
        }
    }
    std::vector<double> s(150);
    std::vector<std::int64_t> kc(s.size()), ks(s.size());
    for (std::size_t j = 0; j < s.size(); j++) {
        s[j] = j == 40 ? 5000.0 : 0.05 + 0.25 * static_cast<double>(j);  // one sine argument beyond the vector range
        kc[j] = static_cast<std::int64_t>(j + 7);
        ks[j] = static_cast<std::int64_t>(gen() % grid);
    }
    // Each side: a scratch of its own with rows in a buffer of its own.
    using Rows = std::vector<double, LineAligned<double>>;
    auto scratch = [&](GedDerivScratch& w, Rows& buf, std::size_t first, std::size_t nb) {
        w.s.assign(s.begin() + static_cast<long>(first), s.begin() + static_cast<long>(first + nb));
        w.s2.resize(nb);
        w.riat.resize(nb);
        w.sm.assign(nb, 0.0);
        w.scale.resize(nb);
        for (std::size_t j = 0; j < nb; j++) {
            w.scale[j] = 0.5 + 0.01 * static_cast<double>(first + j);
            w.s2[j] = w.s[j] * w.s[j];
            w.riat[j] = 1.0 / (10.0 + w.s[j]);
        }
        buf.assign((groups + 1) * nb, -3.0);
        w.rows.assign(groups + 1, nullptr);
        for (std::size_t k = 1; k <= groups; k++) w.rows[k] = buf.data() + k * nb;
        w.fresh.assign(groups + 1, 1);
        w.g.assign(gf.size() * GedBlockPoints, 0.0);
        w.term.assign(GedTermValues * GedBlockPoints, 0.0);
    };
    const std::vector<std::int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(targets.empty());
    for (std::int64_t target : targets) {
        hwy::SetSupportedTargetsForTest(target);
        for (const std::vector<std::int64_t>* k : {&kc, &ks})
            for (std::size_t first : {0u, 33u, 80u})
                for (std::size_t nb : {1u, 5u, 8u, 13u, 64u})
                    for (bool stream : {false, true}) {
                        GedDerivScratch fast, ref;
                        Rows fbuf, rbuf;
                        scratch(fast, fbuf, first, nb);
                        scratch(ref, rbuf, first, nb);
                        // Rows on their vectors' alignment (all of them at 64
                        // points, some at 5) take the stores past the caches.
                        fast.stream = stream;
                        // Both molecules in turn: the second meets rows the first began.
                        for (const GedMolPlan& mp : plans) {
                            GedKernelBlock(mp, k->data() + first, nb, fast);
                            ReferenceBlock(mp, k->data() + first, nb, ref);
                        }
                        const std::string where = std::string(VecMathTarget()) + " first " + std::to_string(first) +
                                                  " nb " + std::to_string(nb) + (k == &ks ? " scattered" : "") +
                                                  (stream ? " streamed" : "");
                        EXPECT_EQ(std::memcmp(fast.sm.data(), ref.sm.data(), nb * sizeof(double)), 0) << where;
                        EXPECT_EQ(std::memcmp(fbuf.data(), rbuf.data(), fbuf.size() * sizeof(double)), 0) << where;
                        EXPECT_EQ(fast.fresh, ref.fresh) << where;
                    }
    }
}
