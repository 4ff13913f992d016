// Linear least squares by singular value decomposition and the Levenberg-Marquardt
// step (Press et al., Numerical Recipes in C, 2nd ed., sections 15.4 and 15.5;
// Marquardt, J. SIAM 11 (1963) 431).
#include "numerics/lsq.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "numerics/svd.h"

namespace {
// Relative cut-off of singular values in the linear fit.
constexpr double SvdFitCutoff = 1.0e-6;
// Standard deviations are divided by and squared: outside these bounds a weight
// would overflow.
constexpr double SigMin = 1.0e-150;
constexpr double SigMax = 1.0e150;
// Largest weighted basis value or datum of the linear fit: the sums of squares of
// the decomposition and of the chi-square stay finite below it.
constexpr double SvdFitValueMax = 1.0e100;
// A new basis polynomial of the polynomial fit whose direction at the points is
// below this share of t times the previous one lies in the span of the others: the
// points have no further distinct abscissa (an exact repeat leaves rounding, 1e-15).
constexpr double PolyFitRankTol = 1.0e-12;

void CheckSig(const char* who, const RealVec& sig, int ndata)
{
    for (int i = 1; i <= ndata; i++) {
        double s = std::fabs(sig[i]);
        // isnan first: an ordered comparison with a NaN raises the invalid trap.
        if (std::isnan(s) || !(s >= SigMin && s <= SigMax))
            Fatal(Msg("%s> Invalid standard deviation (%e) for point %d", who, sig[i], i));
    }
}

// The state of the one Levenberg-Marquardt fit in progress.
struct MrqFit {
    bool open = false;
    RealVec atry, beta, da;
    RealMat oneda;
    int mfit = 0;
    double ochisq = 0.0;
};
MrqFit Mrq;
} // namespace

void fpoly(RealVec& p, int np, double x)
{
    // p[1] is set even for np < 1, as long as the vector holds it.
    if (p.lo() <= 1 && p.hi() >= 1) p[1] = 1.0;
    for (int j = 2; j <= np; j++) p[j] = p[j - 1] * x;
}

void polyfit_init(PolyLsq& f, int ndata, int ma)
{
    f = PolyLsq{};
    if (ma < 1) return;
    f.h = dmatrix(1, ma, 1, ma);
    f.q = dmatrix(1, ma, 1, std::max(ndata, 1));
    f.d = dvector(1, ma);
    f.fit = dvector(1, std::max(ndata, 1));
    f.ma = ma;
    f.ndata = ndata;
}

namespace {
double Dot(const RealVec& a, const RealVec& b, int n)
{
    double s = 0.0;
    for (int i = 1; i <= n; i++) s += a[i] * b[i];
    return s;
}

// v -= c u over 1..n.
void Axpy(RealVec& v, double c, const RealVec& u, int n)
{
    for (int i = 1; i <= n; i++) v[i] -= c * u[i];
}
} // namespace

