// The term sum, fused: each vector of points passes over all terms with its
// arguments, exponentials, sines and sums in registers, so that no argument goes
// through memory and the traps are held once per block. Compiled once per
// instruction set (foreach_target includes this file again for each) and dispatched
// at run time, as the vector math it calls.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "intensity/modkernel.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "intensity/modint.h"
#include "numerics/veclanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace modkernel {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
namespace vm = vecmath::HWY_NAMESPACE;

bool SumBlock(const ModTerm* terms, std::size_t nt, const std::int64_t* k, const double* s, std::size_t n,
              double* acc)
{
    const hn::ScalableTag<double> d;
    const std::size_t L = hn::Lanes(d);
    const auto gmax = hn::Set(d, ModMaxTermValue);
    const auto half = hn::Set(d, -0.5);
    auto bad = hn::Lt(hn::Zero(d), hn::Zero(d));
    for (std::size_t j0 = 0; j0 < n; j0 += L) {
        const std::size_t m = n - j0 < L ? n - j0 : L;
        // Lanes beyond the block have s = 0 and g = 0: exp(0) and sin(0), harmless.
        const auto vs = vm::LoadPart(d, s + j0, m);
        const auto vs2 = hn::Mul(vs, vs);
        const auto ea0 = hn::Mul(half, vs2);
        const vm::GridMode mode = vm::GridModeOf(d, k + j0, m);
        auto sum = hn::Zero(d);
        for (std::size_t t = 0; t < nt; t++) {
            const ModTerm& tm = terms[t];
            const auto g = vm::GridLanes(d, mode, tm.g, k + j0, m);
            bad = hn::Or(bad, hn::Not(hn::Le(hn::Abs(g), gmax)));
            const auto cg = hn::Mul(hn::Set(d, tm.c), g);
            const auto e = vm::ExpLanes(d, hn::Mul(ea0, hn::Set(d, tm.u2)));
            const auto sn = vm::SinLanes(d, hn::Mul(vs, hn::Sub(hn::Set(d, tm.ra), hn::Mul(hn::Set(d, tm.q), vs2))));
            sum = hn::Add(sum, hn::Mul(hn::Mul(cg, e), sn));
        }
        vm::StorePart(d, sum, acc + j0, m);
    }
    return !hn::AllFalse(d, bad);
}
}  // namespace HWY_NAMESPACE
}  // namespace modkernel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "core/fpenv.h"
#include "intensity/modkernel.h"

namespace modkernel {
HWY_EXPORT(SumBlock);
}  // namespace modkernel

bool ModKernelSum(const ModTerm* terms, std::size_t nt, const std::int64_t* k, const double* s, std::size_t n,
                  double* acc)
{
    if (n == 0) return false;
    // The library may raise flags in lanes that it then discards, and a bad g value
    // may overflow before the caller refuses it.
    FpTrapsHeld held;
    return HWY_DYNAMIC_DISPATCH(modkernel::SumBlock)(terms, nt, k, s, n, acc);
}
#endif
