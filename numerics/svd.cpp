// Dense linear algebra: Gauss-Jordan elimination with full pivoting, the Golub-Reinsch
// singular value decomposition, its back-substitution and the pseudo-inverse.
// Algorithms after Press et al., Numerical Recipes in C, 2nd ed., sections 2.1, 2.6;
// Golub and Reinsch, Numer. Math. 14 (1970) 403.
#include "numerics/svd.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "numerics/divcheck.h"
#include "numerics/machar.h"

namespace {
// Relative cut-off of singular values in the pseudo-inverse.
constexpr double SvdInvCutoff = 1.0e-6;

inline double SignOf(double a, double b)
{
    return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}
} // namespace

void gaussj(RealMat& a, int n, RealMat& b, int m)
{
    if (n < 1) return;
    IntVec indxc = ivector(1, n);
    IntVec indxr = ivector(1, n);
    IntVec ipiv = ivector(1, n);
    for (int j = 1; j <= n; j++) ipiv[j] = 0;

    for (int i = 1; i <= n; i++) {
        double big = 0.0;
        int irow = 1, icol = 1;
        for (int j = 1; j <= n; j++) {
            if (ipiv[j] == 1) continue;
            for (int k = 1; k <= n; k++) {
                if (ipiv[k] != 0) continue;
                // Not smaller: among equal magnitudes the last one found wins.
                if (std::fabs(a[j][k]) >= big) {
                    big = std::fabs(a[j][k]);
                    irow = j;
                    icol = k;
                }
            }
        }
        ++ipiv[icol];
        if (irow != icol) {
            for (int l = 1; l <= n; l++) std::swap(a[irow][l], a[icol][l]);
            for (int l = 1; l <= m; l++) std::swap(b[irow][l], b[icol][l]);
        }
        indxr[i] = irow;
        indxc[i] = icol;
        // A pivot whose reciprocal overflows is as singular as a zero one.
        if (QuotOverflows(1.0, a[icol][icol])) Fatal("gaussj: Singular Matrix");
        double pivinv = 1.0 / a[icol][icol];
        a[icol][icol] = 1.0;
        for (int l = 1; l <= n; l++) a[icol][l] *= pivinv;
        for (int l = 1; l <= m; l++) b[icol][l] *= pivinv;
        for (int ll = 1; ll <= n; ll++) {
            if (ll == icol) continue;
            double dum = a[ll][icol];
            a[ll][icol] = 0.0;
            for (int l = 1; l <= n; l++) a[ll][l] -= a[icol][l] * dum;
            for (int l = 1; l <= m; l++) b[ll][l] -= b[icol][l] * dum;
        }
    }
    for (int l = n; l >= 1; l--) {
        if (indxr[l] == indxc[l]) continue;
        for (int k = 1; k <= n; k++) std::swap(a[k][indxr[l]], a[k][indxc[l]]);
    }
}

double pythag(double a, double b)
{
    double absa = std::fabs(a), absb = std::fabs(b);
    double p = std::max(absa, absb), q = std::min(absa, absb);
    if (p == 0.0) return 0.0;
    double r = q / p;
    if (r == 0.0) return p;
    return p * std::sqrt(1.0 + r * r);
}