// Vandermonde with Arnoldi (A. Brubeck, Y. Nakatsukasa, L. N. Trefethen, SIAM Review
// 63 (2021) 405): the basis vectors are the weighted points' values of polynomials of
// t, each made from t times the last one and orthogonalised (twice) against all
// before it, so the least-squares problem has condition 1 for every power; the
// coefficients are projections of the running residual (modified Gram-Schmidt).
// The weights are taken relative to the smallest deviation, which changes the
// minimum by a constant factor only and keeps every product within range.
int polyfit(const RealVec& x, const RealVec& y, const RealVec& sig, int ndata, int ma, PolyLsq& f,
            double* chisq)
{
    CheckSig("polyfit", sig, ndata);
    if (f.ma != ma || f.ndata != ndata || f.h.empty()) {
        polyfit_init(f, ndata, ma);
    } else {
        for (int j = 1; j <= ma; j++) {
            f.d[j] = 0.0;
            for (int k = 1; k <= ma; k++) f.h[j][k] = 0.0;
        }
    }
    f.rank = 0;
    *chisq = 0.0;
    if (ma < 1 || ndata < 1) return 0;
    FpTrapsHeld held;
    double xlo = x[1], xhi = x[1], smin = std::fabs(sig[1]);
    for (int i = 1; i <= ndata; i++) {
        xlo = std::min(xlo, x[i]);
        xhi = std::max(xhi, x[i]);
        smin = std::min(smin, std::fabs(sig[i]));
    }
    const double span = xhi - xlo;
    if (!std::isfinite(span)) return 1;
    f.mid = xlo / 2.0 + xhi / 2.0;
    f.scale = span > 0.0 ? 2.0 / span : 0.0;
    if (!std::isfinite(f.scale)) return 1;
    RealVec t = dvector(1, ndata), r = dvector(1, ndata), v = dvector(1, ndata);
    for (int i = 1; i <= ndata; i++) {
        t[i] = (x[i] - f.mid) * f.scale;
        const double w = smin / std::fabs(sig[i]);
        f.q[1][i] = w;
        r[i] = w * y[i];
    }
    const double norm1 = std::sqrt(Dot(f.q[1], f.q[1], ndata));
    f.q1 = 1.0 / norm1;
    for (int i = 1; i <= ndata; i++) f.q[1][i] *= f.q1;
    f.d[1] = Dot(f.q[1], r, ndata);
    Axpy(r, f.d[1], f.q[1], ndata);
    f.rank = 1;
    for (int k = 1; k < ma; k++) {
        for (int i = 1; i <= ndata; i++) v[i] = t[i] * f.q[k][i];
        const double v0 = std::sqrt(Dot(v, v, ndata));
        for (int pass = 0; pass < 2; pass++)
            for (int j = 1; j <= k; j++) {
                const double c = Dot(f.q[j], v, ndata);
                f.h[j][k] += c;
                Axpy(v, c, f.q[j], ndata);
            }
        const double nv = std::sqrt(Dot(v, v, ndata));
        // The column of k is left behind: the rank stops below it.
        if (!(nv > PolyFitRankTol * v0)) break;
        f.h[k + 1][k] = nv;
        for (int i = 1; i <= ndata; i++) f.q[k + 1][i] = v[i] / nv;
        f.d[k + 1] = Dot(f.q[k + 1], r, ndata);
        Axpy(r, f.d[k + 1], f.q[k + 1], ndata);
        f.rank = k + 1;
    }
    double q = 0.0;
    for (int i = 1; i <= ndata; i++) {
        const double e = r[i] / smin;
        q += e * e;
        f.fit[i] = y[i] - r[i] * (std::fabs(sig[i]) / smin);
    }
    bool finite = std::isfinite(q) && std::isfinite(f.q1);
    for (int k = 1; k <= f.rank; k++) finite = finite && std::isfinite(f.d[k]);
    for (int i = 1; i <= ndata; i++) finite = finite && std::isfinite(f.fit[i]);
    if (!finite) return 1;
    *chisq = q;
    return 0;
}

double polyev(const PolyLsq& f, double x)
{
    if (f.rank < 1) return 0.0;
    const double t = (x - f.mid) * f.scale;
    std::vector<double> qk(static_cast<std::size_t>(f.rank) + 1, 0.0);
    qk[1] = f.q1;
    double p = f.d[1] * qk[1];
    for (int k = 1; k < f.rank; k++) {
        double v = t * qk[static_cast<std::size_t>(k)];
        for (int j = 1; j <= k; j++) v -= f.h[j][k] * qk[static_cast<std::size_t>(j)];
        qk[static_cast<std::size_t>(k) + 1] = v / f.h[k + 1][k];
        p += f.d[k + 1] * qk[static_cast<std::size_t>(k) + 1];
    }
    return p;
}

