// The refinement's term sums: each term passes once over the vectors of points of a
// block with the arguments, exponential, sine and cosine in registers, adding to the
// model sums and keeping the values that its additions take, then once for each row
// it adds to; the model sums, the term's values and the derivative rows, one per
// group, stay in the cache for the block. Compiled once per instruction set
// (foreach_target includes this file again for each) and dispatched at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "refine/gedkernel.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "numerics/veclanes-inl.h"
#include "refine/gedsmsderiv.h"

HWY_BEFORE_NAMESPACE();
namespace gedkernel {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
namespace vm = vecmath::HWY_NAMESPACE;

// The values that a term adds to its rows at the block's points, one array of w.term
// (GedBlockPoints apart) for each kind of addition that the term makes, indexed by
// the kind: E D = E (s cos - S1) / r, E0 S1 = E S1 / W, E S1 s^2 and E s^3 cos.
static_assert(GedAddMorse + 1 == GedTermValues);

inline double* Tv(GedDerivScratch& w, int kind)
{
    return w.term.data() + static_cast<std::size_t>(kind) * GedBlockPoints;
}

// One addition of a term to its row over the block: row = (fresh ? 0 : row) + v
// factor, times Scale when scaled.
template <class D>
HWY_INLINE void AddRow(D d, const GedAdd& ad, bool fresh, std::size_t nb, GedDerivScratch& w)
{
    const std::size_t L = hn::Lanes(d);
    const auto factor = hn::Set(d, ad.factor);
    const double* v = Tv(w, ad.kind);
    double* const row = w.rows[ad.k];
    for (std::size_t j0 = 0; j0 < nb; j0 += L) {
        const std::size_t m = nb - j0 < L ? nb - j0 : L;
        const auto sum = fresh ? hn::Zero(d) : vm::LoadPart(d, row + j0, m);
        auto x = hn::Add(sum, hn::Mul(vm::LoadPart(d, v + j0, m), factor));
        if (ad.scaled) x = hn::Mul(x, vm::LoadPart(d, w.scale.data() + j0, m));
        vm::StorePart(d, x, row + j0, m);
    }
}

// Two additions of a term to one row (an amplitude's damping and Morse shift) in one
// pass: at each point the same two additions, in that order, as two passes.
template <class D>
HWY_INLINE void AddRowTwice(D d, const GedAdd& a1, const GedAdd& a2, bool fresh, std::size_t nb, GedDerivScratch& w)
{
    const std::size_t L = hn::Lanes(d);
    const auto f1 = hn::Set(d, a1.factor), f2 = hn::Set(d, a2.factor);
    const double *v1 = Tv(w, a1.kind), *v2 = Tv(w, a2.kind);
    double* const row = w.rows[a1.k];
    for (std::size_t j0 = 0; j0 < nb; j0 += L) {
        const std::size_t m = nb - j0 < L ? nb - j0 : L;
        const auto sum = fresh ? hn::Zero(d) : vm::LoadPart(d, row + j0, m);
        auto x = hn::Add(sum, hn::Mul(vm::LoadPart(d, v1 + j0, m), f1));
        if (a1.scaled) x = hn::Mul(x, vm::LoadPart(d, w.scale.data() + j0, m));
        x = hn::Add(x, hn::Mul(vm::LoadPart(d, v2 + j0, m), f2));
        if (a2.scaled) x = hn::Mul(x, vm::LoadPart(d, w.scale.data() + j0, m));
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
    // then each addition passes over them, so that the loop over the points does not
    // choose the kind anew at every vector and a value that several groups of the
    // term take (the distance derivative of each geometry parameter) is made once.
    // Every row still gets its additions in the term's order at each point.
    double *ED = Tv(w, GedAddED), *E0S1 = Tv(w, GedAddE0S1), *Damp = Tv(w, GedAddDamp), *Morse = Tv(w, GedAddMorse);
    for (const GedTermPlan& tp : mp.terms) {
        const double Ls = tp.l * tp.f;
        const double k0 = mp.morse ? tp.a * Ls * Ls * Ls * Ls / 6.0 : tp.a;
        const auto vm0 = hn::Set(d, tp.m);
        const auto nLL = hn::Set(d, -Ls * Ls);
        const auto r = hn::Set(d, tp.r);
        const auto vk0 = hn::Set(d, k0);
        // Products by 1/r: a division costs as much as the rest of a term.
        const auto rr = hn::Set(d, 1.0 / tp.r);
        // The kinds of the term's additions, bit 1 << kind.
        unsigned kinds = 0;
        for (std::size_t a = tp.first; a < tp.last; a++) kinds |= 1u << mp.adds[a].kind;
        const bool withCos = (kinds & (1u << GedAddED | 1u << GedAddMorse)) != 0;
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
            const auto px = hn::Mul(pre, xq);
            const auto E = hn::Mul(W, px);
            const auto S1 = hn::Mul(sq, rr);
            const auto ES1 = hn::Mul(E, S1);
            vm::StorePart(d, hn::Add(vm::LoadPart(d, w.sm.data() + j0, m), ES1), w.sm.data() + j0, m);
            if (kinds & 1u << GedAddED)
                vm::StorePart(d, hn::Mul(E, hn::Mul(hn::Sub(hn::Mul(vs, cq), S1), rr)), ED + j0, m);
            if (kinds & 1u << GedAddE0S1) vm::StorePart(d, hn::Mul(px, S1), E0S1 + j0, m);
            if (kinds & 1u << GedAddDamp) vm::StorePart(d, hn::Mul(ES1, vs2), Damp + j0, m);
            if (kinds & 1u << GedAddMorse)
                vm::StorePart(d, hn::Mul(hn::Mul(hn::Mul(E, vs2), vs), cq), Morse + j0, m);
        }
        for (std::size_t a = tp.first; a < tp.last; a++) {
            const GedAdd& ad = mp.adds[a];
            // The first addition to a row of the block stores 0 + x, as the sum from
            // zero would give; the others add.
            const bool fresh = w.fresh[ad.k] != 0;
            w.fresh[ad.k] = 0;
            if (a + 1 < tp.last && mp.adds[a + 1].k == ad.k) {
                AddRowTwice(d, ad, mp.adds[a + 1], fresh, nb, w);
                a++;
            } else {
                AddRow(d, ad, fresh, nb, w);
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
