// The iteration of the standards problem, the STANDARD LSQ job with its final
// table, and the STANDARD command.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/datasets.h"
#include "intensity/modint.h"
#include "intensity/respfunc.h"
#include "intensity/sector.h"
#include "intensity/stdbgl.h"
#include "intensity/stdlam.h"
#include "intensity/standards.h"
#include "numerics/machar.h"
#include "refine/lsqengine.h"
#include "refine/minloop.h"
#include "refine/stdlsq.h"

namespace {
// The rule around the log of the job, and the rules of the final table and of the
// correlation matrix.
constexpr const char* JobRule =
    "--------------------------------------------------------------------------------";
constexpr const char* TableRule =
    "-------------------------------------------------------------------------------";
constexpr const char* CorrRule =
    " -----------------------------------------------------------------------------";
// Columns of one block of the correlation matrix.
constexpr int CorrBlock = 8;
// Change of the damping lambda after a better and after a worse step.
constexpr double LambdaDown = 0.1;
constexpr double LambdaUp = 10.0;
// Damping lambda of the covariance step: negative asks the solver for the
// pseudo-inverse.
constexpr double CovarianceLambda = -0.01;

// One line of the iteration into the log and onto standard output: the step, X^2,
// its data part, the parts of the active regularisations and the damping lambda.
void IterationLine(long step, double x2, const StdLsqData& d, double lambda)
{
    char row[160];
    std::size_t n = 0;
    const auto put = [&](const char* fmt, double v) {
        const int w = std::snprintf(row + n, sizeof row - n, fmt, v);
        if (w > 0) n = std::min(sizeof row - 1, n + static_cast<std::size_t>(w));
    };
    const int w = std::snprintf(row, sizeof row, "%4ld  %.6e  %.6e", step, x2, d.x2Data);
    n = w > 0 ? static_cast<std::size_t>(w) : 0;
    if (d.secRegAlpha != 0.0) put("  %.6e", d.x2Sec);
    if (d.bglRegAlpha != 0.0) put("  %.6e", d.x2Bgl);
    if (d.dbglRegAlpha != 0.0) put("  %.6e", d.x2DBgl);
    put("  %.1e\n", lambda);
    LogPrint(row);
    std::fputs(row, stdout);
    std::fflush(stdout);
}

// The correlation matrix of the covariance C, lower triangle in blocks of columns.
void PrintCorrelations(const RealMat& C, int n)
{
    std::FILE* f = LogFile ? LogFile : stdout;
    std::fprintf(f, " \n");
    std::fprintf(f, " Correlations matrix:\n");
    std::fprintf(f, "%s\n", CorrRule);
    for (int c0 = 1; c0 <= n; c0 += CorrBlock) {
        if (c0 > 1) std::fprintf(f, "\n");
        const int c1 = std::min(c0 + CorrBlock - 1, n);
        for (int i = c0; i <= n; i++) {
            for (int j = c0; j <= std::min(c1, i); j++) {
                double r = 0.0;
                {
                    // Products of huge variances are only compared, never trapped.
                    FpTrapsHeld held;
                    const double p = C[j][j] * C[i][i];
                    if (p > 0.0 && std::isfinite(p)) r = C[j][i] / std::sqrt(p);
                }
                std::fprintf(f, " % .4f", r);
            }
            std::fprintf(f, "\n");
        }
    }
    std::fprintf(f, "%s\n", CorrRule);
    std::fprintf(f, " \n");
    std::fflush(f);
}

// The final row of curve k of the command: the response correction when asked for,
// the models, the mean background and, after a refinement, the experimental sM(s)
// from the refined intensity model and its R-factor.
void FinalRow(const CurveRef& r, unsigned vars, const LsqState& st, int k, int verbose)
{
    GedCurve* cp = CurveFind(r.cat, r.curve);
    if (!cp) Fatal(Msg("LsqStd> Data set %d-%d does not exist.", r.cat + 1, r.curve + 1));
    GedCurve& c = *cp;
    if (vars & StdVarResp) {
        if (const int rc = RespCorr(r.cat, r.curve); rc != 0)
            Fatal(Msg("LsqStd> %d-%d: detector response correction failed (ret=%d).", r.cat + 1, r.curve + 1, rc));
    }
    StdAtCurveLam(r.cat, r.curve);
    IntCalcModSms(r.cat, r.curve);
    IntCalcIat(r.cat, r.curve);
    IntCalcSec(r.cat, r.curve);
    const std::size_t n = c.npts > 0 ? static_cast<std::size_t>(c.npts) : 0;
    double avBgl = 0.0;
    for (std::size_t i = 0; i < n; i++) avBgl += c.bgl[i];
    if (n > 0) avBgl /= static_cast<double>(n);
    double wRd = 0.0, iRf = 0.0;
    if (vars != 0) {
        const bool a1 = (c.IModel & ImodelA1bgl) != 0;
        if (!a1 && !(c.IModel & ImodelA2bgl)) Fatal("Invalid model for standard total intensity");
        for (std::size_t i = 0; i < n; i++) {
            const double s = c.s[i];
            double e = 0.0, sg = 0.0, red = 0.0;
            bool ok;
            {
                // A t-factor, sector value or atomic intensity of 0 leaves nothing to
                // reduce by; refused below.
                FpTrapsHeld held;
                red = c.Tfac * c.sec[i] * c.iat[i];
                e = a1 ? s * (c.I[i] / red - 1.0 - c.bgl[i]) : s * ((c.I[i] - c.bgl[i]) / red - 1.0);
                if (c.hasSigI) sg = s * c.sigI[i] / red;
                ok = red != 0.0 && std::isfinite(e) && std::isfinite(sg);
            }
            if (!ok)
                Fatal(Msg("LsqStd> %d-%d: cannot reduce point %d (sector %e, t-factor %e, atomic scattering %e)!",
                          r.cat + 1, r.curve + 1, static_cast<int>(i) + 1, c.sec[i], c.Tfac, c.iat[i]));
            c.smsExp[i] = e;
            if (c.hasSigI) c.sigSM[i] = sg;
        }
        wRd = CalcRfactor(r.cat, r.curve, 1, 1.0);
        iRf = st.curves[static_cast<std::size_t>(k)].Rf;
    }
    if (!verbose) return;
    char name[32];
    std::snprintf(name, sizeof name, "%d-%d", r.cat + 1, r.curve + 1);
    LogMsg("%-10s %5s   %6.1f   %10.8f  %6.2f  %6.2f  %.4e  % .4e\n", name, StdName(c.Std), c.NtoP, c.Lam, wRd, iRf,
           c.Tfac, avBgl);
}
} // namespace

