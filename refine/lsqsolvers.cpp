// Sparse, tridiagonal and image-block solvers of the damped step. The first two damp the stored diagonal
// itself: the normal equations are rebuilt at every step, so the damping never adds
// up over steps.
#include "refine/lsqsolvers.h"

#include <cstdio>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "numerics/divcheck.h"
#include "numerics/machar.h"
#include "numerics/svd.h"
#include "numerics/solvers.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"

namespace {
// Squared residual norm at which the conjugate gradients stop.
constexpr double SparseCgTol = 1e-8;

std::FILE* DebugFile()
{
    return LogFile ? LogFile : stdout;
}

void DebugValues(const char* title, const RealVec& v, int n)
{
    std::FILE* f = DebugFile();
    std::fputs(title, f);
    for (long k = 1; k <= n; k++) std::fprintf(f, "%3ld  % 1.8f \n", k, v[k]);
}
// A problem whose normal equations left no storage of n parameters would make the
// solver read past it.
void CheckStorage(bool fits, int n, const LsqState& st)
{
    if (!fits) Fatal(Msg("mrqmin> The solver storage does not hold %d parameters (solver %d).", n, st.solver));
}
} // namespace

void LsqSolveSparse(RealVec& da, int n, RealMat& alpha, RealVec& grad, double lambda, LsqState& st)
{
    RealVec beta = dvector(1, n);
    LsqAlphaBeta(n, alpha, beta, &st);
    CheckStorage(st.sparse.sa.lo() == 1 && st.sparse.sa.hi() >= n + 1 && st.sparse.ija.lo() == 1 &&
                     st.sparse.ija.hi() >= n + 1 && da.lo() <= 1 && da.hi() >= n,
                 n, st);
    for (int k = 1; k <= n; k++) grad[k] = -2.0 * beta[k];
    if (lambda >= 0.0) {
        for (int k = 1; k <= n; k++) {
            st.sparse.sa[k] *= 1.0 + lambda;
            da[k] = 0.0;
        }
    }
    double tol = SparseCgTol;
    conjgrad(st.sparse.sa, st.sparse.ija, da, beta, static_cast<unsigned long>(n), &tol);
    if (Cfg.debug >= 3) {
        DebugValues("Beta values: \n", beta, n);
        DebugValues("Add values: \n", da, n);
    }
}

void LsqSolveTridiag(RealVec& da, int n, RealMat& alpha, RealVec& grad, double lambda, LsqState& st)
{
    RealVec beta = dvector(1, n);
    LsqAlphaBeta(n, alpha, beta, &st);
    auto fits = [n](const RealVec& v) { return v.lo() == 1 && v.hi() >= n; };
    CheckStorage(fits(st.triSub) && fits(st.triDiag) && fits(st.triSup) && fits(da), n, st);
    for (int k = 1; k <= n; k++) grad[k] = -2.0 * beta[k];
    if (lambda >= 0.0) {
        for (int k = 1; k <= n; k++) {
            st.triDiag[k] *= 1.0 + lambda;
            da[k] = 0.0;
        }
    }
    tridag(st.triSub, st.triDiag, st.triSup, beta, da, static_cast<unsigned long>(n));
    if (Cfg.debug >= 3) {
        std::FILE* f = DebugFile();
        std::fputs("Matrix diagonals (B,C): \n", f);
        for (long k = 1; k <= n; k++) std::fprintf(f, "%3ld  % 1.8f  % 1.8f\n", k, st.triDiag[k], st.triSup[k]);
        DebugValues("Beta values: \n", beta, n);
        DebugValues("Add values: \n", da, n);
    }
}

