// The shared least-squares engine: normal equations, damped step, damping
// schedules and the convergence report.
#include "refine/lsqengine.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "numerics/divcheck.h"
#include "numerics/machar.h"
#include "numerics/svd.h"
#include "refine/lsqsolvers.h"
#include "refine/lsqstate.h"

// The global task table and its count, which ThrTaskFault writes into.
ThrTask* ThrTasks = nullptr;
int ThrTaskCount = 0;

namespace {
// Kinds and solvers the table has room for (codes from 1).
constexpr int KindSlots = 4;
constexpr int SolverSlots = 5;
// ln 100: the "sigma" damping rises a hundredfold over the iterations.
constexpr double Ln100 = 4.605170185988091;

LsqKindOps KindTable[KindSlots] = {};
// Slots 0 and 1 stay null: code 1 is the dense SVD solver that mrqmin calls directly. Slots 2–4
// start with the built-in solvers.
LsqSolveFn SolverTable[SolverSlots] = {nullptr, nullptr, LsqSolveSparse, LsqSolveTridiag, LsqSolveImageBlock};

// The stream of the step's debug matrices: the log, or standard output before it.
std::FILE* DebugOut()
{
    return LogFile ? LogFile : stdout;
}

void DebugMatrix(const char* title, const RealMat& a, int n, const char* fmt)
{
    std::FILE* f = DebugOut();
    std::fprintf(f, "%s\n", title);
    for (int i = 1; i <= n; i++) {
        for (int j = 1; j <= n; j++) std::fprintf(f, fmt, a[i][j]);
        std::fprintf(f, "\n");
    }
    std::fflush(f);
}

void DebugVector(const char* title, const RealVec& v, int n)
{
    std::FILE* f = DebugOut();
    std::fprintf(f, "%s\n", title);
    for (int i = 1; i <= n; i++) std::fprintf(f, " % 1.8e", v[i]);
    std::fprintf(f, "\n");
    std::fflush(f);
}

// Solver 1: the normal equations by singular value decomposition.
void SolveDense(RealVec& da, int n, RealMat& alpha, RealVec& grad, double lambda, LsqState& st)
{
    RealVec beta = dvector(1, n);
    LsqAlphaBeta(n, alpha, beta, &st);
    // The gradient is -2·beta, for the X^2 whose normal equations alpha and beta are.
    for (int k = 1; k <= n; k++) grad[k] = -2.0 * beta[k];
    // A non-negative lambda applies Marquardt damping by scaling each diagonal element by 1 +
    // lambda. A negative lambda leaves alpha undamped and later replaces it with its
    // pseudo-inverse.
    if (lambda >= 0.0) {
        for (int k = 1; k <= n; k++) {
            alpha[k][k] *= 1.0 + lambda;
            da[k] = 0.0;
        }
    }
    RealMat copy;
    // svdcmp overwrites alpha with U, so the debug check needs the matrix copied beforehand.
    if (Cfg.debug >= 2) copy = alpha;
    if (Cfg.debug >= 3) {
        DebugMatrix(" Alpha matrix: ", alpha, n, " % 1.8e");
        DebugVector(" Beta vector: ", beta, n);
    }
    RealVec w = dvector(1, n);
    RealMat v = dmatrix1(n, n);
    svdcmp(alpha, n, n, w, v, "mrqmin");
    if (Cfg.debug >= 5) DebugMatrix("Alpha matrix after svdcmp: ", alpha, n, "% f");
    // In step mode 1, U is kept in orthoMatrix when that matrix has been allocated.
    if (st.stepMode == 1 && !st.orthoMatrix.empty())
        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= n; j++) st.orthoMatrix[i][j] = alpha[i][j];
    if (Cfg.debug >= 4) {
        std::FILE* f = DebugOut();
        std::fprintf(f, "Singular values: \n---------------------\n");
        for (int k = 1; k <= n; k++) std::fprintf(f, "%3ld  % f  \n", static_cast<long>(k), w[k]);
        std::fprintf(f, "---------------------\n");
        std::fflush(f);
    }
    double wmax = 0.0;
    for (int k = 1; k <= n; k++)
        if (w[k] > wmax) wmax = w[k];
    // The threshold is relative: for example, wmax = 10 with SVDTol 1e-6 drops every singular
    // value below 1e-5.
    const double thresh = wmax * Cfg.SVDTol;
    st.svdRank = 0;
    st.svdNullity = 0;
    double wmin = MathInfo.xmax;
    for (int k = 1; k <= n; k++) {
        if (w[k] < wmin) wmin = w[k];
        // A value of 0 is never kept, also when the threshold is 0 (all values 0), nor
        // one whose reciprocal overflows (a subnormal value, with SVDTol 0).
        if (w[k] < thresh || w[k] == 0.0 || QuotOverflows(1.0, w[k])) {
            if (Cfg.debug >= 1) LogMsg("%ld sng. value. ignored! (%e) Thresh=%e\n", static_cast<long>(k), w[k], thresh);
            w[k] = 0.0;
            st.svdNullity++;
        } else {
            st.svdRank++;
        }
    }
    // A singular value near the bottom of the double range makes the ratio overflow:
    // such a system counts as singular, as one with a zero value does.
    st.condition = wmin == 0.0 || QuotOverflows(wmax, wmin) ? MathInfo.xmax : wmax / wmin;
    // Back-substitution with the dropped values at zero gives the least-norm pseudo-inverse step.
    svbksb(alpha, w, v, n, n, beta, da);
    if (Cfg.debug >= 2) {
        for (int k = 1; k <= n; k++) {
            double sum = 0.0;
            for (int j = 1; j <= n; j++) sum += copy[k][j] * da[j];
            LogMsg("ChkLinSol: % f vs. % f \n", sum, beta[k]);
        }
    }
    if (Cfg.debug >= 1) {
        LogPrint("---------------------\n");
        LogPrint("Add values: \n");
        for (int k = 1; k <= n; k++) LogMsg("%3ld  % 1.4e \n", static_cast<long>(k), da[k]);
        LogPrint("---------------------\n");
    }
    if (lambda < 0.0) {
        // svdInvW gets 1/w, or the largest double for dropped values, and svdV gets V. This is
        // done only when both are sized for n.
        if (static_cast<int>(st.svdV.size()) >= n && static_cast<int>(st.svdInvW.size()) >= n) {
            for (int k = 1; k <= n; k++) {
                st.svdInvW[static_cast<std::size_t>(k - 1)] = w[k] == 0.0 ? MathInfo.xmax : 1.0 / w[k];
                std::vector<double>& row = st.svdV[static_cast<std::size_t>(k - 1)];
                for (int j = 1; j <= n; j++) row[static_cast<std::size_t>(j - 1)] = v[k][j];
            }
        }
        // U is copied because alpha is overwritten while U is still being read. The result is
        // V·diag(1/w)·Uᵀ, the pseudo-inverse, with dropped values left out.
        RealMat u = alpha;
        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= n; j++) {
                double sum = 0.0;
                for (int k = 1; k <= n; k++)
                    if (w[k] != 0.0) sum += v[i][k] * u[j][k] / w[k];
                alpha[i][j] = sum;
            }
    }
}
} // namespace

