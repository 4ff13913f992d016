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

// The term's values at the block's points in w.term, GedBlockPoints apart: E, S1 =
// sin / r, the cosine, px = E / W and the distance derivative's E D = E (s cos - S1) / r,
// each made where an addition of the term reads it.
enum TermValue { TvE, TvS1, TvCos, TvPx, TvED };
static_assert(TvED + 1 == GedTermValues);

inline double* Tv(GedDerivScratch& w, TermValue v)
{
    return w.term.data() + static_cast<std::size_t>(v) * GedBlockPoints;
}

// One addition of a term to its row over the block, its kind fixed for the loop:
// row = (fresh ? 0 : row) + v factor, times Scale when scaled, from the term's values.
template <int Kind, class D>
HWY_INLINE void AddRow(D d, const GedAdd& ad, bool fresh, std::size_t nb, GedDerivScratch& w)
{
    const std::size_t L = hn::Lanes(d);
    const auto factor = hn::Set(d, ad.factor);
    const double *E = Tv(w, TvE), *S1 = Tv(w, TvS1), *C = Tv(w, TvCos), *px = Tv(w, TvPx), *ED = Tv(w, TvED);
    double* const row = w.rows[ad.k];
    for (std::size_t j0 = 0; j0 < nb; j0 += L) {
        const std::size_t m = nb - j0 < L ? nb - j0 : L;
        hn::Vec<D> v;
        if constexpr (Kind == GedAddED)
            v = vm::LoadPart(d, ED + j0, m);
        else if constexpr (Kind == GedAddE0S1)
            v = hn::Mul(vm::LoadPart(d, px + j0, m), vm::LoadPart(d, S1 + j0, m));
        else if constexpr (Kind == GedAddDamp)
            v = hn::Mul(hn::Mul(vm::LoadPart(d, E + j0, m), vm::LoadPart(d, S1 + j0, m)),
                        vm::LoadPart(d, w.s2.data() + j0, m));
        else
            v = hn::Mul(hn::Mul(hn::Mul(vm::LoadPart(d, E + j0, m), vm::LoadPart(d, w.s2.data() + j0, m)),
                                vm::LoadPart(d, w.s.data() + j0, m)),
                        vm::LoadPart(d, C + j0, m));
        const auto sum = fresh ? hn::Zero(d) : vm::LoadPart(d, row + j0, m);
        auto x = hn::Add(sum, hn::Mul(v, factor));
        if (ad.scaled) x = hn::Mul(x, vm::LoadPart(d, w.scale.data() + j0, m));
        vm::StorePart(d, x, row + j0, m);
    }
}

// The damping of an amplitude (ad) and its Morse shift (am) added to their one row
// in one pass: at each point the same two additions, in that order, as two passes.
template <class D>
HWY_INLINE void AddDampMorse(D d, const GedAdd& ad, const GedAdd& am, bool fresh, std::size_t nb, GedDerivScratch& w)
{
    const std::size_t L = hn::Lanes(d);
    const auto fd = hn::Set(d, ad.factor), fm = hn::Set(d, am.factor);
    const double *E = Tv(w, TvE), *S1 = Tv(w, TvS1), *C = Tv(w, TvCos);
    double* const row = w.rows[ad.k];
    for (std::size_t j0 = 0; j0 < nb; j0 += L) {
        const std::size_t m = nb - j0 < L ? nb - j0 : L;
        const auto e = vm::LoadPart(d, E + j0, m);
        const auto vs2 = vm::LoadPart(d, w.s2.data() + j0, m);
        const auto damp = hn::Mul(hn::Mul(e, vm::LoadPart(d, S1 + j0, m)), vs2);
        const auto morse =
            hn::Mul(hn::Mul(hn::Mul(e, vs2), vm::LoadPart(d, w.s.data() + j0, m)), vm::LoadPart(d, C + j0, m));
        const auto sum = fresh ? hn::Zero(d) : vm::LoadPart(d, row + j0, m);
        auto x = hn::Add(sum, hn::Mul(damp, fd));
        if (ad.scaled) x = hn::Mul(x, vm::LoadPart(d, w.scale.data() + j0, m));
        x = hn::Add(x, hn::Mul(morse, fm));
        if (am.scaled) x = hn::Mul(x, vm::LoadPart(d, w.scale.data() + j0, m));
        vm::StorePart(d, x, row + j0, m);
    }
}

