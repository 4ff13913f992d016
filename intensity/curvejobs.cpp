// Curve jobs of INT and SMS: s^4 weighting, normalisation, division by the reduced
// sector function or by a smooth modifying function, GCV smoothing, scaling to a
// first curve or by t-factors, and Gaussian noise.
#include "intensity/curvejobs.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "intensity/curves.h"
#include "intensity/sector.h"
#include "intensity/smoothspl.h"
#include "numerics/gcvspline.h"
#include "numerics/quad.h"
#include "numerics/random.h"
#include "numerics/spline.h"
#include "numerics/vector.h"

namespace {
// FourPi turns s into the sine that SectorRadius passes to asin: Lam*s/FourPi. A value above 1 has
// no scattering angle, so asin gives NaN and the point is refused.
constexpr double FourPi = 12.566370614359172;
// Half order of the GCV smoothing spline (cubic) and its request for a smoothing
// value chosen by generalized cross-validation.
constexpr int SmoothHalfOrder = 2;
constexpr double SmoothByGcv = -1.0;
// Statistics of the GCV fit that the smoothing jobs report.
constexpr int SmoothStatsShown = 5;
// Generator of the noise: the minimal standard generator with its shuffle table.
constexpr int NoiseGenerator = RanMinStd;

// Log separators, named by their width in dashes: 56 closes a GCV smoothing, 74 frames the scaling
// jobs, and 78 frames SPLDIV.
const char* const Rule56 = "--------------------------------------------------------\n";
const char* const Rule74 = "--------------------------------------------------------------------------\n";
const char* const Rule78 = "------------------------------------------------------------------------------\n";

// The curve of a job; the commands check their lists first, so a missing curve is
// a caller's error.
GedCurve& JobCurve(int cat, int curve, const char* who)
{
    GedCurve* c = CurveFind(cat, curve);
    // Curves are addressed from 0 internally but numbered from 1 in every message, hence the +1.
    if (!c) Fatal(Msg("%s> Data set %d-%d does not exist.", who, cat + 1, curve + 1));
    return *c;
}

// The flush makes the progress text appear before a long job starts, since stdout may be buffered.
void Announce(const char* text)
{
    std::printf("%s", text);
    std::fflush(stdout);
}

// Replaces I_k, and sigI_k when the curve has its own deviations, by I_k*f_k (or
// I_k/f_k with divide). The new values are formed with the traps held and checked
// before any is stored: a product or quotient beyond the double range ends the run.
template <class Factor>
void ApplyFactors(GedCurve& c, int cat, int curve, bool divide, const char* who, Factor factor)
{
    // The vectors I, sigI and s are read at indices 0..npts-1, so each must hold at least npts
    // values.
    const std::size_t n = static_cast<std::size_t>(c.npts);
    std::vector<double> in = MakeVec(c.npts, 0.0), sn = MakeVec(c.npts, 0.0);
    // bad == n means no failed point. The loop stops at the first failure, and its index is
    // reported from 1: an overflow at k=2 is reported as point 3.
    std::size_t bad = n;
    {
        FpTrapsHeld held;
        for (std::size_t k = 0; k < n && bad == n; k++) {
            const double f = factor(k);
            in[k] = divide ? c.I[k] / f : c.I[k] * f;
            // sn is formed for every curve but checked and stored only when the curve has its own
            // deviations.
            sn[k] = divide ? c.sigI[k] / f : c.sigI[k] * f;
            if (!std::isfinite(in[k]) || (c.hasSigI && !std::isfinite(sn[k]))) bad = k;
        }
    }
    if (bad < n)
        Fatal(Msg("%s> %d-%d: Result out of range at point %d (s=%f).", who, cat + 1, curve + 1,
                  static_cast<int>(bad) + 1, c.s[bad]));
    c.I = std::move(in);
    if (c.hasSigI) c.sigI = std::move(sn);
}

// The GCV smoothing of IntSmooth and SmsSmooth: y is replaced, sigma gives the weights.
void CurveGcvSmooth(int cat, int curve, std::vector<double>& y, const std::vector<double>& sigma,
                    const std::vector<double>& s, int n, const char* who, int verbose)
{
    // The weight of a point is 1/sigma^2. For example, sigma=0.1 gives w=100, and sigma=0 gives an
    // infinite w, which the check below refuses.
    std::vector<double> w = MakeVec(n, 0.0);
    for (int k = 0; k < n; k++) {
        const std::size_t i = static_cast<std::size_t>(k);
        {
            FpTrapsHeld held;
            w[i] = (1.0 / sigma[i]) * (1.0 / sigma[i]);
        }
        // A deviation of 0 (or one whose square leaves the double range) has no weight.
        if (!std::isfinite(w[i]) || !(w[i] > 0.0))
            Fatal(Msg("%s> %d-%d: Invalid standard deviation (%e) for point %d.", who, cat + 1, curve + 1,
                      sigma[i], k + 1));
    }
    std::vector<double> coef = MakeVec(n, 0.0);
    // gcvspl leaves statistics of the fit at the start of the work array. The first
    // SmoothStatsShown entries are logged when verbose.
    std::vector<double> wk = MakeVec(GcvWorkSize(SmoothHalfOrder, n), 0.0);
    // While the scope lives, failures raised in gcvspl and the bare message below carry the job
    // name and curve number.
    FatalScope scope(Msg("%s> %d-%d", who, cat + 1, curve + 1));
    const int rc =
        gcvspl(s.data(), y.data(), w.data(), SmoothHalfOrder, n, coef.data(), SmoothByGcv, wk.data());
    if (rc != 0) Fatal(Msg("Smoothing failed, ret=%d", rc));
    if (verbose) {
        LogMsg("Ndata=%d\n", n);
        for (int k = 0; k < SmoothStatsShown; k++) LogMsg("wk[%d]=%e\n", k, wk[static_cast<std::size_t>(k)]);
    }
    // q receives the spline's derivatives. l carries the interval located by splder from one point
    // to the next, starting at 0.
    double q[2 * SmoothHalfOrder];
    int l = 0;
    for (int k = 0; k < n; k++) {
        const std::size_t i = static_cast<std::size_t>(k);
        // Derivative order 0 is the spline value. y can be overwritten point by point because the
        // fit now lives in coef alone.
        y[i] = splder(0, SmoothHalfOrder, n, s.data(), coef.data(), &l, s[i], q);
    }
    if (verbose) {
        LogPrint(Rule56);
        Announce("Ok\n");
    }
}

// The radius on the plate of a point, corrected for the sector distance; NaN when
// the point has no scattering angle or the radius leaves the double range.
double SectorRadius(const GedCurve& c, double s)
{
    FpTrapsHeld held;
    // Example: if Lam*s/FourPi=0.5, asin gives pi/6, doubled is pi/3, and tan is 1.732. With
    // NtoP=250 and StoP=50, r = 1.732*250*200/250 = 346.4.
    const double r = std::tan(2.0 * std::asin(c.Lam * s / FourPi)) * c.NtoP * (c.NtoP - c.StoP) / c.NtoP;
    // NaN is the marker that RSECDIV tests for, so an overflow and a missing angle are reported
    // alike.
    return std::isfinite(r) ? r : std::nan("");
}
} // namespace

