// The sums of the normal equations over a tile of GED points, on the processor's
// vector unit.
#pragma once
#include <cstddef>

// One tile of nb points of the normal equations of n groups, in point order: the
// derivatives of point j in x[j * n + k] (group k + 1), its weight w[j] and residual
// r[j]. For each point and each k, with wd = w[j] x[j n + k]:
//     a[k][l - k] += wd * x[j n + l]   (l = k..n-1: the row of alpha from its diagonal)
//     *b[k] += wd * r[j]
// and, when s is not null, s[k][l - k] += (2 wd) * x[j n + l] and *g[k] -= (2 wd) * r[j]
// (the functional's shares). Every sum takes its additions in point order as
// separate products and sums, as the plain loops do, so each value is the same bits.
void NormalTile(std::size_t n, std::size_t nb, const double* x, const double* w, const double* r,
                double* const* a, double* const* b, double* const* s, double* const* g);
