// Sparse and tridiagonal solvers of the damped step. Both damp the stored diagonal
// itself: the normal equations are rebuilt at every step, so the damping never adds
// up over steps.
#include "refine/lsqsolvers.h"

#include <cstdio>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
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