void polycoef(const PolyLsq& f, RealVec& a)
{
    for (int j = 1; j <= f.ma; j++) a[j] = 0.0;
    const int n = f.rank;
    if (n < 1) return;
    FpTrapsHeld held;
    // c[k][m]: the coefficient of t^(m-1) in q_k; b the polynomial in powers of t.
    RealMat c = dmatrix(1, n, 1, n);
    RealVec b = dvector(1, n);
    c[1][1] = f.q1;
    for (int k = 1; k < n; k++) {
        for (int m = 1; m <= k + 1; m++) {
            double v = m > 1 ? c[k][m - 1] : 0.0;
            for (int j = std::max(1, m); j <= k; j++) v -= f.h[j][k] * c[j][m];
            c[k + 1][m] = v / f.h[k + 1][k];
        }
    }
    for (int k = 1; k <= n; k++)
        for (int m = 1; m <= k; m++) b[m] += f.d[k] * c[k][m];
    // t = alpha x + beta; Horner in t, each step a product with that line.
    const double alpha = f.scale, beta = -f.mid * f.scale;
    a[1] = b[n];
    for (int m = n - 1; m >= 1; m--) {
        for (int j = n - m + 1; j >= 1; j--) a[j] = (j > 1 ? alpha * a[j - 1] : 0.0) + beta * a[j];
        a[1] += b[m];
    }
}

void fcube(RealVec& p, int, double x)
{
    if (p.lo() <= 1 && p.hi() >= 1) p[1] = x * x * x;
}

void svdfit(const RealVec& x, const RealVec& y, const RealVec& sig, int ndata, RealVec& a, int ma,
            RealMat& u, RealMat& v, RealVec& w, double* chisq, BasisFn funcs)
{
    CheckSig("svdfit", sig, ndata);
    RealVec b = dvector(1, ndata);
    RealVec afunc = dvector(1, ma);
    {
        // A basis of an x near the largest double (x^2 of 1e200) overflows.
        FpTrapsHeld held;
        for (int i = 1; i <= ndata; i++) {
            bool ok = true;
            funcs(afunc, ma, x[i]);
            for (int j = 1; j <= ma; j++) {
                u[i][j] = afunc[j] / sig[i];
                ok = ok && std::isfinite(u[i][j]) && std::fabs(u[i][j]) <= SvdFitValueMax;
            }
            b[i] = y[i] / sig[i];
            ok = ok && std::isfinite(b[i]) && std::fabs(b[i]) <= SvdFitValueMax;
            if (!ok) Fatal(Msg("svdfit> Value out of range for point %d (x=%e, y=%e)", i, x[i], y[i]));
        }
    }
    svdcmp(u, ndata, ma, w, v, "svdfit");
    double wmax = 0.0;
    for (int j = 1; j <= ma; j++) wmax = std::max(wmax, w[j]);
    double thresh = SvdFitCutoff * wmax;
    for (int j = 1; j <= ma; j++)
        if (w[j] < thresh) w[j] = 0.0;
    svbksb(u, w, v, ndata, ma, b, a);
    double q = 0.0;
    {
        // Coefficients of a nearly singular basis may still be huge.
        FpTrapsHeld held;
        for (int i = 1; i <= ndata; i++) {
            funcs(afunc, ma, x[i]);
            double sum = 0.0;
            for (int j = 1; j <= ma; j++) sum += a[j] * afunc[j];
            double t = (y[i] - sum) / sig[i];
            q += t * t;
        }
    }
    if (!std::isfinite(q)) Fatal(Msg("svdfit> Chi-square out of range (%e)", q));
    for (int j = 1; j <= ma; j++)
        if (!std::isfinite(a[j])) Fatal(Msg("svdfit> Coefficient %d out of range (%e)", j, a[j]));
    *chisq = q;
}