int IntTransform(int cat, int curve, int type, int verbose)
{
    // An unknown type falls to the default branch. It changes nothing and still returns 0.
    switch (type) {
    case IntMultS4: {
        GedCurve& c = JobCurve(cat, curve, "S4MLT");
        ApplyFactors(c, cat, curve, false, "S4MLT", [&c](std::size_t k) {
            // s^4 is formed as the square of s^2: s=2 gives 4 and then 16.
            const double s2 = c.s[k] * c.s[k];
            return s2 * s2;
        });
        if (verbose) LogMsg("Total intensity %d-%d multiplied by s^4.\n", cat + 1, curve + 1);
        break;
    }
    case IntNormInt: {
        GedCurve& c = JobCurve(cat, curve, "INORM");
        double v;
        {
            FpTrapsHeld held;
            v = trapz(c.I.data(), c.s.data(), c.npts);
        }
        if (!std::isfinite(v))
            Fatal(Msg("INORM> %d-%d: Integral of intensity out of range.", cat + 1, curve + 1));
        // A negative integral is accepted; only an exact zero would divide by zero.
        if (v == 0.0) Fatal(Msg("INORM> %d-%d: Zero integral of intensity (%f).", cat + 1, curve + 1, v));
        ApplyFactors(c, cat, curve, true, "INORM", [v](std::size_t) { return v; });
        if (verbose)
            LogMsg("Total intensity %d-%d normalized on integral value %f.\n", cat + 1, curve + 1, v);
        break;
    }
    case IntRedSecDiv: {
        GedCurve& c = JobCurve(cat, curve, "RSECDIV");
        // Without a distance or a wavelength the points have no radius on the plate.
        if (c.NtoP == 0.0)
            Fatal(Msg("RSECDIV> %d-%d: Nozzle-to-plate distance is not defined (NtoP=%f).", cat + 1,
                      curve + 1, c.NtoP));
        if (c.Lam == 0.0)
            Fatal(Msg("RSECDIV> %d-%d: Wavelength is not defined (Lam=%f).", cat + 1, curve + 1, c.Lam));
        // Every entry is overwritten in the loop, so the initial 1.0 is never used as a factor.
        std::vector<double> d = MakeVec(c.npts, 1.0);
        for (int k = 0; k < c.npts; k++) {
            const std::size_t i = static_cast<std::size_t>(k);
            const double r = SectorRadius(c, c.s[i]);
            if (std::isnan(r))
                Fatal(Msg("RSECDIV> %d-%d: No radius on the plate for point %d (s=%f, Lam=%f, NtoP=%f).",
                          cat + 1, curve + 1, k + 1, c.s[i], c.Lam, c.NtoP));
            {
                FpTrapsHeld held;
                d[i] = RedSecValue(GedSector, r);
            }
            // A zero would be a divisor in ApplyFactors, so it is refused here with its point and
            // radius.
            if (!std::isfinite(d[i]) || d[i] == 0.0)
                Fatal(Msg("RSECDIV> %d-%d: Invalid reduced sector function (%e) at point %d (r=%f).", cat + 1,
                          curve + 1, d[i], k + 1, r));
        }
        ApplyFactors(c, cat, curve, true, "RSECDIV", [&d](std::size_t k) { return d[k]; });
        if (verbose)
            LogMsg("Total intensity %d-%d divided by reduced sector function.\n", cat + 1, curve + 1);
        break;
    }
    default: break;  // no such transformation
    }
    return 0;
}

