// The background line of one curve for one background job. The intensity models
// (e.g. L. V. Vilkov, V. S. Mastryukov, N. I. Sadova, Determination of the Geometrical
// Structure of Free Molecules, Mir 1983, ch. 2):
//   mbgl   I = B (1 + Scale sM/s)            -> B = I s / (s + Scale sM)
//   a1bgl  I = t S Iat (1 + sM/s + beta)     -> beta = I / (t S Iat) - sM/s - 1
//   a2bgl  I = t S Iat (1 + sM/s) + B        -> B = I - t S Iat (sM/s + 1)
// with S the sector function and Iat the atomic intensity. The raw background so
// derived point by point is smoothed, and the experimental sM(s) follows from the
// same model with the smoothed line.
#include "intensity/bglline.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/settings.h"
#include "intensity/bgljob.h"
#include "intensity/curves.h"
#include "intensity/modint.h"
#include "intensity/psd.h"
#include "intensity/smoothspl.h"
#include "numerics/chebyshev.h"
#include "numerics/lsq.h"
#include "numerics/spline.h"
#include "numerics/vector.h"

namespace {
// End slope that asks spline_y2 for a natural end.
constexpr double NaturalEnd = 1.0e30;

std::size_t Ix(int k)
{
    return static_cast<std::size_t>(k);
}

// The first model bit of the job in the order mbgl, a1bgl, a2bgl; 0 none.
int FirstModel(int model)
{
    if (model & ImodelMbgl) return ImodelMbgl;
    if (model & ImodelA1bgl) return ImodelA1bgl;
    if (model & ImodelA2bgl) return ImodelA2bgl;
    return ImodelNone;
}

GedCurve& JobCurve(const BglJob& job)
{
    GedCurve* c = CurveFind(job.ref.cat, job.ref.curve);
    if (!c) Fatal(Msg("BglCalcOnce> Data set %d-%d does not exist.", job.ref.cat + 1, job.ref.curve + 1));
    return *c;
}

// The per-point steps below run inside the loops of BglCalcOnce, which hold the
// traps around all points: a value beyond the double range is refused, not trapped.

// The divisor t S Iat of point k, through which a1bgl and a2bgl reduce the
// intensity; a zero or a product beyond the double range ends the run.
double Reduction(const GedCurve& c, const BglJob& job, int k)
{
    const std::size_t i = Ix(k);
    const double d = c.sec[i] * c.Tfac * c.iat[i];
    if (!(std::isfinite(d) && d != 0.0))
        Fatal(Msg("BglCalcOnce> %d-%d: cannot reduce point %d (sector %e, t-factor %e, atomic "
                  "scattering %e)!",
                  job.ref.cat + 1, job.ref.curve + 1, k + 1, c.sec[i], c.Tfac, c.iat[i]));
    return d;
}

// The raw background of point k from the intensity and the model sM(s).
double RawFromModel(const GedCurve& c, const BglJob& job, int model, int k)
{
    const std::size_t i = Ix(k);
    const double d = model == ImodelMbgl ? 1.0 : Reduction(c, job, k);
    // A divisor of the mbgl form that vanishes, or data beyond the double range, give
    // a value that is refused with the raw background.
    const double s = c.s[i], I = c.I[i], M = c.smsMod[i];
    if (model == ImodelMbgl) return I * s / (s + c.Scale * M);
    if (model == ImodelA1bgl) return I / d - M / s - 1.0;
    return I - d * (M / s + 1.0);
}

// Ends the run when a value of point k is not finite or beyond BglMaxValue.
void CheckValue(const BglJob& job, const GedCurve& c, const char* what, double v, int k)
{
    if (std::isfinite(v) && std::fabs(v) <= BglMaxValue) return;
    Fatal(Msg("BglCalcOnce> %d-%d: Invalid %s (%e) for point %d (s=%f).", job.ref.cat + 1,
              job.ref.curve + 1, what, v, k + 1, c.s[Ix(k)]));
}

// The anchors replace the raw value and the weight of the point nearest to them.
void ApplyAnchors(const BglJob& job, const GedCurve& c, int n, std::vector<double>& B,
                  std::vector<double>& w)
{
    for (int j = 0; j < job.anchorCount; j++) {
        const double sa = job.anchorS[j];
        int best = 0;
        double dist = std::numeric_limits<double>::infinity();
        {
            // An anchor far out of the double range only makes every distance large.
            FpTrapsHeld held;
            for (int k = 0; k < n; k++) {
                const double d = std::fabs(c.s[Ix(k)] - sa);
                if (d < dist) {
                    dist = d;
                    best = k;
                }
            }
        }
        if (!(dist <= Cfg.MinDs)) Fatal(Msg("Cannot find point in original data for anchor with s=%e", sa));
        B[Ix(best)] = job.anchorB[j];
        w[Ix(best)] = job.anchorSigma[j];
    }
}

// Weighted least-squares polynomial of power p into the curve's bgl; returns the
// chi-square. The fit runs in s scaled onto [-1, 1]: in raw powers of s a power of 4
// or more on an ordinary range (s = 2..34) is too ill-conditioned to be solved, and
// the log still shows the coefficients of the powers of s.
double PolynomialFit(BglJob& job, GedCurve& c, int n, const std::vector<double>& B,
                     const std::vector<double>& w)
{
    const int p = job.polPow, ma = p + 1;
    RealVec x = dvector(1, n), y = dvector(1, n), sig = dvector(1, n);
    for (int k = 0; k < n; k++) {
        x[k + 1] = c.s[Ix(k)];
        y[k + 1] = B[Ix(k)];
        sig[k + 1] = w[Ix(k)];
    }
    // Every weight 1 / sigma and every weighted datum must stay within BglMaxValue, so
    // that the chi-square cannot leave the double range.
    {
        FpTrapsHeld held;
        for (int k = 1; k <= n; k++) {
            const double as = std::fabs(sig[k]);
            if (!(1.0 / as <= BglMaxValue && std::fabs(y[k]) / as <= BglMaxValue))
                Fatal(Msg("BglCalcOnce> %d-%d: Polynomial of power %d out of range for point %d (s=%f, "
                          "sigma=%e).",
                          job.ref.cat + 1, job.ref.curve + 1, p, k, x[k], sig[k]));
        }
    }
    PolyLsq fit;
    double chisq = 0.0;
    int r;
    {
        FatalScope scope(Msg("BGL> %d-%d", job.ref.cat + 1, job.ref.curve + 1));
        r = polyfit(x, y, sig, n, ma, fit, &chisq);
    }
    if (r != 0)
        Fatal(Msg("BglCalcOnce> %d-%d: Polynomial of power %d out of range.", job.ref.cat + 1, job.ref.curve + 1,
                  p));
    {
        FpTrapsHeld held;
        for (int k = 0; k < n; k++) {
            const double v = fit.fit[k + 1];
            CheckValue(job, c, "polynomial background", v, k);
            c.bgl[Ix(k)] = v;
        }
    }
    if (job.verbose) {
        RealVec a = dvector(1, ma);
        polycoef(fit, a);
        LogMsg(" Polynomial power: %d\n", p);
        LogPrint("  a");
        for (int j = 1; j <= p; j++) LogMsg("+ %s*s^%d", LogCoefName(j).c_str(), j);
        LogPrint("\n");
        for (int j = 0; j <= p; j++) LogMsg("  %s = % e\n", LogCoefName(j).c_str(), a[j + 1]);
        LogMsg("  Q=%e\n", chisq);
    }
    return chisq;
}

// Chebyshev series of power p of the interpolating spline of the raw background
// into the curve's bgl; returns the unweighted sum of squared differences.
double ChebyshevFit(BglJob& job, GedCurve& c, int n, const std::vector<double>& B)
{
    const int p = job.polPow;
    job.splineN = n;
    job.splineX = dvector(1, n);
    job.splineY = dvector(1, n);
    job.splineY2 = dvector(1, n);
    for (int k = 0; k < n; k++) {
        job.splineX[k + 1] = c.s[Ix(k)];
        job.splineY[k + 1] = B[Ix(k)];
    }
    std::vector<double> coef = MakeVec(p + 1);
    const double lo = c.s[0], hi = c.s[Ix(n - 1)];
    std::vector<double> series = MakeVec(n);
    {
        FatalScope scope(Msg("BGL> %d-%d", job.ref.cat + 1, job.ref.curve + 1));
        spline_y2(job.splineX, job.splineY, n, NaturalEnd, NaturalEnd, job.splineY2);
        chebft(coef.data(), p + 1, bgl_splint_cb, &job, lo, hi);
        FpTrapsHeld held;  // every value of the series is held and checked
        for (int k = 0; k < n; k++) series[Ix(k)] = chebev(coef.data(), p + 1, lo, hi, c.s[Ix(k)]);
    }
    double q = 0.0;
    for (int k = 0; k < n; k++) {
        const double v = series[Ix(k)];
        CheckValue(job, c, "Chebyshev background", v, k);
        c.bgl[Ix(k)] = v;
        const double d = B[Ix(k)] - v;
        q += d * d;
    }
    if (job.verbose) {
        LogMsg(" Polynomial power: %d\n", p);
        for (int j = 0; j <= p; j++) LogMsg("   c[%d]=% .6e\n", j, coef[Ix(j)]);
        LogMsg("  Q=%e\n", q);
    }
    job.splineY2 = RealVec();
    job.splineY = RealVec();
    job.splineX = RealVec();
    job.splineN = 0;
    return q;
}

// The polynomial power of approximations 2 and 3: given, and no more coefficients
// than data points (a longer series only interpolates, and its size would follow an
// integer of the input).
void CheckPower(const BglJob& job, int n)
{
    if (job.polPow < 0)
        Fatal(Msg("BglCalcOnce> %d-%d: Polynomial power has not been defined.", job.ref.cat + 1,
                  job.ref.curve + 1));
    if (job.polPow >= n)
        Fatal(Msg("BglCalcOnce> %d-%d: Polynomial power %d is too large for %d data points.",
                  job.ref.cat + 1, job.ref.curve + 1, job.polPow, n));
}

// Experimental sM(s) of point k (and its deviation into sig) from the smoothed
// background; 1 for a zero multiplicative background.
int ExpSms(const BglJob& job, GedCurve& c, int model, int k, bool withSigma)
{
    const std::size_t i = Ix(k);
    const double s = c.s[i], I = c.I[i], bg = c.bgl[i];
    double sm, sg = 0.0;
    if (model == ImodelMbgl) {
        if (bg == 0.0) {
            LogMsg(" Zero multiplicative background at s=%e\n", s);
            return 1;
        }
        sm = s * (I - bg) / bg;
        if (withSigma) sg = (s / bg) * c.sigI[i];
    } else {
        const double d = Reduction(c, job, k);
        if (model == ImodelA1bgl)
            sm = s * (I / d - 1.0 - bg);
        else
            sm = s * ((I - bg) / d - 1.0);
        if (withSigma) sg = s * c.sigI[i] / d;
    }
    if (!std::isfinite(sm) || !std::isfinite(sg))
        Fatal(Msg("BglCalcOnce> %d-%d: Invalid sM(s) value for point %d (s=%f).", job.ref.cat + 1,
                  job.ref.curve + 1, k + 1, s));
    c.smsExp[i] = sm;
    if (withSigma) c.sigSM[i] = sg;
    return 0;
}
} // namespace