void mrqcof(const RealVec& x, const RealVec& y, const RealVec& sig, int ndata, const RealVec& a,
            const IntVec& ia, int ma, RealMat& alpha, RealVec& beta, double* chisq,
            LmModelFn funcs)
{
    CheckSig("mrqcof", sig, ndata);
    RealVec dyda = dvector(1, ma);
    int mfit = 0;
    for (int j = 1; j <= ma; j++)
        if (ia[j]) mfit++;
    for (int j = 1; j <= mfit; j++) {
        for (int k = 1; k <= j; k++) alpha[j][k] = 0.0;
        beta[j] = 0.0;
    }
    *chisq = 0.0;
    for (int i = 1; i <= ndata; i++) {
        double ymod = 0.0;
        funcs(a, &ymod, dyda, ma, x[i]);
        double sig2i = (1.0 / sig[i]) * (1.0 / sig[i]);
        double dy = y[i] - ymod;
        for (int j = 0, l = 1; l <= ma; l++) {
            if (!ia[l]) continue;
            double wt = dyda[l] * sig2i;
            j++;
            for (int k = 0, m = 1; m <= l; m++)
                if (ia[m]) alpha[j][++k] += wt * dyda[m];
            beta[j] += dy * wt;
        }
        *chisq += dy * dy * sig2i;
    }
    for (int j = 2; j <= mfit; j++)
        for (int k = 1; k < j; k++) alpha[k][j] = alpha[j][k];
}

void covsrt(RealMat& covar, int ma, const IntVec& ia, int mfit)
{
    for (int i = mfit + 1; i <= ma; i++)
        for (int j = 1; j <= i; j++) covar[i][j] = covar[j][i] = 0.0;
    int k = mfit;
    for (int j = ma; j >= 1; j--) {
        if (!ia[j]) continue;
        for (int i = 1; i <= ma; i++) std::swap(covar[i][k], covar[i][j]);
        for (int i = 1; i <= ma; i++) std::swap(covar[k][i], covar[j][i]);
        k--;
    }
}

void mrqmin_gaussj(const RealVec& x, const RealVec& y, const RealVec& sig, int ndata, RealVec& a,
                   const IntVec& ia, int ma, RealMat& covar, RealMat& alpha, double* chisq,
                   LmModelFn funcs, double* alamda)
{
    if (*alamda < 0.0) {
        // A new fit abandons any earlier one that was not closed.
        Mrq = MrqFit{};
        Mrq.atry = dvector(1, ma);
        Mrq.beta = dvector(1, ma);
        Mrq.da = dvector(1, ma);
        for (int j = 1; j <= ma; j++)
            if (ia[j]) Mrq.mfit++;
        Mrq.oneda = dmatrix1(Mrq.mfit, 1);
        Mrq.open = true;
        *alamda = 0.001;
        mrqcof(x, y, sig, ndata, a, ia, ma, alpha, Mrq.beta, chisq, funcs);
        Mrq.ochisq = *chisq;
        for (int j = 1; j <= ma; j++) Mrq.atry[j] = a[j];
    } else if (!Mrq.open) {
        Fatal("mrqmin_gaussj> No fit started.");
    }
    const int mfit = Mrq.mfit;
    for (int j = 1; j <= mfit; j++) {
        for (int k = 1; k <= mfit; k++) covar[j][k] = alpha[j][k];
        covar[j][j] = alpha[j][j] * (1.0 + *alamda);
        Mrq.oneda[j][1] = Mrq.beta[j];
    }
    gaussj(covar, mfit, Mrq.oneda, 1);
    for (int j = 1; j <= mfit; j++) Mrq.da[j] = Mrq.oneda[j][1];
    if (*alamda == 0.0) {
        covsrt(covar, ma, ia, mfit);
        covsrt(alpha, ma, ia, mfit);
        Mrq = MrqFit{};
        return;
    }
    for (int j = 0, l = 1; l <= ma; l++)
        if (ia[l]) Mrq.atry[l] = a[l] + Mrq.da[++j];
    mrqcof(x, y, sig, ndata, Mrq.atry, ia, ma, covar, Mrq.da, chisq, funcs);
    if (*chisq < Mrq.ochisq) {
        *alamda *= 0.1;
        Mrq.ochisq = *chisq;
        for (int j = 1; j <= mfit; j++) {
            for (int k = 1; k <= mfit; k++) alpha[j][k] = covar[j][k];
            Mrq.beta[j] = Mrq.da[j];
        }
        for (int l = 1; l <= ma; l++) a[l] = Mrq.atry[l];
    } else {
        *alamda *= 10.0;
        *chisq = Mrq.ochisq;
    }
}