int IntSplDiv(int cat, int curve, int ninfl, int verbose)
{
    GedCurve& c = JobCurve(cat, curve, "SPLDIV");
    const int n = c.npts;
    // Fewer than 3 points are refused before any smoothing.
    if (n < 3) Fatal(Msg("SPLDIV> %d-%d: Number of points=%d \n", cat + 1, curve + 1, n));
    if (verbose) {
        Announce(Msg("Smoothing and modifying %d-%d intensity....", cat + 1, curve + 1));
        LogPrint(Rule78);
        LogMsg("Smoothing and modifying %d-%d intensity....\n", cat + 1, curve + 1);
    }
    // The spline works on a copy of I. Its modifying function comes back in f, and only f is used
    // to change the curve.
    std::vector<double> y = c.I;
    std::vector<double> f = MakeVec(n, 0.0);
    int found;
    {
        FatalScope scope(Msg("SPLDIV> %d-%d", cat + 1, curve + 1));
        // The return value is the number of inflection points found, and a negative value is an
        // error. Logging compares it with the number requested.
        found = spline_smooth(c.s.data(), y.data(), nullptr, f.data(), n, ninfl, nullptr, nullptr, verbose,
                              nullptr);
    }
    if (found < 0) Fatal("SPLDIV> Error in spline smoothing.");
    if (verbose)
        LogMsg(" Cubic spline, number of inflection points: %d (%d points requested).\n", found, ninfl);
    for (int k = 0; k < n; k++) {
        const std::size_t i = static_cast<std::size_t>(k);
        if (f[i] <= 0.0) Fatal(Msg("Invalid value of modifying function: %f (at s=%f)!", f[i], c.s[i]));
    }
    ApplyFactors(c, cat, curve, true, "SPLDIV", [&f](std::size_t k) { return f[k]; });
    if (verbose) {
        LogPrint(Rule78);
        Announce("Ok\n");
    }
    return 0;
}

