// Linear least squares by singular value decomposition and the Levenberg-Marquardt
// step (Press et al., Numerical Recipes in C, 2nd ed., sections 15.4 and 15.5;
// Marquardt, J. SIAM 11 (1963) 431).
#include "numerics/lsq.h"

#include <algorithm>
#include <cmath>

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
