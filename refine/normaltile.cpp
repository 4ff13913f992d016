// The normal equations' sums over a tile of points: the rows of alpha grow by a
// multiple of the point's derivatives, contiguous in the tile, so that they go a
// vector at a time. Compiled once per instruction set (foreach_target includes this
// file again for each) and dispatched at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "refine/normaltile.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h

#include <hwy/highway.h>

#include <cstddef>

HWY_BEFORE_NAMESPACE();
namespace normaltile {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// row[i] += f * x[i] for i < len: a product and a sum each, as in the scalar loop.
HWY_INLINE void AddMultiple(double* HWY_RESTRICT row, const double* HWY_RESTRICT x, double f, std::size_t len)
{
    // Four lanes at most: the rows of a refinement of a few dozen groups are short,
    // and narrower vectors leave fewer points to the scalar tail.
    const hn::CappedTag<double, 4> d;
    const std::size_t L = hn::Lanes(d);
    const auto vf = hn::Set(d, f);
    std::size_t i = 0;
    for (; i + L <= len; i += L)
        hn::StoreU(hn::Add(hn::LoadU(d, row + i), hn::Mul(vf, hn::LoadU(d, x + i))), d, row + i);
    for (; i < len; i++) row[i] += f * x[i];
}

void Tile(std::size_t n, std::size_t k0, std::size_t k1, std::size_t nb, const double* x, const double* w,
          const double* r, double* const* a, double* const* b, double* const* s, double* const* g)
{
    for (std::size_t j = 0; j < nb; j++) {
        const double* xj = x + j * n;
        for (std::size_t k = k0; k < k1; k++) {
            const double wd = w[j] * xj[k];
            AddMultiple(a[k], xj + k, wd, n - k);
            *b[k] += wd * r[j];
            if (s) {
                const double t = 2.0 * wd;
                AddMultiple(s[k], xj + k, t, n - k);
                *g[k] -= t * r[j];
            }
        }
    }
}
}  // namespace HWY_NAMESPACE
}  // namespace normaltile
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "refine/normaltile.h"

#include <algorithm>

namespace normaltile {
HWY_EXPORT(Tile);
}  // namespace normaltile

void NormalTile(std::size_t n, std::size_t k0, std::size_t k1, std::size_t nb, const double* x, const double* w,
                const double* r, double* const* a, double* const* b, double* const* s, double* const* g)
{
    if (k0 >= k1 || k1 > n || nb == 0) return;
    HWY_DYNAMIC_DISPATCH(normaltile::Tile)(n, k0, k1, nb, x, w, r, a, b, s, g);
}

std::vector<std::size_t> NormalSplit(std::size_t n, std::size_t parts, std::size_t points)
{
    const double area = 0.5 * static_cast<double>(n) * static_cast<double>(n + 1);
    const std::size_t split =
        area * static_cast<double>(points) < NormalSplitWork ? 1 : std::max<std::size_t>(1, std::min(parts, n));
    std::vector<std::size_t> cut{0};
    std::size_t k = 0;
    double done = 0.0;
    for (std::size_t i = 0; i + 1 < split; i++) {
        // Rows up to this part's share of the triangle, at least one, and one left for
        // each part after it.
        const double until = area * static_cast<double>(i + 1) / static_cast<double>(split);
        const std::size_t first = k, last = n - (split - 1 - i);
        while (k < last && (k == first || done + static_cast<double>(n - k) <= until)) {
            done += static_cast<double>(n - k);
            k++;
        }
        cut.push_back(k);
    }
    cut.push_back(n);
    return cut;
}
#endif