int IntSmooth(int cat, int curve, int verbose)
{
    GedCurve& c = JobCurve(cat, curve, "INTSMOOTH");
    // A cubic smoothing spline needs at least 2*SmoothHalfOrder = 4 points.
    if (c.npts < 2 * SmoothHalfOrder)
        Fatal(Msg("INTSMOOTH> %d-%d: Number of points=%d \n", cat + 1, curve + 1, c.npts));
    if (verbose) {
        Announce(Msg("Smoothing %d-%d experimental intensity curve....", cat + 1, curve + 1));
        LogMsg("Smoothing %d-%d experimental intensity curve....\n", cat + 1, curve + 1);
    }
    CurveGcvSmooth(cat, curve, c.I, c.sigI, c.s, c.npts, "INTSMOOTH", verbose);
    return 0;
}

int SmsSmooth(int cat, int curve, int verbose)
{
    GedCurve& c = JobCurve(cat, curve, "SMSMOOTH");
    if (c.npts < 2 * SmoothHalfOrder)
        Fatal(Msg("SMSMOOTH> %d-%d: Number of points=%d \n", cat + 1, curve + 1, c.npts));
    if (verbose) {
        Announce(Msg("Smoothing %d-%d experimental sM(s) curve....", cat + 1, curve + 1));
        LogMsg("Smoothing %d-%d experimental sM(s) curve....\n", cat + 1, curve + 1);
    }
    // The experimental sM(s) is smoothed with sigSM as its deviations.
    CurveGcvSmooth(cat, curve, c.smsExp, c.sigSM, c.s, c.npts, "SMSMOOTH", verbose);
    return 0;
}

int IntScale(int n, const CurveRef* refs, int verbose)
{
    if (verbose) Announce("Scaling experimental intensity curves....");
    // The first curve is the reference, so at least one other curve is needed.
    if (n < 2) Fatal("More then one intensity data sets are required.");
    const int cat0 = refs[0].cat, curve0 = refs[0].curve;
    if (verbose) {
        LogPrint(Rule74);
        LogMsg("Scaling experimental intensity curves with respect to curve %d-%d\n", cat0 + 1, curve0 + 1);
    }
    // The loop starts at 1 so the reference curve is never scaled to itself.
    for (int j = 1; j < n; j++) {
        const int cat = refs[j].cat, curve = refs[j].curve;
        // The first curve is looked up again for each curve: the list may name it twice.
        const GedCurve& first = JobCurve(cat0, curve0, "SCALE");
        GedCurve& c = JobCurve(cat, curve, "SCALE");
        double k = 0.0, rms = 0.0;
        int rc;
        {
            // Extreme intensities can take the sums beyond the double range: refused below.
            FpTrapsHeld held;
            // The reference contributes its deviations; the scaled curve contributes only s and I.
            // The results are k, the factor, and rms, the misfit.
            rc = spline_scale(first.npts, first.s.data(), first.I.data(), first.sigI.data(), c.npts,
                              c.s.data(), c.I.data(), &k, &rms);
        }
        if (rc != 0) Fatal(Msg("Curve %d-%d cannot be scaled (ret=%d).", cat + 1, curve + 1, rc));
        if (!std::isfinite(k) || !std::isfinite(rms))
            Fatal(Msg("SCALE> %d-%d: Scale factor out of range (%e).", cat + 1, curve + 1, k));
        if (verbose) LogMsg(" %d-%d: Scale=%f Stdev=%e\n", cat + 1, curve + 1, k, rms);
        ApplyFactors(c, cat, curve, false, "SCALE", [k](std::size_t) { return k; });
        if (c.hasSigI && verbose)
            LogMsg("  Standard deviations of intensity %d-%d have been modified.\n", cat + 1, curve + 1);
    }
    if (verbose) {
        LogPrint(Rule74);
        Announce("Ok\n");
    }
    return 0;
}

