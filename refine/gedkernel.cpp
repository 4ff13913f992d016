// The refinement's term sums, fused: each term passes over the vectors of points of a
// block with the arguments, exponential, sine and cosine in registers; the model sums
// and the derivative rows, one per group, stay in the cache for the block, and each
// term meets its rows in order of the points. Compiled once per instruction
// set (foreach_target includes this file again for each) and dispatched at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "refine/gedkernel.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h

#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "numerics/veclanes-inl.h"
#include "refine/gedsmsderiv.h"

HWY_BEFORE_NAMESPACE();
namespace gedkernel {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
namespace vm = vecmath::HWY_NAMESPACE;

void TermBlock(const GedMolPlan& mp, const std::int64_t* gridIndex, std::size_t nb, GedDerivScratch& w)
{
    const hn::ScalableTag<double> d;
    const std::size_t L = hn::Lanes(d);
    const auto W = hn::Set(d, mp.W);
    const auto half = hn::Set(d, 0.5);  // x * 0.5 is x / 2 to the bit
    // The grid values of the vectors of points, read alike for every term.
    vm::GridMode mode[GedBlockPoints];
    for (std::size_t j0 = 0; j0 < nb; j0 += L)
        mode[j0 / L] = vm::GridModeOf(d, gridIndex + j0, nb - j0 < L ? nb - j0 : L);
    for (const GedTermPlan& tp : mp.terms) {
        const double Ls = tp.l * tp.f;
        const double k0 = mp.morse ? tp.a * Ls * Ls * Ls * Ls / 6.0 : tp.a;
        const auto vm0 = hn::Set(d, tp.m);
        const auto nLL = hn::Set(d, -Ls * Ls);
        const auto r = hn::Set(d, tp.r);
        const auto vk0 = hn::Set(d, k0);
        // Products by 1/r: a division costs as much as the rest of a term.
        const auto rr = hn::Set(d, 1.0 / tp.r);
        bool withCos = false;
        // The first addition to a row of the block stores 0 + x, as the sum from zero
        // would give, the others add: bit a of first for the term's first 64 additions;
        // beyond them the row is cleared first, which gives the same 0 + x.
        std::uint64_t first = 0;
        for (std::size_t a = tp.first; a < tp.last; a++) {
            const GedAdd& ad = mp.adds[a];
            withCos = withCos || ad.kind == GedAddED || ad.kind == GedAddMorse;
            if (!w.fresh[ad.k]) continue;
            w.fresh[ad.k] = 0;
            if (a - tp.first < 64)
                first |= std::uint64_t{1} << (a - tp.first);
            else
                std::fill_n(w.rows[ad.k], nb, 0.0);
        }
        // Lanes beyond the block have s = 0, 1/Iat = 0 and g = 0: harmless.
        for (std::size_t j0 = 0; j0 < nb; j0 += L) {
            const std::size_t m = nb - j0 < L ? nb - j0 : L;
            const auto vs = vm::LoadPart(d, w.s.data() + j0, m);
            const auto vs2 = vm::LoadPart(d, w.s2.data() + j0, m);
            const auto vri = vm::LoadPart(d, w.riat.data() + j0, m);
            const auto g = vm::GridLanes(d, mode[j0 / L], tp.g, gridIndex + j0, m);
            const auto pre = hn::Mul(hn::Mul(vm0, g), vri);
            const auto xq = vm::ExpLanes(d, hn::Mul(hn::Mul(nLL, vs2), half));
            const auto arg = hn::Mul(vs, hn::Sub(r, hn::Mul(vk0, vs2)));
            auto sq = hn::Zero(d), cq = hn::Zero(d);
            if (withCos)
                vm::SinCosLanes(d, arg, sq, cq);
            else
                sq = vm::SinLanes(d, arg);
            const auto px = hn::Mul(pre, xq);
            const auto E = hn::Mul(W, px);
            const auto S1 = hn::Mul(sq, rr);
            const auto ES1 = hn::Mul(E, S1);
            vm::StorePart(d, hn::Add(vm::LoadPart(d, w.sm.data() + j0, m), ES1), w.sm.data() + j0, m);
            for (std::size_t a = tp.first; a < tp.last; a++) {
                const GedAdd& ad = mp.adds[a];
                auto v = hn::Zero(d);
                switch (ad.kind) {
                case GedAddED: v = hn::Mul(E, hn::Mul(hn::Sub(hn::Mul(vs, cq), S1), rr)); break;
                case GedAddE0S1: v = hn::Mul(px, S1); break;
                case GedAddDamp: v = hn::Mul(ES1, vs2); break;
                case GedAddMorse: v = hn::Mul(hn::Mul(hn::Mul(E, vs2), vs), cq); break;
                default: continue;
                }
                double* row = w.rows[ad.k] + j0;
                const bool store = a - tp.first < 64 && ((first >> (a - tp.first)) & 1) != 0;
                const auto sum = store ? hn::Zero(d) : vm::LoadPart(d, row, m);
                auto x = hn::Add(sum, hn::Mul(v, hn::Set(d, ad.factor)));
                if (ad.scaled) x = hn::Mul(x, vm::LoadPart(d, w.scale.data() + j0, m));
                vm::StorePart(d, x, row, m);
            }
        }
    }
}

void ScaleRows(double* const* rows, const unsigned char* skip, std::size_t n, const double* scale, std::size_t nb)
{
    const hn::ScalableTag<double> d;
    const std::size_t L = hn::Lanes(d);
    for (std::size_t g = 1; g <= n; g++) {
        if (skip[g]) continue;
        double* row = rows[g];
        for (std::size_t j0 = 0; j0 < nb; j0 += L) {
            const std::size_t m = nb - j0 < L ? nb - j0 : L;
            vm::StorePart(d, hn::Mul(vm::LoadPart(d, row + j0, m), vm::LoadPart(d, scale + j0, m)), row + j0, m);
        }
    }
}
}  // namespace HWY_NAMESPACE
}  // namespace gedkernel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "core/fpenv.h"
#include "refine/gedkernel.h"

namespace gedkernel {
HWY_EXPORT(TermBlock);
HWY_EXPORT(ScaleRows);
}  // namespace gedkernel

void GedKernelBlock(const GedMolPlan& mp, const std::int64_t* gridIndex, std::size_t nb, GedDerivScratch& w)
{
    if (nb == 0 || mp.terms.empty()) return;
    // The library may raise flags in lanes that it then discards; the arguments are
    // those of the checked model, and its results are bounded.
    FpTrapsHeld held;
    HWY_DYNAMIC_DISPATCH(gedkernel::TermBlock)(mp, gridIndex, nb, w);
}

void GedKernelScale(double* const* rows, const unsigned char* skip, std::size_t n, const double* scale,
                    std::size_t nb)
{
    HWY_DYNAMIC_DISPATCH(gedkernel::ScaleRows)(rows, skip, n, scale, nb);
}
#endif
