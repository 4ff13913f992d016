// The sums of the normal equations over a tile of GED points, on the processor's
// vector unit.
#pragma once
#include <cstddef>
#include <vector>

// One tile of nb points of the normal equations of n groups, in point order, for the
// rows k0 <= k < k1: the derivatives of point j in x[j * n + l] (group l + 1; only
// l >= k0 is read), its weight w[j] and residual r[j]. For each point and row k,
// with wd = w[j] x[j n + k]:
//     a[k][l - k] += wd * x[j n + l]   (l = k..n-1: the row of alpha from its diagonal)
//     *b[k] += wd * r[j]
// and, when s is not null, s[k][l - k] += (2 wd) * x[j n + l] and *g[k] -= (2 wd) * r[j]
// (the functional's shares). Every sum takes its additions in point order as
// separate products and sums, as the plain loops do, so each value is the same bits
// however the rows are divided.
void NormalTile(std::size_t n, std::size_t k0, std::size_t k1, std::size_t nb, const double* x, const double* w,
                const double* r, double* const* a, double* const* b, double* const* s, double* const* g);

// The rows of alpha divided among at most `parts` workers for `points` points: the
// first row (from 0) of each part, then n. The parts have about equal areas of the
// upper triangle and at least one row each; a problem whose points times triangle
// fall below NormalSplitWork stays in one part, where the hand-over to the workers
// would cost more than the sums.
inline constexpr double NormalSplitWork = 2e5;
std::vector<std::size_t> NormalSplit(std::size_t n, std::size_t parts, std::size_t points);
