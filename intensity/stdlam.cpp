// Wavelength scan and refinement on the curves of calibration standards.
#include "intensity/stdlam.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/modint.h"
#include "intensity/stdbgl.h"
#include "intensity/standards.h"
#include "numerics/machar.h"
#include "numerics/minim1d.h"
#include "numerics/vector.h"

namespace {
// The rule around the log of a job, and the rule of the final table.
constexpr const char* JobRule =
    "--------------------------------------------------------------------------------";
constexpr const char* TableRule =
    "----------------------------------------------------------------------------";
// Relative half width of the first bracket of each refinement round.
constexpr double RefineStartStep = 0.01;

GedCurve& CurveAt(const InpLine& cmd, int index)
{
    const CurveRef& r = cmd.ranges[static_cast<std::size_t>(index)];
    GedCurve* c = CurveFind(r.cat, r.curve);
    if (!c) Fatal(Msg("StdLamCb> Data set %d-%d does not exist.", r.cat + 1, r.curve + 1));
    return *c;
}

// Every curve of the line gets a standard it can be modelled with.
void CheckTypes(const InpLine& cmd, int verbose)
{
    for (int i = 0; i < cmd.nrange(); i++) {
        const CurveRef& r = cmd.ranges[static_cast<std::size_t>(i)];
        StdCheckType(CurveAt(cmd, i), r.cat, r.curve, verbose);
    }
}

// The background of the curve by its standard job; a failure ends the run.
void Background(const CurveRef& r, const char* message)
{
    if (GstdCalcBgl(r.cat, r.curve) != 0) Fatal(message);
}

// The grid of the curve's standard rebuilt from the curves as they stand, with the
// scattering factors at the curve's wavelength.
void FreshStandard(const CurveRef& r, const GedCurve& c)
{
    StdRebuildGrid(c.Std);
    StdAtCurveLam(r.cat, r.curve);
}

// The curve i of the line in hand: its standard afresh at its wavelength, its
// background, and the scale of the objective that the background job left.
GedCurve& StartCurve(StdLamCtx& ctx, int i, int verbose)
{
    const CurveRef& r = ctx.line->ranges[static_cast<std::size_t>(i)];
    GedCurve& c = CurveAt(*ctx.line, i);
    ctx.index = i;
    if (verbose) LogMsg("  %d-%d (%s):\n", r.cat + 1, r.curve + 1, StdName(c.Std));
    FreshStandard(r, c);
    Background(r, "BGL procedure failed!");
    ctx.k = c.Scale;
    return c;
}

void Done(int verbose)
{
    if (!verbose) return;
    std::printf("Ok\n");
    std::fflush(stdout);
}
} // namespace

double StdLamCb(void* ctx, double lam)
{
    StdLamCtx& x = *static_cast<StdLamCtx*>(ctx);
    const CurveRef& r = x.line->ranges[static_cast<std::size_t>(x.index)];
    GedCurve& c = CurveAt(*x.line, x.index);
    double f = 0.0;
    bool ok;
    {
        // A bracket that wandered to a wavelength of 0 or beyond the double range
        // is refused, not trapped.
        FpTrapsHeld held;
        ok = lam > 0.0 && std::isfinite(lam);
        if (ok) f = c.Lam / lam;
        ok = ok && std::isfinite(f) && f > 0.0;
        for (std::size_t i = 0; ok && i < c.s.size(); i++) ok = std::isfinite(c.s[i] * f);
    }
    if (!ok) Fatal(Msg("StdLamCb> %d-%d: invalid lambda=%e", r.cat + 1, r.curve + 1, lam));
    StdScaleS(r.cat, r.curve, f);
    c.Lam = lam;
    StdAtCurveLam(r.cat, r.curve);
    IntCalcModSms(r.cat, r.curve);
    const std::size_t n = c.npts > 0 ? static_cast<std::size_t>(c.npts) : 0;
    double q = 0.0;
    {
        // Data far out of range make the sum leave the double range; refused below.
        FpTrapsHeld held;
        for (std::size_t i = 0; i < n; i++) {
            const double d = (c.smsExp[i] - x.k * c.smsMod[i]) / c.sigSM[i];
            q += d * d;
        }
        ok = std::isfinite(q);
    }
    if (!ok)
        Fatal(Msg("StdLamCb> %d-%d: No finite objective at lambda=%f.", r.cat + 1, r.curve + 1, lam));
    return q;
}

