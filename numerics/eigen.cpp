// The cyclic Jacobi method with threshold sweeps (Rutishauser, Numer. Math. 9 (1966) 1;
// in the form of Press et al., Numerical Recipes in C, 2nd ed., section 11.1).
#include "numerics/eigen.h"

#include <cmath>
#include <utility>

#include "core/fatal.h"

namespace {
// Sweeps before the iteration counts as failed.
constexpr int JacobiMaxSweeps = 50;
// Sweeps with a positive rotation threshold, and the first sweep that drops
// off-diagonal elements too small to change the diagonal.
constexpr int JacobiThreshSweeps = 3;
constexpr int JacobiDropSweep = 5;

inline void Rotate(RealMat& a, int i, int j, int k, int l, double s, double tau)
{
    double g = a[i][j];
    double h = a[k][l];
    a[i][j] = g - s * (h + g * tau);
    a[k][l] = h + s * (g - h * tau);
}
} // namespace

void jacobi(RealMat& a, int n, RealVec& d, RealMat& v, int* nrot)
{
    *nrot = 0;
    if (n < 1) return;
    RealVec b = dvector(1, n), z = dvector(1, n);
    for (int ip = 1; ip <= n; ip++) {
        for (int iq = 1; iq <= n; iq++) v[ip][iq] = 0.0;
        v[ip][ip] = 1.0;
        b[ip] = d[ip] = a[ip][ip];
        z[ip] = 0.0;
    }
    for (int sweep = 1;; sweep++) {
        double sm = 0.0;
        for (int ip = 1; ip <= n - 1; ip++)
            for (int iq = ip + 1; iq <= n; iq++) sm += std::fabs(a[ip][iq]);
        if (sm == 0.0) return;
        if (sweep > JacobiMaxSweeps) Fatal("Too many iterations in routine jacobi");
        double tresh = sweep <= JacobiThreshSweeps ? 0.2 * sm / (static_cast<double>(n) * n) : 0.0;
        for (int ip = 1; ip <= n - 1; ip++) {
            for (int iq = ip + 1; iq <= n; iq++) {
                double g = 100.0 * std::fabs(a[ip][iq]);
                if (sweep >= JacobiDropSweep && std::fabs(d[ip]) + g == std::fabs(d[ip]) &&
                    std::fabs(d[iq]) + g == std::fabs(d[iq])) {
                    a[ip][iq] = 0.0;
                } else if (std::fabs(a[ip][iq]) > tresh) {
                    double h = d[iq] - d[ip];
                    double t;
                    if (std::fabs(h) + g == std::fabs(h)) {
                        t = a[ip][iq] / h;
                    } else {
                        double theta = 0.5 * h / a[ip][iq];
                        t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
                        if (theta < 0.0) t = -t;
                    }
                    double c = 1.0 / std::sqrt(1.0 + t * t);
                    double s = t * c;
                    double tau = s / (1.0 + c);
                    h = t * a[ip][iq];
                    z[ip] -= h;
                    z[iq] += h;
                    d[ip] -= h;
                    d[iq] += h;
                    a[ip][iq] = 0.0;
                    for (int j = 1; j <= ip - 1; j++) Rotate(a, j, ip, j, iq, s, tau);
                    for (int j = ip + 1; j <= iq - 1; j++) Rotate(a, ip, j, j, iq, s, tau);
                    for (int j = iq + 1; j <= n; j++) Rotate(a, ip, j, iq, j, s, tau);
                    for (int j = 1; j <= n; j++) Rotate(v, j, ip, j, iq, s, tau);
                    ++*nrot;
                }
            }
        }
        for (int ip = 1; ip <= n; ip++) {
            b[ip] += z[ip];
            d[ip] = b[ip];
            z[ip] = 0.0;
        }
    }
}

void eigsrt(RealVec& d, RealMat& v, unsigned long n)
{
    long nl = static_cast<long>(n);
    for (long i = 1; i < nl; i++) {
        long k = i;
        double p = d[i];
        // Greater or equal: among equal values the later one is moved forward.
        for (long j = i + 1; j <= nl; j++)
            if (d[j] >= p) p = d[k = j];
        if (k == i) continue;
        d[k] = d[i];
        d[i] = p;
        for (long j = 1; j <= nl; j++) std::swap(v[j][i], v[j][k]);
    }
}
