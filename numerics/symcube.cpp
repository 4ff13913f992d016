// Transformation of a fully symmetric rank-three tensor by one index at a time.
#include "numerics/symcube.h"

#include <cstddef>
#include <vector>

namespace {
// Position of the pair (y, z), y >= z, in a packed lower triangle.
inline std::size_t PairIndex(long y, long z)
{
    return static_cast<std::size_t>(y * (y + 1) / 2 + z);
}

inline std::size_t Sym(long y, long z)
{
    return y >= z ? PairIndex(y, z) : PairIndex(z, y);
}
} // namespace

void symcube_transform(const double* in, long n, const double* t, long m, double* out)
{
    if (m <= 0) return;
    for (long e = 0; e < symcube_count(m); e++) out[e] = 0.0;
    if (n <= 0) return;
    // Columns of t as rows, each contiguous, and which of them are not zero.
    std::vector<double> tt(static_cast<std::size_t>(n * m));
    std::vector<char> live(static_cast<std::size_t>(m), 0);
    for (long x = 0; x < n; x++)
        for (long a = 0; a < m; a++) {
            const double v = t[x * m + a];
            tt[static_cast<std::size_t>(a * n + x)] = v;
            if (v != 0.0) live[static_cast<std::size_t>(a)] = 1;
        }
    std::vector<double> t1(static_cast<std::size_t>(n * (n + 1) / 2));
    std::vector<double> t2(static_cast<std::size_t>(n));
    for (long a = 0; a < m; a++) {
        if (!live[static_cast<std::size_t>(a)]) continue;
        const double* ta = &tt[static_cast<std::size_t>(a * n)];
        // First index: t1(y, z) = sum over x of in(x, y, z) t[x][a], over y >= z.
        // Each stored element meets every distinct value of its indices once as x.
        for (double& v : t1) v = 0.0;
        const double* p = in;
        for (long i = 0; i < n; i++)
            for (long j = 0; j <= i; j++)
                for (long k = 0; k <= j; k++) {
                    const double v = *p++;
                    if (v == 0.0) continue;
                    t1[PairIndex(j, k)] += v * ta[i];
                    if (j != i) t1[PairIndex(i, k)] += v * ta[j];
                    if (k != j) t1[PairIndex(i, j)] += v * ta[k];
                }
        for (long b = 0; b <= a; b++) {
            if (!live[static_cast<std::size_t>(b)]) continue;
            const double* tb = &tt[static_cast<std::size_t>(b * n)];
            // Second index: t2(z) = sum over y of t1(y, z) t[y][b].
            for (long z = 0; z < n; z++) {
                double s = 0.0;
                for (long y = 0; y < n; y++) s += t1[Sym(y, z)] * tb[y];
                t2[static_cast<std::size_t>(z)] = s;
            }
            // Third index.
            for (long c = 0; c <= b; c++) {
                if (!live[static_cast<std::size_t>(c)]) continue;
                const double* tc = &tt[static_cast<std::size_t>(c * n)];
                double s = 0.0;
                for (long z = 0; z < n; z++) s += t2[static_cast<std::size_t>(z)] * tc[z];
                out[symcube_index(a, b, c)] = s;
            }
        }
    }
}