int IntTscale(int n, const CurveRef* refs, int verbose)
{
    if (verbose) {
        Announce("Scaling experimental intensity curves....");
        LogPrint(Rule74);
        LogPrint("Scaling experimental intensity curves with t-factors.\n");
    }
    for (int j = 0; j < n; j++) {
        const int cat = refs[j].cat, curve = refs[j].curve;
        GedCurve& c = JobCurve(cat, curve, "TSCALE");
        const double t = c.Tfac;
        // Zero is refused because it would be the divisor.
        if (t == 0.0) Fatal(Msg("TSCALE> %d-%d: Zero t-factor (%f).", cat + 1, curve + 1, t));
        if (verbose) LogMsg(" %d-%d: original t=%f, after scaling t=1.0\n", cat + 1, curve + 1, t);
        ApplyFactors(c, cat, curve, true, "TSCALE", [t](std::size_t) { return t; });
        // Resetting the t-factor makes a repeated TSCALE divide by 1 and change nothing. For
        // example, t=2 turns I=10 into 5 and Tfac into 1.
        c.Tfac = 1.0;
        if (c.hasSigI && verbose)
            LogMsg("  Standard deviations of intensity %d-%d have been modified.\n", cat + 1, curve + 1);
    }
    if (verbose) {
        LogPrint(Rule74);
        Announce("Ok\n");
    }
    return 0;
}

int IntAddNoise(int cat, int curve, int dataType, int noiseType)
{
    GedCurve& c = JobCurve(cat, curve, "ADDGNOISE");
    // A zero seed only triggers a warning; the noise is still drawn from it.
    if (c.NoiseSeed == 0) LogMsg("Warning! Zero seed in noise generation for %d-%d!\n", cat + 1, curve + 1);
    RanState rs;
    // The generator is seeded anew on every call, so each curve's noise depends only on its own
    // NoiseSeed.
    ran_init(rs, NoiseGenerator, c.NoiseSeed);
    if (noiseType != NoiseGauss) Fatal("Invalid type of noise.");
    std::vector<double>* y = nullptr;
    if (dataType == NoiseOnInt) {
        if (!c.hasSigI)
            Fatal(Msg("No standard deviations have been defined for the experimental total intensity "
                      "%d-%d!\n",
                      cat + 1, curve + 1));
        y = &c.I;
    } else if (dataType == NoiseOnSms) {
        y = &c.smsExp;
    } else {
        Fatal("Invalid data type.");
    }
    std::vector<double> out = MakeVec(c.npts, 0.0);
    for (int k = 0; k < c.npts; k++) {
        const std::size_t i = static_cast<std::size_t>(k);
        double sigma = c.sigI[i];
        // The curve's own sM deviations are used when hasSigSM is 1 or sMesd is 0. Otherwise the
        // constant sMesd applies to every point: sMesd=0.01 with hasSigSM=0 gives sigma 0.01
        // throughout.
        if (dataType == NoiseOnSms) sigma = (c.hasSigSM == 1 || c.sMesd == 0.0) ? c.sigSM[i] : c.sMesd;
        double g1, g2;
        // Each point draws a pair of deviates; g2 is discarded, so the sequence advances by two
        // per point.
        gasdev2(rs, g1, g2);
        {
            FpTrapsHeld held;
            out[i] = (*y)[i] + sigma * g1;
        }
        // The target vector is replaced only after every point passed this check.
        if (!std::isfinite(out[i]))
            Fatal(Msg("ADDGNOISE> %d-%d: Result out of range at point %d (s=%f).", cat + 1, curve + 1, k + 1,
                      c.s[i]));
    }
    *y = std::move(out);
    return 0;
}