void ThrTaskFault(ThrTask& task, int code, const char* fmt, ...)
{
    // Only the first fault of a task is recorded; later ones are ignored. vsnprintf truncates the
    // message to the buffer.
    if (task.fault) return;
    task.fault = code;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(task.faultMsg, sizeof task.faultMsg, fmt, ap);
    va_end(ap);
}

void LsqDebugMatrix(const char* title, const RealMat& a, int n)
{
    DebugMatrix(title, a, n, " % 1.8e");
}

void LsqDebugVector(const char* title, const RealVec& v, int n)
{
    DebugVector(title, v, n);
}

void LsqRegisterKind(int kind, const LsqKindOps& ops)
{
    // Codes outside 1–3 are ignored without notice.
    if (kind >= 1 && kind < KindSlots) KindTable[kind] = ops;
}

void LsqRegisterSolver(int solver, LsqSolveFn fn)
{
    // Only slots 2–4 can be replaced; solver codes 0 and 1 cannot be registered.
    if (solver >= 2 && solver < SolverSlots) SolverTable[solver] = fn;
}

const LsqKindOps* LsqKindOpsOf(int kind)
{
    if (kind < 1 || kind >= KindSlots) return nullptr;
    const LsqKindOps& ops = KindTable[kind];
    // A kind counts as registered when either callback is set.
    return ops.alphaBeta || ops.release ? &ops : nullptr;
}

