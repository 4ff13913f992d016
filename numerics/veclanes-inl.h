// Exponential, sine and cosine of one vector of doubles in registers, for kernels
// compiled once per instruction set (foreach_target): the vector routine of Highway's
// contrib math where it holds its accuracy, the scalar C library routine in a lane out
// of that range. Each lane depends on its own argument only, so a kernel that calls
// these gives the same bits as VecExp, VecSin and VecCos of the same arguments.
// The caller holds the floating-point traps: the library's reduction converts every
// lane to an integer, an invalid operation for lanes far out of range that it then
// discards.
//
// A per-target header: included once for each target, after foreach_target.h.
#if defined(VORN_NUMERICS_VECLANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VORN_NUMERICS_VECLANES_INL_H_
#undef VORN_NUMERICS_VECLANES_INL_H_
#else
#define VORN_NUMERICS_VECLANES_INL_H_
#endif

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace vecmath {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The ranges within which the library's routines hold their accuracy; Exp above its
// bound overflows in any case.
constexpr double ExpMax = 706.0;
constexpr double TrigMax = 39000.0;

enum Fn { FnExp, FnSin, FnCos };

template <Fn F>
inline bool InRange(double x)
{
    return F == FnExp ? std::isfinite(x) && x <= ExpMax : std::fabs(x) <= TrigMax;
}

template <Fn F>
inline double Scalar(double x)
{
    return F == FnExp ? std::exp(x) : F == FnSin ? std::sin(x) : std::cos(x);
}

// F of every lane of v: the vector result where the argument is in range, the scalar
// routine in the other lanes (a NaN argument is out of range).
template <Fn F, class D>
HWY_INLINE hn::Vec<D> Lanes(D d, hn::Vec<D> v)
{
    const auto ok = F == FnExp ? hn::And(hn::IsFinite(v), hn::Le(v, hn::Set(d, ExpMax)))
                               : hn::Le(hn::Abs(v), hn::Set(d, TrigMax));
    const auto r = F == FnExp ? hn::Exp(d, v) : F == FnSin ? hn::Sin(d, v) : hn::Cos(d, v);
    if (HWY_LIKELY(hn::AllTrue(d, ok))) return r;
    HWY_ALIGN double x[HWY_MAX_BYTES / sizeof(double)];
    HWY_ALIGN double y[HWY_MAX_BYTES / sizeof(double)];
    hn::Store(v, d, x);
    hn::Store(r, d, y);
    for (std::size_t k = 0; k < hn::Lanes(d); k++)
        if (!InRange<F>(x[k])) y[k] = Scalar<F>(x[k]);
    return hn::Load(d, y);
}

template <class D>
HWY_INLINE hn::Vec<D> ExpLanes(D d, hn::Vec<D> v)
{
    return Lanes<FnExp>(d, v);
}

template <class D>
HWY_INLINE hn::Vec<D> SinLanes(D d, hn::Vec<D> v)
{
    return Lanes<FnSin>(d, v);
}

template <class D>
HWY_INLINE hn::Vec<D> CosLanes(D d, hn::Vec<D> v)
{
    return Lanes<FnCos>(d, v);
}

// Sine and cosine of the same lanes, with one look at the range for both.
template <class D>
HWY_INLINE void SinCosLanes(D d, hn::Vec<D> v, hn::Vec<D>& sn, hn::Vec<D>& cs)
{
    sn = hn::Sin(d, v);
    cs = hn::Cos(d, v);
    if (HWY_LIKELY(hn::AllTrue(d, hn::Le(hn::Abs(v), hn::Set(d, TrigMax))))) return;
    sn = Lanes<FnSin>(d, v);
    cs = Lanes<FnCos>(d, v);
}

// The first n lanes of p (n <= the lanes of d), the others 0: the tail of a block
// without reading past its end.
template <class D>
HWY_INLINE hn::Vec<D> LoadPart(D d, const double* p, std::size_t n)
{
    if (n == hn::Lanes(d)) return hn::LoadU(d, p);
    HWY_ALIGN double x[HWY_MAX_BYTES / sizeof(double)] = {};
    for (std::size_t k = 0; k < n; k++) x[k] = p[k];
    return hn::Load(d, x);
}

// Stores the first n lanes of v into p, without writing past them.
template <class D>
HWY_INLINE void StorePart(D d, hn::Vec<D> v, double* p, std::size_t n)
{
    if (n == hn::Lanes(d)) return hn::StoreU(v, d, p);
    HWY_ALIGN double x[HWY_MAX_BYTES / sizeof(double)];
    hn::Store(v, d, x);
    for (std::size_t k = 0; k < n; k++) p[k] = x[k];
}

// How the lanes of one vector of points read a function on the molecule's grid:
// consecutive indices, as the points of a curve usually are, take one load; other
// full vectors of valid indices a gather; the rest one lane at a time.
enum GridMode { GridLoad, GridGather, GridFill };

// The mode for grid indices k[0..n) (negative where a lane reads nothing).
template <class D>
HWY_INLINE GridMode GridModeOf(D d, const std::int64_t* k, std::size_t n)
{
    if (n != hn::Lanes(d)) return GridFill;
    bool consecutive = true, valid = true;
    for (std::size_t j = 0; j < n; j++) {
        consecutive = consecutive && k[j] == k[0] + static_cast<std::int64_t>(j);
        valid = valid && k[j] >= 0;
    }
    return !valid ? GridFill : consecutive ? GridLoad : GridGather;
}

// g[k[j]] for the first n lanes, 0 in the lanes where k[j] < 0 and beyond n.
template <class D>
HWY_INLINE hn::Vec<D> GridLanes(D d, GridMode mode, const double* g, const std::int64_t* k, std::size_t n)
{
    if (mode == GridLoad) return hn::LoadU(d, g + k[0]);
    if (mode == GridGather) return hn::GatherIndex(d, g, hn::LoadU(hn::RebindToSigned<D>(), k));
    HWY_ALIGN double x[HWY_MAX_BYTES / sizeof(double)] = {};
    for (std::size_t j = 0; j < n; j++)
        if (k[j] >= 0) x[j] = g[k[j]];
    return hn::Load(d, x);
}
}  // namespace HWY_NAMESPACE
}  // namespace vecmath
HWY_AFTER_NAMESPACE();

#endif
