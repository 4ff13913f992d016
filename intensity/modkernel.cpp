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
              double* acc, ModGfCache& cache)
{
    const hn::ScalableTag<double> d;
    const std::size_t L = hn::Lanes(d);
    const auto gmax = hn::Set(d, ModMaxTermValue);
    const auto half = hn::Set(d, -0.5);
    auto bad = hn::Lt(hn::Zero(d), hn::Zero(d));
    double* const values = cache.values.data();
    std::uint64_t* const seen = cache.seen.data();
    for (std::size_t j0 = 0; j0 < n; j0 += L) {
        const std::size_t m = n - j0 < L ? n - j0 : L;
        // Lanes beyond the block have s = 0 and g = 0: exp(0) and sin(0), harmless.
        const auto vs = vm::LoadPart(d, s + j0, m);
        const auto vs2 = hn::Mul(vs, vs);
        const auto ea0 = hn::Mul(half, vs2);
        const vm::GridMode mode = vm::GridModeOf(d, k + j0, m);
        const std::uint64_t vec = ++cache.vec;
        auto sum = hn::Zero(d);
        for (std::size_t t = 0; t < nt; t++) {
            const ModTerm& tm = terms[t];
            // Consecutive grid points take one load; other points each g-function's
            // gather once for all the terms that read it.
            hn::Vec<decltype(d)> g;
            if (mode == vm::GridLoad) {
                g = hn::LoadU(d, tm.g + k[j0]);
            } else {
                double* const gv = values + static_cast<std::size_t>(tm.gi) * L;
                if (seen[tm.gi] == vec) {
                    g = hn::LoadU(d, gv);
                } else {
                    g = vm::GridLanes(d, mode, tm.g, k + j0, m);
                    hn::StoreU(g, d, gv);
                    seen[tm.gi] = vec;
                }
            }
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

std::size_t KernelLanes()
{
    return hn::Lanes(hn::ScalableTag<double>());
}
}  // namespace HWY_NAMESPACE
}  // namespace modkernel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <new>
#include <stdexcept>

#include "core/fpenv.h"
#include "intensity/modkernel.h"

namespace modkernel {
HWY_EXPORT(SumBlock);
HWY_EXPORT(KernelLanes);
}  // namespace modkernel

bool ModGfCacheFit(ModGfCache& cache, std::size_t ngf)
{
    const std::size_t lanes = HWY_DYNAMIC_DISPATCH(modkernel::KernelLanes)();
    try {
        if (cache.values.size() < ngf * lanes) cache.values.resize(ngf * lanes);
        if (cache.seen.size() < ngf) cache.seen.resize(ngf, 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

bool ModKernelSum(const ModTerm* terms, std::size_t nt, const std::int64_t* k, const double* s, std::size_t n,
                  double* acc, ModGfCache& cache)
{
    if (n == 0) return false;
    // The library may raise flags in lanes that it then discards, and a bad g value
    // may overflow before the caller refuses it.
    FpTrapsHeld held;
    return HWY_DYNAMIC_DISPATCH(modkernel::SumBlock)(terms, nt, k, s, n, acc, cache);
}
#endif