int ScanLam(const InpLine& cmd, int verbose)
{
    if (verbose) {
        std::printf("Scanning lambda....");
        std::fflush(stdout);
        LogMsg("%s\n", JobRule);
        LogPrint("Processing standard ED intensity curve(s).\n");
        LogPrint("Scanning electron wavelengths.\n");
    }
    CheckTypes(cmd, verbose);
    const long N = Cfg.StdScanIter;
    if (N == 0) {
        if (verbose) {
            LogPrint(" StdScanIter is zero!\n");
            LogMsg("%s\n", JobRule);
        }
        Done(verbose);
        return 0;
    }
    if (verbose) LogMsg("  Number of scanning points: %ld\n", N);
    std::vector<double> lam = MakeVec(N + 1), Q = MakeVec(N + 1);
    const double step = (Cfg.StdScanLamMax - Cfg.StdScanLamMin) / static_cast<double>(N);
    for (long j = 0; j <= N; j++) lam[static_cast<std::size_t>(j)] = Cfg.StdScanLamMin + static_cast<double>(j) * step;

    StdLamCtx ctx;
    ctx.line = &cmd;
    for (int i = 0; i < cmd.nrange(); i++) {
        const CurveRef& r = cmd.ranges[static_cast<std::size_t>(i)];
        GedCurve& c = StartCurve(ctx, i, verbose);
        for (std::size_t j = 0; j < Q.size(); j++) Q[j] = StdLamCb(&ctx, lam[j]);

        // Local minima in grid order, strict on both sides; the ends have one side.
        const std::size_t last = Q.size() - 1;
        if (verbose) LogPrint("   Found minima:\n");
        long best = -1;
        double qbest = MathInfo.xmax;
        for (std::size_t j = 0; j <= last; j++) {
            const bool lower = j == 0 || Q[j - 1] > Q[j];
            const bool upper = j == last || Q[j + 1] > Q[j];
            if (!lower || !upper) continue;
            if (verbose) LogMsg("    lambda=%f A, QQ=%e\n", lam[j], Q[j]);
            if (Q[j] < qbest) {
                qbest = Q[j];
                best = static_cast<long>(j);
            }
        }
        if (best < 0) {
            // The curve stays at the last wavelength of the scan.
            if (verbose) LogPrint("   Miminal lambda was not found!\n");
            continue;
        }
        const double lb = lam[static_cast<std::size_t>(best)];
        StdLamCb(&ctx, lb);
        if (verbose) {
            Background(r, "BGL procedure failed!");
            const double wRd = CalcRfactor(r.cat, r.curve, 1, c.Scale);
            LogMsg("   Best lambda=%.8f A, wRd=%.4f %%, Scale=%f t=%f\n", lb, wRd, c.Scale, c.Tfac);
        }
    }
    for (int code = 0; code < StdCount; code++) StdRebuildGrid(code);
    if (verbose) LogMsg("%s\n", JobRule);
    Done(verbose);
    return 0;
}

