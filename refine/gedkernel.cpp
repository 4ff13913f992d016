// The refinement's term sums: each term passes once over the vectors of points of a
// block with the arguments, exponential, sine and cosine in registers, adding to the
// model sums and keeping the values that its additions take, then once for each row
// it adds to; the model sums, the term's values and the derivative rows, one per
// group, stay in the cache for the block (but for a row's final store, which goes
// past it). Compiled once per instruction set (foreach_target includes this file
// again for each) and dispatched at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "refine/gedkernel.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h

#include <hwy/highway.h>

#include <atomic>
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

// One or two additions of a term to one row over the block (two: an amplitude's
// damping and Morse shift): row = (fresh ? 0 : row) + v1 f1 [+ v2 f2], times Scale
// when scaled, at each point the additions in that order. Whole vectors in a loop of
// their own and the kind of the pass fixed at compile time, so that the loop is the
// few loads, products and the store (choosing them at each vector took as long as
// the additions themselves).
// Stream: the row's last write of the block, stored past the caches (see
// GedDerivScratch::stream).
template <bool Fresh, bool Scaled, bool Two, bool Stream = false, class D>
HWY_INLINE void AddRowAs(D d, const double* v1, double f1, const double* v2, double f2, const double* scale,
                         double* row, std::size_t nb)
{
    const std::size_t L = hn::Lanes(d);
    const auto vf1 = hn::Set(d, f1), vf2 = hn::Set(d, f2);
    const auto add = [&](auto sum, auto x1, auto x2, auto sc) {
        auto x = hn::Add(sum, hn::Mul(x1, vf1));
        if (Two) x = hn::Add(x, hn::Mul(x2, vf2));
        return Scaled ? hn::Mul(x, sc) : x;
    };
    std::size_t j0 = 0;
    for (; j0 + L <= nb; j0 += L) {
        const auto sum = Fresh ? hn::Zero(d) : hn::LoadU(d, row + j0);
        const auto x2 = Two ? hn::LoadU(d, v2 + j0) : hn::Zero(d);
        const auto sc = Scaled ? hn::LoadU(d, scale + j0) : hn::Zero(d);
        if constexpr (Stream)
            hn::Stream(add(sum, hn::LoadU(d, v1 + j0), x2, sc), d, row + j0);
        else
            hn::StoreU(add(sum, hn::LoadU(d, v1 + j0), x2, sc), d, row + j0);
    }
    if (j0 == nb) return;
    const std::size_t m = nb - j0;
    const auto sum = Fresh ? hn::Zero(d) : vm::LoadPart(d, row + j0, m);
    const auto x2 = Two ? vm::LoadPart(d, v2 + j0, m) : hn::Zero(d);
    const auto sc = Scaled ? vm::LoadPart(d, scale + j0, m) : hn::Zero(d);
    vm::StorePart(d, add(sum, vm::LoadPart(d, v1 + j0, m), x2, sc), row + j0, m);
}

// The additions a1 and, when a2 is not null, a2 (of the same row; a1 is then not the
// last addition of its group, so not scaled) of a term.
template <class D>
HWY_INLINE void AddRow(D d, const GedAdd& a1, const GedAdd* a2, bool fresh, std::size_t nb, GedDerivScratch& w)
{
    const double* v1 = Tv(w, a1.kind);
    const double* v2 = a2 ? Tv(w, a2->kind) : nullptr;
    const double f1 = a1.factor, f2 = a2 ? a2->factor : 0.0;
    const double* sc = w.scale.data();
    double* const row = w.rows[a1.k];
    const bool scaled = a2 ? a2->scaled : a1.scaled;
    // A row that this addition both begins and ends: nothing of the block reads it
    // again, so its lines need not be read in first nor kept.
    if (fresh && scaled && w.stream && reinterpret_cast<std::uintptr_t>(row) % (hn::Lanes(d) * sizeof(double)) == 0)
        return a2 ? AddRowAs<true, true, true, true>(d, v1, f1, v2, f2, sc, row, nb)
                  : AddRowAs<true, true, false, true>(d, v1, f1, v2, f2, sc, row, nb);
    switch ((fresh ? 1 : 0) | (scaled ? 2 : 0) | (a2 ? 4 : 0)) {
    case 0: return AddRowAs<false, false, false>(d, v1, f1, v2, f2, sc, row, nb);
    case 1: return AddRowAs<true, false, false>(d, v1, f1, v2, f2, sc, row, nb);
    case 2: return AddRowAs<false, true, false>(d, v1, f1, v2, f2, sc, row, nb);
    case 3: return AddRowAs<true, true, false>(d, v1, f1, v2, f2, sc, row, nb);
    case 4: return AddRowAs<false, false, true>(d, v1, f1, v2, f2, sc, row, nb);
    case 5: return AddRowAs<true, false, true>(d, v1, f1, v2, f2, sc, row, nb);
    case 6: return AddRowAs<false, true, true>(d, v1, f1, v2, f2, sc, row, nb);
    default: return AddRowAs<true, true, true>(d, v1, f1, v2, f2, sc, row, nb);
    }
}

void TermBlock(const GedMolPlan& mp, const std::int64_t* gridIndex, std::size_t nb, GedDerivScratch& w)
{
    const hn::ScalableTag<double> d;
    const std::size_t L = hn::Lanes(d);
    const auto W = hn::Set(d, mp.W);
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
        // -L^2 s^2 / 2 as (-L^2 / 2) s^2: halving is exact, so the product is the
        // same double (its exponential the same where a tiny or huge argument could
        // round otherwise: 1 and 0).
        const auto nLLh = hn::Set(d, -Ls * Ls * 0.5);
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
            const auto xq = vm::ExpLanes(d, hn::Mul(nLLh, vs2));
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
            if (a + 1 < tp.last && mp.adds[a + 1].k == ad.k && !ad.scaled) {
                AddRow(d, ad, &mp.adds[a + 1], fresh, nb, w);
                a++;
            } else {
                AddRow(d, ad, nullptr, fresh, nb, w);
            }
        }
    }
    // Streamed stores are weakly ordered: done before the rows reach another thread.
    std::atomic_thread_fence(std::memory_order_seq_cst);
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