namespace {
// The decomposition proper, on a matrix whose largest element lies in [0.5, 1).
void SvdScaled(RealMat& a, int m, int n, RealVec& w, RealMat& v)
{
    RealVec rv1 = dvector(1, n);
    const double xmin = MathInfo.xmin;
    double g = 0.0, scale = 0.0, anorm = 0.0, s, f, h;
    int l = 1;

    // Householder reduction to bidiagonal form.
    for (int i = 1; i <= n; i++) {
        l = i + 1;
        rv1[i] = scale * g;
        g = s = scale = 0.0;
        if (i <= m) {
            for (int k = i; k <= m; k++) scale += std::fabs(a[k][i]);
            if (scale != 0.0) {
                for (int k = i; k <= m; k++) {
                    a[k][i] /= scale;
                    s += a[k][i] * a[k][i];
                }
                f = a[i][i];
                g = -SignOf(std::sqrt(s), f);
                h = f * g - s;
                a[i][i] = f - g;
                for (int j = l; j <= n; j++) {
                    s = 0.0;
                    for (int k = i; k <= m; k++) s += a[k][i] * a[k][j];
                    f = s / h;
                    for (int k = i; k <= m; k++) a[k][j] += f * a[k][i];
                }
                for (int k = i; k <= m; k++) a[k][i] *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        if (i <= m && i != n) {
            for (int k = l; k <= n; k++) scale += std::fabs(a[i][k]);
            if (scale != 0.0) {
                for (int k = l; k <= n; k++) {
                    a[i][k] /= scale;
                    s += a[i][k] * a[i][k];
                }
                f = a[i][l];
                g = -SignOf(std::sqrt(s), f);
                h = f * g - s;
                a[i][l] = f - g;
                for (int k = l; k <= n; k++) rv1[k] = a[i][k] / h;
                for (int j = l; j <= m; j++) {
                    s = 0.0;
                    for (int k = l; k <= n; k++) s += a[j][k] * a[i][k];
                    for (int k = l; k <= n; k++) a[j][k] += s * rv1[k];
                }
                for (int k = l; k <= n; k++) a[i][k] *= scale;
            }
        }
        anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }

    // Accumulation of the right-hand transformations.
    for (int i = n; i >= 1; i--) {
        if (i < n) {
            if (std::fabs(g) > xmin) {
                // Double division avoids a possible underflow.
                for (int j = l; j <= n; j++) v[j][i] = (a[i][j] / a[i][l]) / g;
                for (int j = l; j <= n; j++) {
                    s = 0.0;
                    for (int k = l; k <= n; k++) s += a[i][k] * v[k][j];
                    for (int k = l; k <= n; k++) v[k][j] += s * v[k][i];
                }
            }
            for (int j = l; j <= n; j++) v[i][j] = v[j][i] = 0.0;
        }
        v[i][i] = 1.0;
        g = rv1[i];
        l = i;
    }

    // Accumulation of the left-hand transformations; min(m, n) covers m < n.
    for (int i = std::min(m, n); i >= 1; i--) {
        l = i + 1;
        g = w[i];
        for (int j = l; j <= n; j++) a[i][j] = 0.0;
        if (std::fabs(g) > xmin) {
            g = 1.0 / g;
            for (int j = l; j <= n; j++) {
                s = 0.0;
                for (int k = l; k <= m; k++) s += a[k][i] * a[k][j];
                f = (s / a[i][i]) * g;
                for (int k = i; k <= m; k++) a[k][j] += f * a[k][i];
            }
            for (int j = i; j <= m; j++) a[j][i] *= g;
        } else {
            for (int j = i; j <= m; j++) a[j][i] = 0.0;
        }
        ++a[i][i];
    }

    // Diagonalisation of the bidiagonal form by implicitly shifted QR sweeps.
    const int maxIter = Cfg.SVDMaxIter;
    if (maxIter <= 0) return;
    for (int k = n; k >= 1; k--) {
        for (int its = 1;; its++) {
            bool flag = true;
            int nm = 0;
            for (l = k; l >= 1; l--) {
                nm = l - 1;
                // rv1[1] is always 0, so the search stops at l = 1 at the latest.
                if (std::fabs(rv1[l]) + anorm == anorm) {
                    flag = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm) break;
            }
            if (flag) {
                // w[l-1] is negligible: cancel rv1[l].
                double c = 0.0;
                s = 1.0;
                for (int i = l; i <= k; i++) {
                    f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm) break;
                    g = w[i];
                    h = pythag(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (int j = 1; j <= m; j++) {
                        double y = a[j][nm];
                        double z = a[j][i];
                        a[j][nm] = y * c + z * s;
                        a[j][i] = z * c - y * s;
                    }
                }
            }
            double z = w[k];
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 1; j <= n; j++) v[j][k] = -v[j][k];
                }
                break;
            }
            if (its == maxIter) Fatal(Msg("SVD: no convergence in %d iterations!", its));
            // Shift from the trailing 2 x 2 block.
            double x = w[l];
            nm = k - 1;
            double y = w[nm];
            g = rv1[nm];
            h = rv1[k];
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = pythag(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + SignOf(g, f))) - h)) / x;
            double c = 1.0;
            s = 1.0;
            for (int j = l; j <= nm; j++) {
                int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = pythag(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 1; jj <= n; jj++) {
                    x = v[jj][j];
                    z = v[jj][i];
                    v[jj][j] = x * c + z * s;
                    v[jj][i] = z * c - x * s;
                }
                z = pythag(f, h);
                w[j] = z;
                if (z >= xmin) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                } else if (z != 0.0) {
                    // Below the normal range 1/z overflows; |f| and |h| are at most z,
                    // so the quotients stay within [-1, 1].
                    c = f / z;
                    s = h / z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 1; jj <= m; jj++) {
                    y = a[jj][j];
                    z = a[jj][i];
                    a[jj][j] = y * c + z * s;
                    a[jj][i] = z * c - y * s;
                }
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
}
} // namespace