int RefineLam(const InpLine& cmd, int verbose)
{
    const int maxIter = Cfg.StdRefLamMaxIter;
    const double tol = Cfg.StdRefLamTol;
    if (verbose) {
        std::printf("Refining lambda....");
        std::fflush(stdout);
        LogMsg("%s\n", JobRule);
        LogPrint("Processing standard ED intensity curve(s).\n");
        LogPrint("Refining electron wavelengths.\n");
        LogMsg(" Maximal number of iterations: %d\n", maxIter);
    }
    for (int i = 0; i < cmd.nrange(); i++) {
        const CurveRef& r = cmd.ranges[static_cast<std::size_t>(i)];
        GedCurve& c = CurveAt(cmd, i);
        StdCheckType(c, r.cat, r.curve, verbose);
        if (!(c.Lam > 0.0)) Fatal(Msg("%d-%d: invalid initial lambda=%f", r.cat + 1, r.curve + 1, c.Lam));
    }
    // No round, no final figures: the table is left out rather than shown empty.
    if (maxIter <= 0) {
        Done(verbose);
        return 0;
    }

    std::vector<double> wRd = MakeVec(cmd.nrange());
    StdLamCtx ctx;
    ctx.line = &cmd;
    for (int i = 0; i < cmd.nrange(); i++) {
        const CurveRef& r = cmd.ranges[static_cast<std::size_t>(i)];
        GedCurve& c = StartCurve(ctx, i, verbose);
        double lamPrev = c.Lam;
        double qPrev = StdLamCb(&ctx, lamPrev);
        if (verbose) LogMsg("        %3d  %.10f (%e)\n", 0, lamPrev, qPrev);
        for (int it = 1;; it++) {
            StdAtCurveLam(r.cat, r.curve);
            Background(r, "BGL procedure failed!");
            ctx.k = c.Scale;
            const double l = c.Lam;
            double ax = l - RefineStartStep * l, bx = l + RefineStartStep * l, cx, fa, fb, fc;
            mnbrak(&ax, &bx, &cx, &fa, &fb, &fc, StdLamCb, &ctx);
            double lamMin = bx;
            const double q = golden(StdLamCb, &lamMin, &ctx, ax, bx, cx, tol);
            if (verbose) LogMsg("        %3d  %.10f (%e)\n", it, lamMin, q);
            if (q > qPrev) {
                StdLamCb(&ctx, lamPrev);
                if (verbose) LogPrint("   Divergence.\n");
                break;
            }
            StdLamCb(&ctx, lamMin);
            if (std::fabs(lamPrev - lamMin) < lamMin * tol) {
                if (verbose) LogMsg("    Converged, Tol=%e\n", tol);
                break;
            }
            if (it == maxIter) break;
            lamPrev = lamMin;
            qPrev = q;
        }
        FreshStandard(r, c);
        Background(r, "BGL procedure failed!");
        if (verbose) {
            wRd[static_cast<std::size_t>(i)] = CalcRfactor(r.cat, r.curve, 1, c.Scale);
            LogMsg("   Refined lambda=%.8f, wRd=%.2f %%, BSP=%.2f dB, Scale=%f, t=%f\n", c.Lam,
                   wRd[static_cast<std::size_t>(i)], c.rbpsd[3], c.Scale, c.Tfac);
        }
    }
    if (verbose) {
        LogPrint("\n");
        LogPrint("Final info for each curve:\n");
        LogMsg("%s\n", TableRule);
        LogPrint("Curve        Std     NtoP     Lambda       wRd     Rf       t        Scale  \n");
        LogMsg("%s\n", TableRule);
        for (int i = 0; i < cmd.nrange(); i++) {
            const CurveRef& r = cmd.ranges[static_cast<std::size_t>(i)];
            GedCurve& c = CurveAt(cmd, i);
            const double k = (c.IModel & ImodelMbgl) ? c.Scale : 1.0;
            const double rf = CalcRfactor(r.cat, r.curve, 0, k);
            char name[32];
            std::snprintf(name, sizeof name, "%d-%d", r.cat + 1, r.curve + 1);
            LogMsg("%-10s %5s   %6.1f   %10.8f  %6.2f  %6.2f  %.4e  %.6f\n", name, StdName(c.Std), c.NtoP,
                   c.Lam, wRd[static_cast<std::size_t>(i)], rf, c.Tfac, c.Scale);
        }
        LogMsg("%s\n", TableRule);
        LogPrint("\n");
    }
    Done(verbose);
    return 0;
}
