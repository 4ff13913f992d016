// The term sum as the intensity code first made it, for the tests of the fused
// kernel: the arguments of a block in arrays, the exponentials and sines of the
// arrays through VecExp and VecSin, then the sums in term order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "intensity/modint.h"
#include "numerics/vecmath.h"

// acc[j] for the points j with s values s[j] and grid points k[j] (negative: g = 0).
template <class Terms>
std::vector<double> ModReferenceSum(const Terms& terms, const std::int64_t* k, const double* s, std::size_t n)
{
    std::vector<double> acc(n, 0.0), cg(n), ea(n), sa(n);
    for (const ModTerm& t : terms) {
        for (std::size_t j = 0; j < n; j++) {
            const double s2 = s[j] * s[j];
            cg[j] = t.c * (k[j] < 0 ? 0.0 : t.g[k[j]]);
            ea[j] = -0.5 * s2 * t.u2;
            sa[j] = s[j] * (t.ra - t.q * s2);
        }
        VecExp(ea.data(), ea.data(), n);
        VecSin(sa.data(), sa.data(), n);
        for (std::size_t j = 0; j < n; j++) acc[j] += cg[j] * ea[j] * sa[j];
    }
    return acc;
}