void StdLsqLayout(LsqState& st)
{
    StdLsqData& d = StdData(st);
    const unsigned vars = st.stageFlags;
    const long nc = st.curveCount();
    long n = 0;
    if (vars & StdVarScale) n += nc;
    d.lamBase = d.bglBase = d.secBase = 0;
    if (vars & StdVarLam) {
        d.lamBase = n + 1;
        n += nc;
    }
    if (vars & StdVarBgl) {
        d.bglBase = n + 1;
        for (int m : d.bglNcoef) n += m;
    }
    if (vars & StdVarSec) {
        d.secBase = n + 1;
        n += GedSector.npts;
    }
    if (n == 0) Fatal("MinStd> No parameters were defined for refinement.");
    // The normal matrix is n x n: beyond what an int counts there is no memory for it.
    if (n > INT_MAX) Fatal("Memory allocation error.");
    d.npar = static_cast<int>(n);
}

void MinStd(LsqState& st, int verbose)
{
    StdLsqData& d = StdData(st);
    StdLsqLayout(st);
    const int n = d.npar;
    // The covariance after the iterations needs a degree of freedom; without one the
    // job ends here rather than after iterations of a matrix of every parameter (a
    // sector function far beyond the points may have a thousand).
    if (st.dataCount <= static_cast<std::uint64_t>(n))
        Fatal(Msg("MinStd> The covariance needs more residuals (%lu) than parameters (%d).",
                  static_cast<unsigned long>(st.dataCount), n));
    RealMat alpha = dmatrix1(n, n);
    RealVec da = dvector(1, n), grad = dvector(1, n);
    st.relFunChange = MathInfo.xmax;
    double best = StdLsqModel(da, grad, st, MathInfo.xmax);
    if (verbose) {
        std::string head = "Niter/TotalQ/IntQ";
        if (d.secRegAlpha != 0.0) head += "/SecQ";
        if (d.bglRegAlpha != 0.0) head += "/BglQ";
        if (d.dbglRegAlpha != 0.0) head += "/DBglQ";
        head += "/Lm\n";
        LogPrint(head.c_str());
        std::fputs(head.c_str(), stdout);
        IterationLine(0, best, d, 0.0);
    }
    double lambda = 1.0;
    if (st.maxIter < 1) {
        if (verbose) LsqPrintConv(st);
    } else {
        for (int i = 0;; i++) {
            mrqmin(da, n, alpha, grad, &lambda, &st);
            st.dampFactor = LsqDamp(i, st);
            for (int p = 1; p <= n; p++) da[p] *= st.dampFactor;
            const double x2 = StdLsqModel(da, grad, st, best);
            if (best > 1.0) st.maxRelGrad /= best;
            if (x2 < best) {
                st.failCount = 0;
                st.successCount++;
                st.relFunChange = (best - x2) / std::fmax(best, 1.0);
                lambda *= LambdaDown;
            } else {
                st.failCount++;
                st.successCount = 0;
                if (lambda > LsqLambdaMax / LambdaUp)
                    Fatal(Msg("MinStd> Lambda (%e) cannot be raised any further.", lambda));
                lambda *= LambdaUp;
            }
            if (verbose) IterationLine(i + 1, x2, d, lambda);
            if (st.maxRelAdd <= Cfg.LsqAddTol)
                st.stop = StopAdditions;
            else if (st.maxRelGrad <= Cfg.LsqGrdTol)
                st.stop = StopGradients;
            else if (st.relFunChange <= Cfg.LsqFunTol)
                st.stop = StopFunctional;
            else if (st.failCount == Cfg.LsqLamMaxInc)
                st.stop = StopLambda;
            else if (i >= st.maxIter - 1)
                st.stop = StopIterations;
            if (st.stop != StopNone) break;
            best = std::fmin(best, x2);
        }
        if (verbose) LsqPrintConv(st);
    }
    if (verbose) {
        LogPrint("\n");
        if (d.negBglCount != 0) LogPrint("Negative background values have been corrected.\n");
        LogMsg("Condition: %.4e\n", st.condition);
        LogMsg("Rank: %d\n", st.svdRank);
        LogMsg("Nullity: %d\n", st.svdNullity);
    }

    // The covariance: the pseudo-inverse of the undamped normal matrix, scaled by the
    // objective per degree of freedom (at least one, checked above).
    lambda = CovarianceLambda;
    mrqmin(da, n, alpha, grad, &lambda, &st);
    const double scale = best / static_cast<double>(st.dataCount - static_cast<std::uint64_t>(n));
    bool finite = true;
    {
        // A nearly singular matrix times a large objective may leave the double range.
        FpTrapsHeld held;
        for (int k = 1; k <= n; k++)
            for (int l = 1; l <= n; l++) {
                alpha[k][l] *= scale;
                finite = finite && std::isfinite(alpha[k][l]);
            }
    }
    if (!finite) Fatal("MinStd> The covariance of the standards leaves the double range.");
    if (d.secBase > 0) {
        SectorFunction& sec = GedSector;
        for (int j = 0; j < sec.npts; j++) {
            const long p = d.secBase + j;
            // A sector point that no residual reaches lies in the null space of the
            // normal matrix: its variance is zero, and its rounding may be just below.
            SetRedSec(sec, j, SecSetSigma, 0.0, 0.0, std::sqrt(std::max(alpha[p][p], 0.0)));
        }
        if (sec.npts > 0) SetRedSec(sec, sec.npts - 1, SecSplineSigma, 0.0, 0.0, 0.0);
    }
    if (verbose && (Cfg.StdPrintFlags & 1)) PrintCorrelations(alpha, n);
}

