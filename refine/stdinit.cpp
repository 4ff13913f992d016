// Set-up of the standards problem: the engine's fields, the curve list, the models
// at the start, the plate radii, the first background series and the sector points.
#include <climits>
#include <cmath>
#include <memory>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/sector.h"
#include "intensity/stdbgl.h"
#include "intensity/standards.h"
#include "numerics/chebyshev.h"
#include "numerics/divcheck.h"
#include "numerics/machar.h"
#include "numerics/spline.h"
#include "refine/lsqengine.h"
#include "refine/stdlsq.h"

namespace {
// End slope that asks spline_y2 for a natural end.
constexpr double NaturalEnd = 1.0e30;
// 4 pi, as s = 4 pi sin(theta/2) / lambda uses it.
constexpr double FourPi = 12.566370614359172;

// Gives "On" when the bit is set in vars and "Off" otherwise; StdLsqInit uses it for its log
// lines.
const char* OnOff(unsigned vars, unsigned bit)
{
    return (vars & bit) ? "On" : "Off";
}

// The first background series of every curve: the background of the curve (by the
// standard background job when StdInitRefBgl is set) fitted by a Chebyshev series
// in the plate radius.
void InitBackground(LsqState& st, StdLsqCtx& ctx, int verbose)
{
    StdLsqData& d = StdData(st);
    const int nc = st.curveCount();
    const std::size_t n = static_cast<std::size_t>(nc);
    d.bglNcoef.assign(n, 0);
    d.bglOffset.assign(n, 0);
    d.bglCoef.assign(n, {});
    d.bglBasis.assign(n, {});
    if (Cfg.StdRegDBglAlpha != 0.0) {
        d.bglD1.assign(n, {});
        d.bglD2.assign(n, {});
    }
    if (verbose) LogPrint("   Background:\n");
    long total = 0;
    for (int k = 0; k < nc; k++) {
        const LsqCurve& ref = st.curves[static_cast<std::size_t>(k)];
        GedCurve& c = StdCurve(st, k);
        const std::size_t kk = static_cast<std::size_t>(k);
        // The power is a curve setting: below 1 there is no series, and beyond what an
        // int counts there is no memory for it.
        const long m = static_cast<long>(c.StdModBglPow) + 1;
        if (m <= 1 || m > INT_MAX)
            Fatal(Msg("Invalid power %d for background %d-%d", c.StdModBglPow, ref.set + 1, ref.curve + 1));
        // m now lies in 2..INT_MAX, so the cast is exact. For example, StdModBglPow 3 gives 4
        // coefficients.
        const int ncoef = static_cast<int>(m);
        d.bglNcoef[kk] = ncoef;
        // Each curve's offset is the running count of coefficients of the curves before it. Two
        // curves with 4 and 3 coefficients get offsets 0 and 4, and the total is 7.
        d.bglOffset[kk] = total;
        total += ncoef;
        d.bglCoef[kk] = MakeVec(ncoef);
        d.bglBasis[kk] = MakeVec(ncoef);
        if (!d.bglD1.empty()) {
            d.bglD1[kk] = MakeVec(ncoef);
            d.bglD2[kk] = MakeVec(ncoef);
        }
        if (verbose) LogMsg("    %d-%d:\n", ref.set + 1, ref.curve + 1);
        // The BGL job runs before the spline is built because the spline is made from c.bgl, which
        // that job may rewrite.
        if (Cfg.StdInitRefBgl != 0) {
            if (GstdCalcBgl(ref.set, ref.curve) != 0) Fatal(" BGL procedure failed!");
            if (verbose) LogPrint("     Initial approximation obtained by BGL procedure.\n");
        }
        const int np = c.npts;
        // These arrays are 1-based and hold the curve's s and background. They live in d rather
        // than locally because StdBglRadiusCb reads them during chebft, and they are released
        // again at the end of each curve.
        d.bglSplineS = dvector(1, np);
        d.bglSplineB = dvector(1, np);
        d.bglSpline = dvector(1, np);
        for (int i = 1; i <= np; i++) {
            d.bglSplineS[i] = c.s[static_cast<std::size_t>(i - 1)];
            d.bglSplineB[i] = c.bgl[static_cast<std::size_t>(i - 1)];
        }
        // Passing NaturalEnd at both ends makes spline_y2 produce a natural spline's second
        // derivatives in bglSpline.
        spline_y2(d.bglSplineS, d.bglSplineB, np, NaturalEnd, NaturalEnd, d.bglSpline);
        const std::vector<double>& R = d.radius[kk];
        // ctx.index selects the curve whose NtoP and Lam the callback uses while chebft samples
        // it.
        ctx.index = k;
        // The series is fitted over the radius interval from the first to the last point, with the
        // callback mapping each radius to s and interpolating the background spline.
        chebft(d.bglCoef[kk].data(), ncoef, StdBglRadiusCb, &ctx, R.front(), R.back());
        // q is the sum of squared differences between the series at each point's radius and that
        // point's background; it is only logged.
        double q = 0.0;
        {
            // A fit of data far out of range may leave the double range; only logged.
            FpTrapsHeld held;
            for (int i = 0; i < np; i++) {
                const std::size_t p = static_cast<std::size_t>(i);
                const double e = chebev(d.bglCoef[kk].data(), ncoef, R.front(), R.back(), R[p]) - c.bgl[p];
                q += e * e;
            }
        }
        if (verbose) LogMsg("     Chebyshev polynomial of order %d is used (initial Q=%e).\n", ncoef, q);
        d.bglSplineS = RealVec();
        d.bglSplineB = RealVec();
        d.bglSpline = RealVec();
    }
    if (verbose) LogMsg("   Total number of background parameters: %ld\n", total);
    // The background regularisation strengths are copied from the settings; a zero alpha switches
    // that term off.
    d.bglRegAlpha = Cfg.StdRegBglAlpha;
    if (verbose && d.bglRegAlpha != 0.0)
        LogMsg("   StdRegBglAlpha=%.6e StdRegBglValue=%.6e\n", Cfg.StdRegBglAlpha, Cfg.StdRegBglValue);
    d.dbglRegAlpha = Cfg.StdRegDBglAlpha;
    if (verbose && d.dbglRegAlpha != 0.0) LogMsg("   StdRegDBglAlpha=%.6e \n", Cfg.StdRegDBglAlpha);
}

// The sector points to refine: the user's, or points every StdInitSecStep over the
// observable range; and the regularisation targets.
void InitSector(LsqState& st, int verbose)
{
    StdLsqData& d = StdData(st);
    SectorFunction& sec = GedSector;
    // The bounds start inverted so the first radius replaces both of them.
    double rmin = MathInfo.xmax, rmax = -MathInfo.xmax;
    for (int k = 0; k < st.curveCount(); k++) {
        const GedCurve& c = StdCurve(st, k);
        for (double R : d.radius[static_cast<std::size_t>(k)]) {
            // Each plate radius is scaled by (NtoP - StoP) / NtoP. For example, NtoP 100, StoP 20
            // and R 50 give r = 40.
            const double r = R * (c.NtoP - c.StoP) / c.NtoP;
            rmin = std::fmin(rmin, r);
            rmax = std::fmax(rmax, r);
        }
    }
    if (verbose) LogMsg("   Observable sector r-range: %.4e - %.4e\n", rmin, rmax);
    double wlo = rmin, whi = rmax;
    if (sec.npts > 0) {
        if (verbose) LogPrint("   User-defined reduced sector function will be refined.\n");
    } else {
        if (verbose) LogPrint("   Autogenerated reduced sector function will be refined.\n");
        // A negative StdInitSecMin or a non-positive StdInitSecMax falls back to the observed rmin
        // or rmax.
        const double lo = Cfg.StdInitSecMin >= 0.0 ? Cfg.StdInitSecMin : rmin;
        const double hi = Cfg.StdInitSecMax > 0.0 ? Cfg.StdInitSecMax : rmax;
        const double step = Cfg.StdInitSecStep;
        double span;
        {
            // A step tiny against the range gives a count beyond any int; refused below.
            FpTrapsHeld held;
            // With lo 0, hi 1 and step 0.25, span is 4, so there are 5 points at 0, 0.25, 0.5,
            // 0.75 and 1.
            span = std::trunc((hi - lo) / step);
        }
        if (!(span >= -1.0 && span < static_cast<double>(INT_MAX)))
            Fatal(Msg("Invalid autogenerated number of sector points %.0f", span + 1.0));
        const int count = static_cast<int>(span) + 1;
        if (count <= 0) Fatal(Msg("Invalid autogenerated number of sector points %d", count));
        SecAlloc(sec, count);
        for (int l = 0; l < count; l++)
            SetRedSec(sec, l, SecSetR | SecSetRed | SecSetSigma, lo + l * step, 1.0, 1.0);
        SetRedSec(sec, 0, SecSplineRed | SecSplineSigma, 0.0, 0.0, 0.0);
        // For generated points the range warnings below compare against lo..hi instead of the
        // observed range.
        wlo = lo;
        whi = hi;
    }
    // front() and back() are safe here because sec.npts is positive in the user case and count is
    // at least 1 in the generated case.
    const double first = sec.r.front(), last = sec.r.back();
    if (first < wlo)
        LogMsg("    Warning: reduced sector point r=%f is out of observable range (%f,%f)\n", first, wlo, whi);
    if (last > whi)
        LogMsg("    Warning: reduced sector point r=%f is out of observable range (%f,%f)\n", last, wlo, whi);
    if (verbose) LogMsg("   Total number of sector parameters: %d\n", sec.npts);

    // The alpha is cleared first so a zero StdRegSecAlpha leaves regularisation off and the
    // targets unallocated.
    d.secRegAlpha = 0.0;
    if (Cfg.StdRegSecAlpha == 0.0) return;
    const SectorFunction& reg = GedRegSector;
    if (reg.npts <= 0) {
        LogPrint("Cannot regularize sector function!\n");
        Fatal("Regularization sector function has not been defined.\n");
    }
    if (verbose) LogPrint("   Sector regularization data will be used.\n");
    const std::size_t ns = static_cast<std::size_t>(sec.npts);
    d.secRegTarget = MakeVec(sec.npts);
    d.secRegSigma = MakeVec(sec.npts);
    // Each sector point's target and sigma come from the regularisation function at that point's
    // r.
    for (std::size_t j = 0; j < ns; j++) {
        const double r = sec.r[j];
        d.secRegTarget[j] = RedSecValue(reg, r);
        d.secRegSigma[j] = RedSecStdev(reg, r);
        // The regularisation weighs by 1/sigma^2.
        if (QuotOverflows(1.0, d.secRegSigma[j] * d.secRegSigma[j]))
            Fatal(Msg("Std> Invalid regularization standard deviation (%e) for sector point %d (r=%f).",
                      d.secRegSigma[j], static_cast<int>(j) + 1, r));
        // A point outside the regularisation function's range only gives a warning, and its
        // extrapolated target is still used.
        if (r < reg.r.front() || r > reg.r.back())
            LogMsg("    Warning: sector point %d (r=%f) is out of range (%f,%f). Regularization value: %e",
                   static_cast<int>(j) + 1, r, reg.r.front(), reg.r.back(), d.secRegTarget[j]);
    }
    d.secRegAlpha = Cfg.StdRegSecAlpha;
    if (verbose) LogMsg("   StdRegSecAlpha=%e\n", Cfg.StdRegSecAlpha);
    // Each sector point adds one regularisation row to the data count.
    st.dataCount += ns;
}
} // namespace

