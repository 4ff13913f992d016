// The minimisation loop of a structure refinement.
#include "refine/minloop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "molecule/molprm.h"
#include "numerics/machar.h"
#include "numerics/runstat.h"
#include "refine/goldsec.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"
#include "refine/mincalc.h"
#include "refine/minstats.h"
#include "refine/prmvec.h"

namespace {
// MinMethod codes.
constexpr int MethodLsqGold = 1;
constexpr int MethodLsq = 2;
// Any other MinMethod value runs no iterations: Loop only evaluates X^2, reports it and returns it
// unchanged.
constexpr int MethodGold = 3;

// The value of a group for the relative stop tests.
double GroupValue(const MinPrm& p)
{
    // Other group types give 0. The relative addition then sees a value of 0, the gradient test
    // uses the bare gradient, and the sensibility of such a group is 0.
    if (p.type == PrmScale || (p.type >= PrmMolx && p.type <= PrmRa) || p.type == PrmCart) return MinPrmValue(p);
    return 0.0;
}

// One text into the log and, unchanged, onto standard output.
std::string Fmt(const char* fmt, double v)
{
    // Output longer than 63 characters is cut off by snprintf, not overflowed.
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Column titles of the selected functionals.
std::string FuncTitles(const LsqState& st)
{
    // The order and the 12-character width of each title match FuncColumns ("  %10.4f" is 12
    // wide), so the headers stay above their columns.
    std::string t;
    if (st.funcs & FuncGedSms) t += "       wRd  ";
    if (st.funcs & FuncRotConst) t += "  RotWRMSD  ";
    if (st.funcs & FuncRegPrm) t += "     RegQ   ";
    if (st.funcs & FuncRestrGeom) t += "  RgpWRMSD  ";
    return t;
}

std::string FuncColumns(const LsqState& st)
{
    std::string t;
    if (st.funcs & FuncGedSms) t += Fmt("  %10.4f", st.smsWRd);
    if (st.funcs & FuncRotConst) t += Fmt("  %10.4e", st.rotWrmsd);
    if (st.funcs & FuncRegPrm) t += Fmt("  %10.4e", st.x2Reg);
    // Only the first entry of restrWrmsd is shown in the row.
    if (st.funcs & FuncRestrGeom) t += Fmt("  %10.4e", st.restrWrmsd[0]);
    return t;
}

// x20 is the initial X^2, or 1 when that was zero. Only the X^2 line prints x20; the other figures
// come from the state.
void InitialReport(const LsqState& st, double x20)
{
    LogPrint("Before minimization:\n");
    LogMsg(" Total initial functional X^2=%.4e\n", x20);
    if (st.funcs & FuncRotConst)
        LogMsg(" Rotational constants: initial MaxD=%.2e, RMSD=%.2e, WRMSD=%.2e Mhz\n", st.rotMaxD, st.rotRmsd,
               st.rotWrmsd);
    if (st.funcs & FuncRegPrm) LogMsg(" Initial RegQ=%.4e\n", st.x2Reg);
    if (st.funcs & FuncRestrGeom) MinRestrSummary(st, false);
    if (st.funcs & FuncGedSms) {
        LogPrint(" Electron diffraction intensity:\n");
        for (const LsqCurve& c : st.curves)
            LogMsg("  %d-%d: initial sM(s) Rf=%.3f wRd=%.3f\n", c.set + 1, c.curve + 1, c.Rf, c.wRd);
        LogMsg("  Total initial sM(s) Rf=%.3f wRd=%.3f\n", st.smsRf, st.smsWRd);
    }
}

// Each group's sensibility is value times gradient, divided by the largest magnitude. For example,
// values 2 and 0.5 with gradients 0.1 and 1 give 0.2 and 0.5, printed as 0.4 and 1.0.
void Sensibility(const LsqState& st, const RealVec& grad)
{
    const int n = st.groupCount();
    double norm = 0.0;
    // The entries run from 1 to n to match the 1-based grad. Entry 0 is unused.
    std::vector<double> s(static_cast<std::size_t>(n) + 1, 0.0);
    for (int j = 1; j <= n; j++) {
        s[static_cast<std::size_t>(j)] = GroupValue(st.groups[static_cast<std::size_t>(j - 1)]) * grad[j];
        norm = std::max(norm, std::fabs(s[static_cast<std::size_t>(j)]));
    }
    // All products below eps would divide by almost zero, so they are printed unscaled.
    if (norm < MathInfo.eps) norm = 1.0;
    LogPrint("\n");
    LogPrint("Local first-order sensibility analysis:\n");
    LogPrint("---------------------------------------\n");
    LogPrint("     Group           Sensibility       \n");
    LogPrint("---------------------------------------\n");
    for (int j = 1; j <= n; j++)
        LogMsg("    %5ld             %f\n", static_cast<long>(st.groups[static_cast<std::size_t>(j - 1)].group),
               std::fabs(s[static_cast<std::size_t>(j)]) / norm);
    LogPrint("---------------------------------------\n");
}

// lambda times the factor of the setting name, refused before it could leave the
// range of doubles.
double ScaleLambda(double lambda, double factor, const char* name)
{
    // Only raising factors are checked. With factor 10, a lambda of 1e99 may still reach 1e100,
    // but the next raise ends the run.
    if (factor > 1.0 && lambda > LsqLambdaMax / factor)
        Fatal(Msg("MinLoop> Lambda (%e) cannot be raised by %s=%e any further.", lambda, name, factor));
    return lambda * factor;
}

double Loop(LsqState* st, bool report)
{
    const int n = st->groupCount();
    // At least one element is allocated, so a run with no groups still has valid vectors and
    // matrix.
    RealVec da = dvector(1, std::max(n, 1)), grad = dvector(1, std::max(n, 1));
    RealMat alpha = dmatrix1(std::max(n, 1), std::max(n, 1));
    if (Cfg.CalcFuncProportion != 0 && n > 0) {
        // The lambda's parameters shadow the outer grad and alpha. They allocate the
        // per-functional shares only for selected functionals, and only once.
        const auto shares = [&](std::uint32_t bit, RealVec& grad, RealMat& alpha) {
            if (!(st->funcs & bit)) return;
            if (grad.empty()) grad = dvector(1, n);
            if (alpha.empty()) alpha = dmatrix1(n, n);
        };
        shares(FuncGedSms, st->gradGed, st->alphaGed);
        shares(FuncRotConst, st->gradRot, st->alphaRot);
        shares(FuncRegPrm, st->gradReg, st->alphaReg);
        shares(FuncRestrGeom, st->gradRestr, st->alphaRestr);
    }
    // With no iterations allowed, the method header is left out.
    if (report && st->maxIter != 0) {
        LogPrint("Minimization of least-squares functional X^2.\n");
        if (Cfg.MinMethod == MethodLsqGold) LogPrint("Using Levenberg-Marquardt and Golden Section methods.\n");
        if (Cfg.MinMethod == MethodLsq) LogPrint("Using Levenberg-Marquardt method.\n");
        if (Cfg.MinMethod == MethodGold) LogPrint("Using Golden Section method.\n");
    }
    // The largest double keeps the functional stop test from firing before a first decrease has
    // been measured.
    st->relFunChange = MathInfo.xmax;
    double lambda = 0.01;
    RealVec zero = dvector(1, std::max(n, 1));
    // X^2 at a zero step, i.e. at the current values, is the reference that every step is compared
    // with.
    double x2 = MinCalcFunc(zero, 0, st, MathInfo.xmax);
    double x20 = x2;
    if (x2 == 0.0) {
        LogPrint("Warning! X^2 is zero.\n");
        LogPrint("         The theory is the same as experimental data. \n");
        LogPrint("         Check all input data carefully! \n");
        // The relative X^2 column divides by x20, so a zero start would divide by zero.
        x20 = 1.0;
    }
    if (report) InitialReport(*st, x20);
    if (Cfg.MinOrthoParams != 0) {
        if (report) LogPrint("Doing optimization of orthogonal parameters.\n");
        // Orthogonal parameters run in mode 1 for the first step and mode 2 after it. Mode 0 is
        // restored after the loop. The orthogonal transformation of derivative rows acts only in
        // mode 2.
        st->stepMode = 1;
    }
    const std::string titles = FuncTitles(*st);

    if (Cfg.MinMethod == MethodLsqGold || Cfg.MinMethod == MethodLsq) {
        for (int k = 0; k < st->maxIter; k++) {
            mrqmin(da, n, alpha, grad, &lambda, st);
            st->dampFactor = LsqDamp(k, *st);
            // The largest relative addition is taken from the undamped step, before da is
            // multiplied by the damping factor.
            st->maxRelAdd = 0.0;
            for (int j = 1; j <= n; j++)
                st->maxRelAdd = std::max(st->maxRelAdd, LsqRelAddition(da[j], GroupValue(st->groups[static_cast<std::size_t>(j - 1)])));
            for (int j = 1; j <= n; j++) da[j] *= st->dampFactor;
            double E = MinCalcFunc(da, 1, st, x2);
            if (Cfg.MinOrthoParams != 0) st->stepMode = 2;
            // The header comes after the first step because the sensibility needs the gradient
            // from the first mrqmin call.
            if (report && k == 0) {
                if (Cfg.MinPrintSensibility != 0) Sensibility(*st, grad);
                LogAndStdout(("\n Iter.    Rel. X^2       Lambda " + titles + "\n").c_str());
            }
            if (report) {
                char row[96];
                std::snprintf(row, sizeof row, "%4ld  %.10e  %.1e", static_cast<long>(k + 1), E / x20, lambda);
                LogAndStdout((row + FuncColumns(*st) + "\n").c_str());
            }
            // The X^2 from before this step scales the gradient test below, even after x2 drops.
            const double x2Before = x2;
            if (x2 > E) {
                // The change is relative above 1 and absolute below it. For example, x2=4 and E=3
                // give 0.25, while x2=0.5 and E=0.4 give 0.1. A failed step leaves the last value
                // in place.
                st->relFunChange = x2 > 1.0 ? (x2 - E) / x2 : x2 - E;
                st->successCount++;
                st->failCount = 0;
                // On a success, lambda shrinks by LsqLamDecFac and DerTol grows tenfold up to
                // MaxDerTol. On a failure, lambda grows and DerTol drops to a tenth, but not below
                // MinDerTol.
                lambda = ScaleLambda(lambda, Cfg.LsqLamDecFac, "LsqLamDecFac");
                // MaxDerTol may lie near the largest double: the tenfold is kept finite.
                DerTol = std::min(Cfg.MaxDerTol, DerTol < MathInfo.xmax / 10.0 ? 10.0 * DerTol : MathInfo.xmax);
            } else {
                st->successCount = 0;
                st->failCount++;
                lambda = ScaleLambda(lambda, Cfg.LsqLamIncFac, "LsqLamIncFac");
                DerTol = std::max(Cfg.MinDerTol, 0.1 * DerTol);
            }
            st->maxRelGrad = 0.0;
            for (int j = 1; j <= n; j++) {
                const double v = GroupValue(st->groups[static_cast<std::size_t>(j - 1)]);
                // The gradient is scaled by the group value only when that value exceeds 1 in
                // magnitude, and by X^2 only when X^2 exceeds 1. For example, grad 0.02, value 5
                // and X^2 10 give 0.01.
                double g = std::fabs(v) > 1.0 ? std::fabs(grad[j] * v) : std::fabs(grad[j]);
                if (x2Before > 1.0) g /= x2Before;
                st->maxRelGrad = std::max(st->maxRelGrad, g);
            }
            bool stop = false;
            // The tests run in a fixed order: additions, gradients, functional, iteration count,
            // then repeated failures. st->stop records the first one that fires.
            if (Cfg.LsqAddTol >= st->maxRelAdd) {
                st->stop = StopAdditions;
                stop = true;
            } else if (st->maxRelGrad <= Cfg.LsqGrdTol) {
                st->stop = StopGradients;
                stop = true;
            }
            if (!stop && Cfg.LsqFunTol >= st->relFunChange) {
                st->stop = StopFunctional;
                stop = true;
            }
            if (!stop && k >= st->maxIter - 1) {
                st->stop = StopIterations;
                stop = true;
            }
            // The test is for equality, so it fires on exactly the LsqLamMaxInc-th failure in a
            // row. With both methods, the run does a golden-section sweep instead of stopping. The
            // decrement lets the next failure trigger another sweep.
            if (!stop && st->failCount == Cfg.LsqLamMaxInc) {
                if (Cfg.MinMethod != MethodLsqGold) {
                    st->stop = StopLambda;
                    stop = true;
                } else {
                    // These hold only until the next step recomputes both from the new da and
                    // grad.
                    st->maxRelAdd = 1e99;
                    st->maxRelGrad = 1e99;
                    E = report ? MinGoldSec(st, 1, x2) : MinGoldSecQuiet(st, x2);
                    st->failCount--;
                    DerTol = Cfg.MinDerTol;
                }
            }
            // x2 keeps the lowest X^2 seen, so a failed step never raises the reference.
            x2 = std::min(E, x2);
            if (stop) break;
        }
    } else if (Cfg.MinMethod == MethodGold) {
        // No step vector exists here, so these values keep the additions test from firing unless
        // the sweep lowers them.
        st->maxRelAdd = 1e99;
        st->maxRelGrad = 1e99;
        // The header is a text of its own, so that its line begins with the log's blank.
        if (report) {
            LogAndStdout("\n");
            LogAndStdout(("Iter.    Rel. X^2    " + titles + "\n").c_str());
        }
        for (int k = 0; k < st->maxIter; k++) {
            const double E = report ? MinGoldSec(st, 1, x2) : MinGoldSecQuiet(st, x2);
            if (report) {
                char row[64];
                std::snprintf(row, sizeof row, "%4ld  %.10e", static_cast<long>(k + 1), E / x20);
                LogAndStdout((row + FuncColumns(*st) + "\n").c_str());
            }
            // The change is updated only on a decrease. Otherwise the previous value, at first the
            // largest double, stays in place.
            if (E < x2) st->relFunChange = x2 > 1.0 ? (x2 - E) / x2 : x2 - E;
            if (Cfg.LsqAddTol >= st->maxRelAdd) {
                st->stop = StopAdditions;
                break;
            }
            if (Cfg.LsqFunTol >= st->relFunChange) {
                st->stop = StopFunctional;
                break;
            }
            if (k >= st->maxIter - 1) {
                st->stop = StopIterations;
                break;
            }
            x2 = std::min(E, x2);
        }
    }
    if (Cfg.MinOrthoParams != 0) st->stepMode = 0;
    // The returned value is the lowest X^2 reached, not necessarily the X^2 at the last trial.
    return x2;
}
} // namespace

double MinLoop(LsqState* st, int verbose)
{
    // Any non-zero verbose turns the reports on.
    return Loop(st, verbose != 0);
}

double MinLoopQuiet(LsqState* st)
{
    return Loop(st, false);
}

double SampleStats(const double* x, const double* w, int n, double& min, double& max, double& mean,
                   double& stdev, double& skew, double& kurt, int& count)
{
    RunStat rs;
    stat_init(rs);
    // count is always n. A null w means every point is added unweighted.
    count = n;
    for (int i = 0; i < n; i++) {
        if (w)
            stat_add_weighted(rs, x[i], w[i]);
        else
            stat_add(rs, x[i]);
    }
    stat_finish(rs);
    min = rs.min;
    max = rs.max;
    mean = rs.mean;
    // A variance of a few ulps below 0 is rounding.
    stdev = std::sqrt(rs.var > 0.0 ? rs.var : 0.0);
    skew = rs.skew;
    kurt = rs.kurt;
    // The kurtosis is both returned and left in kurt.
    return kurt;
}