// The decomposition is run on A / 2^e, with 2^e the binary order of the largest
// element. Scaling by a power of two is exact and every step of the algorithm is
// homogeneous in A, so U, V and w / 2^e are those of A itself; but the products
// and quotients of the QR sweeps stay far from underflow and overflow, which for
// matrices of very small (about 1e-160) or very large elements would divide by zero
// or overflow.
void svdcmp(RealMat& a, int m, int n, RealVec& w, RealMat& v, const char*)
{
    if (n < 1) return;
    double amax = 0.0;
    for (int i = 1; i <= m; i++)
        for (int j = 1; j <= n; j++) amax = std::max(amax, std::fabs(a[i][j]));
    int e = 0;
    if (amax > 0.0) std::frexp(amax, &e);
    if (e != 0)
        for (int i = 1; i <= m; i++)
            for (int j = 1; j <= n; j++) a[i][j] = std::ldexp(a[i][j], -e);

    SvdScaled(a, m, n, w, v);

    if (e == 0) return;
    double wlim = e > 0 ? std::ldexp(MathInfo.xmax, -e) : MathInfo.xmax;
    for (int j = 1; j <= n; j++) {
        if (std::fabs(w[j]) > wlim)
            Fatal(Msg("svdcmp> Singular value out of range (%e x 2^%d)", w[j], e));
        w[j] = std::ldexp(w[j], e);
    }
}

void svbksb(const RealMat& u, const RealVec& w, const RealMat& v, int m, int n,
            const RealVec& b, RealVec& x)
{
    RealVec tmp = dvector(1, n);
    for (int j = 1; j <= n; j++) {
        double s = 0.0;
        if (w[j] != 0.0) {
            for (int i = 1; i <= m; i++) s += u[i][j] * b[i];
            if (QuotOverflows(s, w[j]))
                Fatal(Msg("svbksb> Solution out of range (w[%d]=%e)", j, w[j]));
            s /= w[j];
        }
        tmp[j] = s;
    }
    for (int j = 1; j <= n; j++) {
        double s = 0.0;
        for (int jj = 1; jj <= n; jj++) s += v[j][jj] * tmp[jj];
        x[j] = s;
    }
}

void svdinv(RealMat& a, long m, long n, RealMat& ainv)
{
    int mi = static_cast<int>(m), ni = static_cast<int>(n);
    RealVec w = dvector(1, n);
    RealMat v = dmatrix1(n, n);
    RealMat t = dmatrix1(n, m);
    svdcmp(a, mi, ni, w, v, "svdinv");

    double wmax = 0.0;
    for (long j = 1; j <= n; j++) wmax = std::max(wmax, w[j]);
    double thresh = SvdInvCutoff * wmax;
    for (long j = 1; j <= n; j++)
        if (w[j] < thresh) w[j] = 0.0;

    for (long j = 1; j <= n; j++) {
        if (w[j] == 0.0) continue;
        // |U| <= 1, so only a reciprocal beyond the largest double can overflow.
        if (QuotOverflows(1.0, w[j]))
            Fatal(Msg("svdinv> Singular value too small to invert (%e)", w[j]));
        for (long i = 1; i <= m; i++) t[j][i] = a[i][j] / w[j];
    }
    for (long j = 1; j <= n; j++)
        for (long i = 1; i <= m; i++) {
            double s = 0.0;
            for (long k = 1; k <= n; k++) s += v[j][k] * t[k][i];
            ainv[j][i] = s;
        }
}