double bgl_splint_cb(void* ctx, double s)
{
    const BglJob& job = *static_cast<const BglJob*>(ctx);
    double y = 0.0;
    splint_ran(job.splineX, job.splineY, job.splineY2, job.splineN, &y, s);
    return y;
}

int BglSmooth(const double* x, const double* y, const double* dy, double* out, int n, BglJob& job)
{
    double Q = job.CubSplQ;
    int r;
    FatalScope scope(Msg("BGL> %d-%d", job.ref.cat + 1, job.ref.curve + 1));
    if (job.rbpsdThr != CurveUnsetReal) {
        r = spline_smooth(x, y, dy, out, n, -1, &Q, &job.rbpsdThr, job.verbose, &job);
    } else if (job.ninflIn >= 0 || job.CubSplQ >= 0.0) {
        r = spline_smooth(x, y, dy, out, n, job.ninflIn, &Q, nullptr, job.verbose, nullptr);
    } else {
        LogPrint("Invalid criterion for spline smoothness!\n");
        return 1;
    }
    if (r < 0) return 1;
    job.ninflOut = r;
    job.qOut = Q;
    return 0;
}

int BglCalcOnce(BglJob& job)
{
    GedCurve& c = JobCurve(job);
    const int n = c.npts;
    const int cat = job.ref.cat, curve = job.ref.curve;
    if (n < 3) Fatal(Msg("%d-%d: too small number of data points, %d", cat + 1, curve + 1, n));
    const int model = FirstModel(job.model);
    if (job.source == BglSourceModel && model == ImodelNone) Fatal("Invalid type of background!");
    // A zero t-factor would divide every point of a1bgl and a2bgl by zero.
    if ((model == ImodelA1bgl || model == ImodelA2bgl) && (!std::isfinite(c.Tfac) || c.Tfac == 0.0))
        Fatal(Msg("BglCalcOnce> %d-%d: Invalid t-factor (%e).", cat + 1, curve + 1, c.Tfac));

    if (job.verbose && job.anchorCount > 0) {
        LogMsg(" %d anchor data points will be used:\n", job.anchorCount);
        for (int j = 0; j < job.anchorCount; j++)
            LogMsg("    % .6e  % .6e  % .6e\n", job.anchorS[j], job.anchorB[j], job.anchorSigma[j]);
    }

    std::vector<double> B = MakeVec(n), w = MakeVec(n);
    {
        // The raw values are held and checked point by point; one hold for the loop.
        FpTrapsHeld held;
        for (int k = 0; k < n; k++) {
            w[Ix(k)] = 1.0;
            if (job.source == BglSourceModel)
                B[Ix(k)] = RawFromModel(c, job, model, k);
            else if (job.source == BglSourceStored)
                B[Ix(k)] = c.bgl[Ix(k)];
            else
                B[Ix(k)] = 0.0;
        }
    }
    ApplyAnchors(job, c, n, B, w);

    const bool reduced = job.smoothReduced && model == ImodelMbgl;
    if (reduced) {
        if (job.verbose) LogPrint(" Reduced background will be smoothed.\n");
        IntCalcSec(cat, curve);
        IntCalcIat(cat, curve);
        PsdReduce(c, n, B.data(), nullptr, "BglCalcOnce");
    }
    for (int k = 0; k < n; k++) CheckValue(job, c, "raw background", B[Ix(k)], k);

    if (job.verbose && job.printRaw) {
        LogPrint(" Raw background before smoothing:\n");
        for (int k = 0; k < n; k++) LogMsg("    %.8e  % .12e\n", c.s[Ix(k)], B[Ix(k)]);
    }

    switch (job.approx) {
    case BglApproxSpline: {
        if (job.verbose) LogPrint(" Cubic spline approximation.\n");
        const int r = BglSmooth(c.s.data(), B.data(), w.data(), c.bgl.data(), n, job);
        if (r != 0) {
            LogMsg(" Error in spline smoothing, ret=%d\n", r);
            return r;
        }
        if (job.verbose) {
            LogMsg(" Number of inflection points %d", job.ninflOut);
            if (job.ninflIn >= 0)
                LogMsg(", requested %d\n", job.ninflIn);
            else
                LogPrint("\n");
        }
        break;
    }
    case BglApproxPolynom:
        if (job.verbose) LogPrint(" Polynomial approximation.\n");
        CheckPower(job, n);
        job.qOut = PolynomialFit(job, c, n, B, w);
        break;
    case BglApproxCheb:
        if (job.verbose) LogPrint(" Chebyshev polynomial approximation.\n");
        CheckPower(job, n);
        job.qOut = ChebyshevFit(job, c, n, B);
        break;
    case BglApproxNone:
        for (int k = 0; k < n; k++) c.bgl[Ix(k)] = B[Ix(k)];
        break;
    default:
        LogMsg(" Invalid background line approximation, %d\n", job.approx);
        return 2;
    }

    if (reduced) {
        FpTrapsHeld held;
        for (int k = 0; k < n; k++) {
            const std::size_t i = Ix(k);
            const double v = c.bgl[i] * c.sec[i] * c.Tfac * c.iat[i];
            CheckValue(job, c, "background", v, k);
            c.bgl[i] = v;
        }
    }

    if (model == ImodelNone) Fatal("Invalid type of background!");
    const bool withSigma = job.CalcSigma > 0;
    {
        // Every point's sM(s) is held and checked; one hold for the loop.
        FpTrapsHeld held;
        for (int k = 0; k < n; k++)
            if (ExpSms(job, c, model, k, withSigma) != 0) return 1;
    }
    if (withSigma) {
        if (job.verbose) LogPrint(" Standard deviations have been calculated for sM(s).\n");
        c.hasSigSM = 1;
    }
    c.IModel = (c.IModel & ~7) | (job.model & 7);

    if (job.calcRbpsd && model == ImodelMbgl) {
        double rmin = -1.0, rmax = -1.0, pb = 0.0, ps = 0.0, pn = 0.0;
        BglRelPower(cat, curve, &rmin, &rmax, &pb, &ps, &pn, job.verbose);
        c.rbpsd = {rmin, rmax, pb, ps, pn};
    } else {
        c.rbpsd = {0.0, 0.0, 0.0, 0.0, 0.0};
    }
    return 0;
}
