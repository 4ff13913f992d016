// The term sum of the molecular intensity at a block of points, on the processor's
// vector unit: the hot loop of every model curve.
#pragma once
#include <cstddef>
#include <cstdint>

#include <vector>

struct ModTerm;

// The g-functions of a molecule at one vector of points whose grid points are not
// consecutive, each gathered by the first term that reads it and then loaded by the
// others: values[gi * lanes ..] for the term's gi, and seen[gi], the vector that
// filled it (vec counts them; 0: none).
struct ModGfCache {
    std::vector<double> values;
    std::vector<std::uint64_t> seen;
    std::uint64_t vec = 0;
};

// Room in the cache for ngf g-functions; false when there is no memory for it.
bool ModGfCacheFit(ModGfCache& cache, std::size_t ngf);

// acc[j] = sum over the nt terms in order of (c g(k[j])) exp(-s^2 u2 / 2)
// sin(s (ra - q s^2)) at the points j < n (no more than ModBlockPoints) with s
// values s[j] and grid points k[j] (negative: g = 0, for s = 0). The exponential and
// sine are those of VecExp and VecSin, lane for lane, so each sum is the same bits as
// the sum of their results, whatever the block. The traps are held for the call.
// true when some g value read lies outside +-ModMaxTermValue (or is not a number):
// the sums are then of no use.
// cache has room for the g-functions that the terms' gi name (ModGfCacheFit).
bool ModKernelSum(const ModTerm* terms, std::size_t nt, const std::int64_t* k, const double* s, std::size_t n,
                  double* acc, ModGfCache& cache);
