// The cyclic Jacobi method with threshold sweeps (Rutishauser, Numer. Math. 9 (1966) 1;
// in the form of Press et al., Numerical Recipes in C, 2nd ed., section 11.1), and
// Householder's tridiagonal reduction with the implicit QL method (Martin, Reinsch and
// Wilkinson, Numer. Math. 11 (1968) 181; Bowdler et al., ibid. 293; in the form of
// Numerical Recipes, sections 11.2 and 11.3).
#include "numerics/eigen.h"

#include <cmath>
#include <limits>
#include <utility>

#include "core/fatal.h"
#include "numerics/svd.h"

namespace {
// Sweeps before the iteration counts as failed.
constexpr int JacobiMaxSweeps = 50;
// Sweeps with a positive rotation threshold, and the first sweep that drops
// off-diagonal elements too small to change the diagonal.
constexpr int JacobiThreshSweeps = 3;
constexpr int JacobiDropSweep = 5;

// QL iterations for one eigenvalue before the method counts as failed.
constexpr int TqliMaxIter = 30;

double SignOf(double a, double b)
{
    return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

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

void tred2(RealMat& a, int n, RealVec& d, RealVec& e)
{
    if (n < 1) return;
    for (int i = n; i >= 2; i--) {
        const int l = i - 1;
        double h = 0.0;
        if (l > 1) {
            double scale = 0.0;
            for (int k = 1; k <= l; k++) scale += std::fabs(a[i][k]);
            if (scale == 0.0) {
                e[i] = a[i][l];
            } else {
                for (int k = 1; k <= l; k++) {
                    a[i][k] /= scale;
                    h += a[i][k] * a[i][k];
                }
                double f = a[i][l];
                double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
                e[i] = scale * g;
                h -= f * g;
                a[i][l] = f - g;
                f = 0.0;
                for (int j = 1; j <= l; j++) {
                    a[j][i] = a[i][j] / h;
                    g = 0.0;
                    for (int k = 1; k <= j; k++) g += a[j][k] * a[i][k];
                    for (int k = j + 1; k <= l; k++) g += a[k][j] * a[i][k];
                    e[j] = g / h;
                    f += e[j] * a[i][j];
                }
                const double hh = f / (h + h);
                for (int j = 1; j <= l; j++) {
                    f = a[i][j];
                    e[j] = g = e[j] - hh * f;
                    for (int k = 1; k <= j; k++) a[j][k] -= f * e[k] + g * a[i][k];
                }
            }
        } else {
            e[i] = a[i][l];
        }
        d[i] = h;
    }
    d[1] = 0.0;
    e[1] = 0.0;
    // The transformations accumulated into Q.
    for (int i = 1; i <= n; i++) {
        const int l = i - 1;
        if (d[i] != 0.0) {
            for (int j = 1; j <= l; j++) {
                double g = 0.0;
                for (int k = 1; k <= l; k++) g += a[i][k] * a[k][j];
                for (int k = 1; k <= l; k++) a[k][j] -= g * a[k][i];
            }
        }
        d[i] = a[i][i];
        a[i][i] = 1.0;
        for (int j = 1; j <= l; j++) a[j][i] = a[i][j] = 0.0;
    }
}

void tqli(RealVec& d, RealVec& e, int n, RealMat& z)
{
    if (n < 1) return;
    for (int i = 2; i <= n; i++) e[i - 1] = e[i];
    e[n] = 0.0;
    const double eps = std::numeric_limits<double>::epsilon();
    // An element is negligible beside its two diagonal neighbours, or beside the whole
    // matrix (as in EISPACK's tql2). The relative test alone never splits off two
    // neighbours at rounding level: an element between them keeps the rounding of the
    // sweeps through the large rest, eps times that rest, and the iteration stalls
    // (graded spectra down to eps, a diagonal graded over 16 decades).
    double norm = 0.0;
    for (int i = 1; i <= n; i++) norm = std::fmax(norm, std::fabs(d[i]) + std::fabs(e[i]));
    const double tiny = eps * norm;
    for (int l = 1; l <= n; l++) {
        int iter = 0;
        int m;
        do {
            // The first negligible sub-diagonal element at or after l splits the matrix.
            for (m = l; m <= n - 1; m++) {
                const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (std::fabs(e[m]) <= eps * dd || std::fabs(e[m]) <= tiny) break;
            }
            if (m != l) {
                if (iter++ == TqliMaxIter) Fatal("Too many iterations in tqli");
                double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
                double r = pythag(g, 1.0);
                g = d[m] - d[l] + e[l] / (g + SignOf(r, g));
                double s = 1.0, c = 1.0, p = 0.0;
                int i;
                for (i = m - 1; i >= l; i--) {
                    double f = s * e[i];
                    const double b = c * e[i];
                    e[i + 1] = (r = pythag(f, g));
                    if (r == 0.0) {
                        // Underflow: deflate and start again.
                        d[i + 1] -= p;
                        e[m] = 0.0;
                        break;
                    }
                    s = f / r;
                    c = g / r;
                    g = d[i + 1] - p;
                    r = (d[i] - g) * s + 2.0 * c * b;
                    d[i + 1] = g + (p = s * r);
                    g = c * r - b;
                    for (int k = 1; k <= n; k++) {
                        f = z[k][i + 1];
                        z[k][i + 1] = s * z[k][i] + c * f;
                        z[k][i] = c * z[k][i] - s * f;
                    }
                }
                if (r == 0.0 && i >= l) continue;
                d[l] -= p;
                e[l] = g;
                e[m] = 0.0;
            }
        } while (m != l);
    }
}
