// Exponential and sine of blocks of doubles through Highway's contrib math (Google's
// Highway library, hwy/contrib/math: Cody-Waite reduction and minimax polynomials),
// compiled once per instruction set and dispatched at run time to the widest the
// processor has. Every lane is computed alike, so a result does not depend on where
// its argument falls in a block. Chosen over SLEEF by measurement: the same accuracy class for our
// arguments, the sine two to three times faster on one instruction set, and its own
// dispatch.
//
// Highway compiles this file once per target: foreach_target.h includes it again
// with HWY_TARGET set to each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "numerics/vecmath.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h

#include <hwy/highway.h>

#include <cstddef>

#include "numerics/veclanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vecmath {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One vector of lanes from x into y; false when a result is not finite.
template <Fn F, class D>
bool Vector(D d, const double* x, double* y)
{
    const auto r = Lanes<F>(d, hn::LoadU(d, x));
    hn::StoreU(r, d, y);
    return hn::AllTrue(d, hn::IsFinite(r));
}

template <Fn F>
int Block(const double* x, double* y, std::size_t n)
{
    const hn::ScalableTag<double> d;
    const std::size_t L = hn::Lanes(d);
    bool finite = true;
    std::size_t i = 0;
    for (; i + L <= n; i += L) finite = Vector<F>(d, x + i, y + i) && finite;
    if (i < n) {
        // The last lanes are padded with 0, whose exponential, sine and cosine are
        // harmless.
        HWY_ALIGN double in[HWY_MAX_BYTES / sizeof(double)] = {};
        HWY_ALIGN double out[HWY_MAX_BYTES / sizeof(double)] = {};
        for (std::size_t k = i; k < n; k++) in[k - i] = x[k];
        finite = Vector<F>(d, in, out) && finite;
        for (std::size_t k = i; k < n; k++) y[k] = out[k - i];
    }
    return finite ? 0 : 1;
}

int ExpBlock(const double* x, double* y, std::size_t n)
{
    return Block<FnExp>(x, y, n);
}

int SinBlock(const double* x, double* y, std::size_t n)
{
    return Block<FnSin>(x, y, n);
}

int CosBlock(const double* x, double* y, std::size_t n)
{
    return Block<FnCos>(x, y, n);
}

const char* TargetName()
{
    return hwy::TargetName(HWY_TARGET);
}
}  // namespace HWY_NAMESPACE
}  // namespace vecmath
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "core/fpenv.h"
#include "numerics/vecmath.h"

namespace vecmath {
HWY_EXPORT(ExpBlock);
HWY_EXPORT(SinBlock);
HWY_EXPORT(CosBlock);
HWY_EXPORT(TargetName);
}  // namespace vecmath

// The traps are held: the library's reduction converts any lane to an integer first
// (an invalid operation for lanes far out of range, which it then discards), and an
// overflowing scalar lane must come back as infinity for the caller's check.
int VecExpInHold(const double* x, double* y, std::size_t n)
{
    return n == 0 ? 0 : HWY_DYNAMIC_DISPATCH(vecmath::ExpBlock)(x, y, n);
}

int VecSinInHold(const double* x, double* y, std::size_t n)
{
    return n == 0 ? 0 : HWY_DYNAMIC_DISPATCH(vecmath::SinBlock)(x, y, n);
}

int VecCosInHold(const double* x, double* y, std::size_t n)
{
    return n == 0 ? 0 : HWY_DYNAMIC_DISPATCH(vecmath::CosBlock)(x, y, n);
}

int VecExp(const double* x, double* y, std::size_t n)
{
    FpTrapsHeld held;
    return VecExpInHold(x, y, n);
}

int VecSin(const double* x, double* y, std::size_t n)
{
    FpTrapsHeld held;
    return VecSinInHold(x, y, n);
}

int VecCos(const double* x, double* y, std::size_t n)
{
    FpTrapsHeld held;
    return VecCosInHold(x, y, n);
}

const char* VecMathTarget()
{
    return HWY_DYNAMIC_DISPATCH(vecmath::TargetName)();
}
#endif
