// Exponential and sine of blocks of doubles through Highway's contrib math (Google's
// Highway library, hwy/contrib/math: Cody-Waite reduction and minimax polynomials),
// compiled once per instruction set and dispatched at run time to the widest the
// processor has. Chosen over SLEEF by measurement: the same accuracy class for our
// arguments, the sine two to three times faster on one instruction set, and its own
// dispatch.
//
// Highway compiles this file once per target: foreach_target.h includes it again
// with HWY_TARGET set to each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "numerics/vecmath.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include <cmath>
#include <cstddef>

HWY_BEFORE_NAMESPACE();
namespace vecmath {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The ranges within which the library's routines hold their accuracy; Exp above its
// bound overflows in any case.
constexpr double ExpMax = 706.0;
constexpr double SinMax = 39000.0;

// One vector of lanes from x into y; lanes that are out of range or not finite send
// the whole vector to the scalar routine. false when a result is not finite.
template <bool Sine, class D>
bool Lanes(D d, const double* x, double* y)
{
    const auto v = hn::LoadU(d, x);
    const bool inRange = Sine ? hn::AllTrue(d, hn::Le(hn::Abs(v), hn::Set(d, SinMax)))
                              : hn::AllTrue(d, hn::And(hn::IsFinite(v), hn::Le(v, hn::Set(d, ExpMax))));
    if (inRange) {
        const auto r = Sine ? hn::Sin(d, v) : hn::Exp(d, v);
        hn::StoreU(r, d, y);
        return hn::AllTrue(d, hn::IsFinite(r));
    }
    bool finite = true;
    for (std::size_t k = 0; k < hn::Lanes(d); k++) {
        y[k] = Sine ? std::sin(x[k]) : std::exp(x[k]);
        finite = finite && std::isfinite(y[k]);
    }
    return finite;
}

template <bool Sine>
int Block(const double* x, double* y, std::size_t n)
{
    const hn::ScalableTag<double> d;
    const std::size_t L = hn::Lanes(d);
    bool finite = true;
    std::size_t i = 0;
    for (; i + L <= n; i += L) finite = Lanes<Sine>(d, x + i, y + i) && finite;
    if (i < n) {
        // The last lanes are padded with 0, whose exponential and sine are harmless.
        HWY_ALIGN double in[HWY_MAX_BYTES / sizeof(double)] = {};
        HWY_ALIGN double out[HWY_MAX_BYTES / sizeof(double)] = {};
        for (std::size_t k = i; k < n; k++) in[k - i] = x[k];
        finite = Lanes<Sine>(d, in, out) && finite;
        for (std::size_t k = i; k < n; k++) y[k] = out[k - i];
    }
    return finite ? 0 : 1;
}

int ExpBlock(const double* x, double* y, std::size_t n)
{
    return Block<false>(x, y, n);
}

int SinBlock(const double* x, double* y, std::size_t n)
{
    return Block<true>(x, y, n);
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
HWY_EXPORT(TargetName);
}  // namespace vecmath

// The traps are held: the library's reduction converts any lane to an integer first
// (an invalid operation for lanes far out of range, which it then discards), and an
// overflowing scalar lane must come back as infinity for the caller's check.
int VecExp(const double* x, double* y, std::size_t n)
{
    if (n == 0) return 0;
    FpTrapsHeld held;
    return HWY_DYNAMIC_DISPATCH(vecmath::ExpBlock)(x, y, n);
}

int VecSin(const double* x, double* y, std::size_t n)
{
    if (n == 0) return 0;
    FpTrapsHeld held;
    return HWY_DYNAMIC_DISPATCH(vecmath::SinBlock)(x, y, n);
}

const char* VecMathTarget()
{
    return HWY_DYNAMIC_DISPATCH(vecmath::TargetName)();
}
#endif