void LsqAlphaBeta(int n, RealMat& alpha, RealVec& beta, LsqState* st)
{
    const LsqKindOps* ops = st ? LsqKindOpsOf(st->kind) : nullptr;
    if (!ops || !ops->alphaBeta) Fatal(Msg("LsqAlphaBeta> Unknown problem kind (%d).", st ? st->kind : 0));
    ops->alphaBeta(n, alpha, beta, *st);
}

void mrqmin(RealVec& da, int n, RealMat& alpha, RealVec& grad, double* lambda, LsqState* st)
{
    if (!st) Fatal("mrqmin> No problem.");
    if (st->solver == SolverDense) {
        SolveDense(da, n, alpha, grad, *lambda, *st);
        return;
    }
    LsqSolveFn fn = st->solver >= 2 && st->solver < SolverSlots ? SolverTable[st->solver] : nullptr;
    if (!fn) Fatal(Msg("mrqmin> Unknown solver (%d).", st->solver));
    fn(da, n, alpha, grad, *lambda, *st);
}

void LsqInitDamp(LsqState& st, int dampType, double value)
{
    // dampStart is always 0.1 and dampFactor defaults to 1. The other parameters are set only for
    // their own schedule and a nonzero iteration limit.
    st.dampType = dampType;
    st.dampFactor = 1.0;
    st.dampStart = 0.1;
    if (st.dampType == DampConstant) st.dampFactor = value;
    const double m = static_cast<double>(st.maxIter);
    if (st.dampType == DampLinear && st.maxIter != 0) {
        st.dampOffset = 0.1;
        // The damping rises linearly from 0.1 at k = 0. For example, with 10 iterations it reaches
        // 0.1 + 0.09·9 = 0.91 at k = 9.
        st.dampSlope = 0.9 / m;
    }
    if (st.dampType == DampSigma && st.maxIter != 0) {
        // b^(k(k+1)/2 - n k) rises from 0.1 at k = 0 to 1.0 at k = n - 1. With n = 1
        // there is no k > 0, and n (n - 1) = 0 would divide: b = 1 keeps 0.1.
        const double b = st.maxIter == 1 ? 1.0 : std::exp(-Ln100 / (m * (m - 1.0)));
        st.dampSigmaBase = b;
        st.dampSigmaScale = std::pow(b, -m);
    }
}

double LsqDamp(int k, const LsqState& st)
{
    switch (st.dampType) {
    case DampConstant: return st.dampFactor;
    case DampSigma: {
        const double kk = static_cast<double>(k);
        // This equals dampStart·b^(k(k+1)/2 - m k). For example, with maxIter = 2, b = 0.1 and the
        // scale is 100, so k = 1 gives 0.1·100·0.1 = 1.0.
        return st.dampStart * std::pow(st.dampSigmaScale, kk) * std::pow(st.dampSigmaBase, kk * (kk + 1.0) / 2.0);
    }
    case DampLinear: return k * st.dampSlope + st.dampOffset;
    default: return 0.0;
    }
}

double LsqRelAddition(double delta, double value)
{
    // The added LsqAddTol keeps a zero value from dividing by zero. For example, delta 0.01, value
    // 1 and tolerance 1e-4 give about 0.0099990.
    const double add = std::fabs(delta), ref = std::fabs(value) + Cfg.LsqAddTol;
    if (add == 0.0) return 0.0;
    return QuotOverflows(add, ref) ? MathInfo.xmax : add / ref;
}

void LsqPrintConv(const LsqState& st)
{
    switch (st.stop) {
    case StopFunctional: LogPrint("Functional converged.\n"); break;
    case StopIterations: LogMsg("Number of iterations (%d) exceeded.\n", st.maxIter); break;
    case StopLambda: LogPrint("Lambda increased significantly.\n"); break;
    case StopAdditions: LogPrint("Additions converged.\n"); break;
    case StopGradients: LogPrint("Gradients converged.\n"); break;
    default: break;
    }
    LogPrint("\n");
    LogPrint("                                   Value       Threshold\n");
    const auto row = [](const char* fmt, double v, double t) {
        // "Converged!" is printed when a value is at or below its threshold.
        LogMsg(fmt, v, t, v <= t ? "     Converged!" : " ");
    };
    row("Relative change in functional    %.3e     %.3e%s\n", st.relFunChange, Cfg.LsqFunTol);
    row("Maximal relative addition        %.3e     %.3e%s\n", st.maxRelAdd, Cfg.LsqAddTol);
    row("Maximal relative gradient        %.3e     %.3e%s\n", st.maxRelGrad, Cfg.LsqGrdTol);
}