void LsqSolveImageBlock(RealVec& da, int n, RealMat& alpha, RealVec& grad, double lambda, LsqState& st)
{
    RealVec beta = dvector(1, n);
    LsqAlphaBeta(n, alpha, beta, &st);
    const int nd = st.bglGridX * st.bglGridY + 4;
    const int nt = st.curvePoints;
    auto fits = [](const RealVec& v, int m) { return v.lo() == 1 && v.hi() >= m; };
    CheckStorage(nd + nt == n && nt >= 1 && !st.blockSums.empty() && st.blockSums[0].dense.rlo() == 1 &&
                     st.blockSums[0].dense.rhi() >= nd && fits(st.blockSums[0].dense[1], n) && fits(st.triSub, nt) && fits(st.triDiag, nt) &&
                     fits(st.triSup, nt) && fits(da, n),
                 n, st);
    for (int k = 1; k <= n; k++) grad[k] = -2.0 * beta[k];
    if (Cfg.debug >= 3) {
        LsqDebugMatrix(" Alpha matrix initial:", alpha, n);
        LsqDebugVector(" Beta vector initial: ", beta, n);
    }
    if (!(st.stageFlags & 1u)) {
        for (int k = 1; k <= n; k++) da[k] = 0.0;
        return;
    }
    RealMat& dense = st.blockSums[0].dense;
    if (lambda >= 0.0) {
        for (int k = 1; k <= nt; k++) st.triDiag[k] *= 1.0 + lambda;
        for (int k = 1; k <= nd; k++) dense[k][k] *= 1.0 + lambda;
    }
    // T^-1 into the curve block.
    RealMat tinv = dmatrix1(nt, nt);
    tridaginv(st.triSub, st.triDiag, st.triSup, tinv, static_cast<unsigned long>(nt));
    for (int i = 1; i <= nt; i++)
        for (int j = 1; j <= nt; j++) alpha[nd + i][nd + j] = tinv[i][j];
    // B T^-1 and its transpose T^-1 B^T (T is symmetric).
    for (int i = 1; i <= nd; i++)
        for (int j = 1; j <= nt; j++) {
            double sum = 0.0;
            for (int k = 1; k <= nt; k++) sum += dense[i][nd + k] * tinv[k][j];
            alpha[i][nd + j] = sum;
            alpha[nd + j][i] = sum;
        }
    // S = D - (B T^-1) B^T, upper triangle then mirrored.
    RealMat s = dmatrix1(nd, nd);
    for (int i = 1; i <= nd; i++)
        for (int j = i; j <= nd; j++) {
            double sum = 0.0;
            for (int k = 1; k <= nt; k++) sum += alpha[i][nd + k] * dense[j][nd + k];
            s[i][j] = s[j][i] = dense[i][j] - sum;
        }
    RealVec w = dvector(1, nd);
    RealMat v = dmatrix1(nd, nd);
    svdcmp(s, nd, nd, w, v, "mrqmin");
    double wmax = 0.0;
    for (int k = 1; k <= nd; k++)
        if (w[k] > wmax) wmax = w[k];
    const double thresh = wmax * Cfg.SVDTol;
    double wmin = MathInfo.xmax;
    for (int k = 1; k <= nd; k++) {
        if (w[k] < wmin) wmin = w[k];
        // As in the dense solver: a value whose reciprocal overflows (subnormal) is
        // dropped with the zero ones, and such a system counts as singular.
        if (w[k] < thresh || w[k] == 0.0 || QuotOverflows(1.0, w[k])) {
            if (Cfg.debug >= 1)
                LogMsg("%ld singular value (%e) ignored, threshold=%e\n", static_cast<long>(k), w[k], thresh);
            w[k] = 0.0;
        }
    }
    st.condition = wmin == 0.0 || QuotOverflows(wmax, wmin) ? MathInfo.xmax : wmax / wmin;
    // S^-1 = V diag(1/w) U^T into the image block.
    for (int i = 1; i <= nd; i++)
        for (int j = 1; j <= nd; j++) {
            double sum = 0.0;
            for (int k = 1; k <= nd; k++)
                if (w[k] != 0.0) sum += v[i][k] * s[j][k] / w[k];
            alpha[i][j] = sum;
        }
    // R = -S^-1 (B T^-1); curve block T^-1 - (T^-1 B^T) R; curve-by-image R^T.
    RealMat r = dmatrix1(nd, nt);
    for (int i = 1; i <= nd; i++)
        for (int j = 1; j <= nt; j++) {
            double sum = 0.0;
            for (int k = 1; k <= nd; k++) sum += alpha[i][k] * alpha[k][nd + j];
            r[i][j] = -sum;
        }
    for (int i = 1; i <= nt; i++)
        for (int j = 1; j <= nt; j++) {
            double sum = 0.0;
            for (int k = 1; k <= nd; k++) sum += alpha[nd + i][k] * r[k][j];
            alpha[nd + i][nd + j] = tinv[i][j] - sum;
        }
    for (int i = 1; i <= nd; i++)
        for (int j = 1; j <= nt; j++) alpha[i][nd + j] = alpha[nd + j][i] = r[i][j];
    for (int i = 1; i <= n; i++) {
        double sum = 0.0;
        for (int j = 1; j <= n; j++) sum += alpha[i][j] * beta[j];
        da[i] = sum;
    }
    if (Cfg.debug >= 3) {
        LsqDebugMatrix(" Alpha matrix final:", alpha, n);
        LsqDebugVector(" Beta vector final: ", beta, n);
    }
    if (Cfg.debug >= 1) {
        LogPrint("Add values: \n");
        for (int k = 1; k <= n; k++) LogMsg("%3ld  % 1.8f \n", static_cast<long>(k), da[k]);
    }
}