int LsqStd(const InpLine& cmd, int verbose)
{
    LsqState st;
    StdLsqCtx ctx;
    ctx.line = &cmd;
    ctx.st = &st;
    if (verbose) {
        std::printf("Lsq for ED standard....\n");
        std::fflush(stdout);
        LogMsg("%s\n", JobRule);
        LogPrint("Processing standard ED intensity curve(s).\n");
        LogPrint("Least-squares refinement.\n");
    }
    for (const CurveRef& r : cmd.ranges) {
        GedCurve* c = CurveFind(r.cat, r.curve);
        if (!c) Fatal(Msg("LsqStd> Data set %d-%d does not exist.", r.cat + 1, r.curve + 1));
        StdCheckType(*c, r.cat, r.curve, verbose);
        if (!(c->Lam > 0.0)) Fatal(Msg("%d-%d: invalid initial lambda=%f", r.cat + 1, r.curve + 1, c->Lam));
        if (!(c->NtoP > 0.0))
            Fatal(Msg("%d-%d: invalid nozzle-to-detector distance %f", r.cat + 1, r.curve + 1, c->NtoP));
    }
    const unsigned vars = static_cast<unsigned>(Cfg.StdVarFlags) & StdVarAll;
    if (vars != 0) {
        if (verbose) LogPrint("  Init...\n");
        StdRegisterKind();
        if (StdLsqInit(st, ctx, verbose) != 0) {
            LsqFree(st);
            Fatal("Init failed!");
        }
        if (verbose) LogPrint("  ...init ok\n");
        MinStd(st, verbose);
    }
    if (verbose) {
        LogPrint("\n");
        LogPrint("Final info for each curve:\n");
        LogMsg("%s\n", TableRule);
        LogPrint("Curve        Std     NtoP     Lambda       wRd    I-Rf      t          AvBgl   \n");
        LogMsg("%s\n", TableRule);
    }
    for (int k = 0; k < cmd.nrange(); k++) FinalRow(cmd.ranges[static_cast<std::size_t>(k)], vars, st, k, verbose);
    if (verbose) {
        LogMsg("%s\n", TableRule);
        LogPrint("\n");
        std::printf("Ok\n");
        std::fflush(stdout);
    }
    LsqFree(st);
    return 0;
}

int StdCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() != 1) Fatal(Msg("%s: invalid syntax.\n", cmd));
    CheckDataSets(line.nrange(), line.ranges.data(), 1, 1, line);
    EnsureStd();
    const char* mode = line.word(0);
    if (!std::strcmp(mode, "SCANLAM")) return ScanLam(line, 1);
    if (!std::strcmp(mode, "REFINELAM")) return RefineLam(line, 1);
    if (!std::strcmp(mode, "LSQ")) return LsqStd(line, 1);
    Fatal(Msg("%s: invalid mode, job or format type '%s'", cmd, mode));
}