void TermBlock(const GedMolPlan& mp, const std::int64_t* gridIndex, std::size_t nb, GedDerivScratch& w)
{
    const hn::ScalableTag<double> d;
    const std::size_t L = hn::Lanes(d);
    const auto W = hn::Set(d, mp.W);
    const auto half = hn::Set(d, 0.5);  // x * 0.5 is x / 2 to the bit
    // The g-functions at the block's points, read once for all the terms of each.
    for (std::size_t f = 0; f < mp.gfuncs.size(); f++)
        for (std::size_t j0 = 0; j0 < nb; j0 += L) {
            const std::size_t m = nb - j0 < L ? nb - j0 : L;
            const auto g = vm::GridLanes(d, vm::GridModeOf(d, gridIndex + j0, m), mp.gfuncs[f], gridIndex + j0, m);
            vm::StorePart(d, g, w.g.data() + f * GedBlockPoints + j0, m);
        }
    // A term's values at the points of the block, made in one pass over its vectors;
    // then each addition passes over them with its kind fixed, so that the loop over
    // the points does not choose the kind anew at every vector. Every row still gets
    // its additions in the term's order at each point.
    double *E = Tv(w, TvE), *S1 = Tv(w, TvS1), *C = Tv(w, TvCos), *px = Tv(w, TvPx), *ED = Tv(w, TvED);
    for (const GedTermPlan& tp : mp.terms) {
        const double Ls = tp.l * tp.f;
        const double k0 = mp.morse ? tp.a * Ls * Ls * Ls * Ls / 6.0 : tp.a;
        const auto vm0 = hn::Set(d, tp.m);
        const auto nLL = hn::Set(d, -Ls * Ls);
        const auto r = hn::Set(d, tp.r);
        const auto vk0 = hn::Set(d, k0);
        // Products by 1/r: a division costs as much as the rest of a term.
        const auto rr = hn::Set(d, 1.0 / tp.r);
        // The kinds of the term's additions, bit 1 << kind: what the pass keeps.
        unsigned kinds = 0;
        for (std::size_t a = tp.first; a < tp.last; a++) kinds |= 1u << mp.adds[a].kind;
        const bool withCos = (kinds & (1u << GedAddED | 1u << GedAddMorse)) != 0;
        const bool keepE = (kinds & (1u << GedAddDamp | 1u << GedAddMorse)) != 0;
        const bool keepS1 = (kinds & (1u << GedAddDamp | 1u << GedAddE0S1)) != 0;
        const double* gf = w.g.data() + tp.gi * GedBlockPoints;
        // Lanes beyond the block have s = 0, 1/Iat = 0 and g = 0: harmless.
        for (std::size_t j0 = 0; j0 < nb; j0 += L) {
            const std::size_t m = nb - j0 < L ? nb - j0 : L;
            const auto vs = vm::LoadPart(d, w.s.data() + j0, m);
            const auto vs2 = vm::LoadPart(d, w.s2.data() + j0, m);
            const auto vri = vm::LoadPart(d, w.riat.data() + j0, m);
            const auto g = vm::LoadPart(d, gf + j0, m);
            const auto pre = hn::Mul(hn::Mul(vm0, g), vri);
            const auto xq = vm::ExpLanes(d, hn::Mul(hn::Mul(nLL, vs2), half));
            const auto arg = hn::Mul(vs, hn::Sub(r, hn::Mul(vk0, vs2)));
            auto sq = hn::Zero(d), cq = hn::Zero(d);
            if (withCos)
                vm::SinCosLanes(d, arg, sq, cq);
            else
                sq = vm::SinLanes(d, arg);
            const auto p = hn::Mul(pre, xq);
            const auto e = hn::Mul(W, p);
            const auto s1 = hn::Mul(sq, rr);
            vm::StorePart(d, hn::Add(vm::LoadPart(d, w.sm.data() + j0, m), hn::Mul(e, s1)), w.sm.data() + j0, m);
            if (kinds & 1u << GedAddED)
                vm::StorePart(d, hn::Mul(e, hn::Mul(hn::Sub(hn::Mul(vs, cq), s1), rr)), ED + j0, m);
            if (kinds & 1u << GedAddMorse) vm::StorePart(d, cq, C + j0, m);
            if (kinds & 1u << GedAddE0S1) vm::StorePart(d, p, px + j0, m);
            if (keepE) vm::StorePart(d, e, E + j0, m);
            if (keepS1) vm::StorePart(d, s1, S1 + j0, m);
        }
        for (std::size_t a = tp.first; a < tp.last; a++) {
            const GedAdd& ad = mp.adds[a];
            // The first addition to a row of the block stores 0 + x, as the sum from
            // zero would give; the others add.
            const bool fresh = w.fresh[ad.k] != 0;
            w.fresh[ad.k] = 0;
            // An amplitude's damping and Morse shift go to one row in one pass.
            if (ad.kind == GedAddDamp && a + 1 < tp.last && mp.adds[a + 1].kind == GedAddMorse &&
                mp.adds[a + 1].k == ad.k) {
                AddDampMorse(d, ad, mp.adds[a + 1], fresh, nb, w);
                a++;
                continue;
            }
            switch (ad.kind) {
            case GedAddED: AddRow<GedAddED>(d, ad, fresh, nb, w); break;
            case GedAddE0S1: AddRow<GedAddE0S1>(d, ad, fresh, nb, w); break;
            case GedAddDamp: AddRow<GedAddDamp>(d, ad, fresh, nb, w); break;
            case GedAddMorse: AddRow<GedAddMorse>(d, ad, fresh, nb, w); break;
            default: break;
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