// Chebyshev sampling callback: it converts plate radius x to s with the selected curve's NtoP and
// Lam, then interpolates the background spline. It is only meaningful while InitBackground holds
// the spline arrays, that is, inside its chebft call.
double StdBglRadiusCb(void* ctx, double x)
{
    StdLsqCtx& cx = *static_cast<StdLsqCtx*>(ctx);
    StdLsqData& d = StdData(*cx.st);
    const GedCurve& c = StdCurve(*cx.st, cx.index);
    const double s = StdRadiusToS(x, c.NtoP, c.Lam);
    double y = 0.0;
    splint_ran(d.bglSplineS, d.bglSplineB, d.bglSpline, d.bglSplineS.size(), &y, s);
    return y;
}

// Builds the standards problem in order: engine fields, then curves and their use counts, then
// grids per used standard, then models, radii, background and sector. It returns 1 only when no
// intensity ranges were given; other failures are fatal.
int StdLsqInit(LsqState& st, StdLsqCtx& ctx, int verbose)
{
    // Only flag bits inside StdVarAll are kept, and they also become the stage flags.
    const unsigned vars = static_cast<unsigned>(Cfg.StdVarFlags) & StdVarAll;
    // A new StdLsqData replaces any earlier one, so every table below starts empty.
    st.kindData = std::make_unique<StdLsqData>();
    StdLsqData& d = StdData(st);
    st.stageFlags = vars;
    if (verbose) {
        LogMsg("   Refinement of sector function:  %s\n", OnOff(vars, StdVarSec));
        LogMsg("             additive background:  %s\n", OnOff(vars, StdVarBgl));
        LogMsg("                   scale factors:  %s\n", OnOff(vars, StdVarScale));
        LogMsg("                         Lambdas:  %s\n", OnOff(vars, StdVarLam));
        LogMsg("   Maximal number of iterations: %d\n", Cfg.StdLsqMaxIter);
    }
    st.solver = SolverDense;
    st.kind = LsqStandards;
    st.maxIter = Cfg.StdLsqMaxIter;
    st.dataCount = 0;
    LsqInitDamp(st, Cfg.dampKind, Cfg.dampValue);
    // ctx.st must be set before InitBackground, because the callback reaches the problem through
    // it.
    ctx.st = &st;

    const InpLine& cmd = *ctx.line;
    if (cmd.nrange() == 0) {
        LogPrint("Std> No intensity data were defined.\n");
        return 1;
    }
    d.stdUseCount.fill(0);
    if (verbose) LogPrint("   Intensity:\n");
    for (const CurveRef& r : cmd.ranges) {
        LsqCurve lc;
        lc.set = r.cat;
        lc.curve = r.curve;
        lc.Rf = 0.0;
        FatalOnAllocFail([&] { st.curves.push_back(lc); });
        GedCurve& c = StdCurve(st, st.curveCount() - 1);
        if (!StdName(c.Std))
            Fatal(Msg("Std> %d-%d: Invalid calibration standard (%d).", r.cat + 1, r.curve + 1, c.Std));
        // A curve with a negative point count adds nothing to dataCount.
        st.dataCount += static_cast<std::uint64_t>(c.npts > 0 ? c.npts : 0);
        // The Std code has just passed the StdName check and is used as the index into the use
        // counts.
        d.stdUseCount[static_cast<std::size_t>(c.Std)]++;
        if (verbose) LogMsg("    %d-%d:", r.cat + 1, r.curve + 1);
        // If both model bits are set, the ImodelA1bgl form is taken.
        if (c.IModel & ImodelA1bgl) {
            if (verbose) LogPrint("I = t*S*(Im + Iat + B)\n");
        } else if (c.IModel & ImodelA2bgl) {
            if (verbose) LogPrint("I = t*S*(Im + Iat) + B\n");
        } else {
            Fatal("Invalid model for total standard intensity");
        }
    }
    // Each grid is rebuilt once per standard in use, not once per curve.
    for (int code = 0; code < StdCount; code++)
        if (d.stdUseCount[static_cast<std::size_t>(code)] != 0) StdRebuildGrid(code);
    for (int k = 0; k < st.curveCount(); k++) {
        const LsqCurve& ref = st.curves[static_cast<std::size_t>(k)];
        // The per-curve lambda setup runs before that curve's models are computed.
        StdAtCurveLam(ref.set, ref.curve);
        StdCurveModels(st, k);
    }
    // The plate radius of every point; the model above has checked that each point
    // has a scattering angle and a finite radius.
    d.radius.assign(static_cast<std::size_t>(st.curveCount()), {});
    for (int k = 0; k < st.curveCount(); k++) {
        const GedCurve& c = StdCurve(st, k);
        std::vector<double>& R = d.radius[static_cast<std::size_t>(k)];
        R = MakeVec(c.npts);
        for (std::size_t i = 0; i < R.size(); i++) R[i] = StdSToRadius(c.s[i], c.NtoP, c.Lam);
    }
    if (vars & StdVarBgl) InitBackground(st, ctx, verbose);
    if (vars & StdVarSec) InitSector(st, verbose);
    if (verbose) {
        if (vars & StdVarScale)
            for (const LsqCurve& r : st.curves)
                LogMsg("   %d-%d: initial t=%e\n", r.set + 1, r.curve + 1, CurveFind(r.set, r.curve)->Tfac);
        if (vars & StdVarLam)
            for (const LsqCurve& r : st.curves)
                LogMsg("   %d-%d: initial lambda=%.8f\n", r.set + 1, r.curve + 1, CurveFind(r.set, r.curve)->Lam);
    }
    return 0;
}

// Plate radius to s: atan(R/NtoP) is the scattering angle, and half of it goes into the sine. For
// R = NtoP, the angle is pi/4 and s = 4 pi sin(pi/8) / Lam, about 4.809 / Lam.
double StdRadiusToS(double R, double NtoP, double Lam)
{
    return FourPi * std::sin(std::atan(R / NtoP) / 2.0) / Lam;
}

// Inverse of StdRadiusToS: asin gives half the angle, and doubling it gives the angle whose
// tangent times NtoP is the radius.
double StdSToRadius(double s, double NtoP, double Lam)
{
    return NtoP * std::tan(2.0 * std::asin(s * Lam / FourPi));
}
