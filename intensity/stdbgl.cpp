// Background line and R-factor of standard curves, and the common steps of the
// calibration jobs on them.
#include "intensity/stdbgl.h"

#include <cmath>
#include <cstddef>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/settings.h"
#include "intensity/bglcalc.h"
#include "intensity/bgljob.h"
#include "intensity/curves.h"
#include "intensity/scatfac.h"
#include "intensity/sgrid.h"
#include "intensity/standards.h"
#include "intensity/wavelength.h"
#include "molecule/molecule.h"

namespace {
// Never returns null: a missing curve ends the run, with who naming the caller in the message.
GedCurve& CurveOf(const char* who, int cat, int curve)
{
    GedCurve* c = CurveFind(cat, curve);
    if (!c) Fatal(Msg("%s> Data set %d-%d does not exist.", who, cat + 1, curve + 1));
    return *c;
}

// StdName rejects any code outside the standards before it is used as an index into GedStdMols,
// which EnsureStd builds when needed.
Molecule& StdOf(const char* who, int cat, int curve, const GedCurve& c)
{
    if (!StdName(c.Std))
        Fatal(Msg("%s> %d-%d: Invalid calibration standard (%d).", who, cat + 1, curve + 1, c.Std));
    EnsureStd();
    return GedStdMols[static_cast<std::size_t>(c.Std)];
}
} // namespace

double CalcRfactor(int cat, int curve, int weighted, double k)
{
    GedCurve& c = CurveOf("CalcRfactor", cat, curve);
    // A negative npts counts as no points, which skips the loop and ends the run in the check
    // below.
    const std::size_t n = c.npts > 0 ? static_cast<std::size_t>(c.npts) : 0;
    double num = 0.0, den = 0.0;
    bool finite;
    {
        // Data far out of range make the sums leave the double range; refused below.
        FpTrapsHeld held;
        for (std::size_t i = 0; i < n; i++) {
            const double sg = weighted ? c.sigSM[i] : 1.0;
            if (sg == 0.0)
                Fatal(Msg("CalcRfactor> %d-%d: Invalid sM(s) standard deviation (%e) for point %d.",
                          cat + 1, curve + 1, sg, static_cast<int>(i) + 1));
            // For one point with E = 2, M = 1.9, k = 1 and a deviation of 0.1: d = 1 and e = 20,
            // so the result is 100 sqrt(1/400) = 5 %.
            const double d = (c.smsExp[i] - k * c.smsMod[i]) / sg, e = c.smsExp[i] / sg;
            num += d * d;
            den += e * e;
        }
        finite = std::isfinite(num) && std::isfinite(den);
    }
    // Emptiness is checked after the loop, which simply does not run for n = 0.
    if (n == 0 || den == 0.0 || !finite)
        Fatal(Msg("Cannot calculate R-factor for %d-%d, sM(s) is not defined/calculated.", cat + 1,
                  curve + 1));
    return 100.0 * std::sqrt(num / den);
}

int GstdCalcBgl(int cat, int curve)
{
    GedCurve& c = CurveOf("GstdCalcBgl", cat, curve);
    BglJob job;
    job.ref = CurveRef{cat, curve};
    job.model = c.IModel;
    job.source = BglSourceModel;
    job.approx = Cfg.BglApproxType;
    job.verbose = 0;
    job.printRaw = 0;
    job.maxIter = Cfg.StdBglRefScaleMaxIter;
    job.tol = Cfg.BglRefScaleTol;
    // The values -1 and CurveUnsetReal leave every criterion unchosen; the block below fills in at
    // most one of them.
    job.CubSplQ = -1.0;
    job.ninflIn = -1;
    job.polPow = -1;
    job.rbpsdThr = CurveUnsetReal;
    job.smoothReduced = Cfg.BglSmoothReduced;
    // Sigma is computed only when hasSigI is exactly 1.
    job.CalcSigma = c.hasSigI == 1 ? 1 : 0;
    job.calcRbpsd = 1;
    // The smoothing criterion: the curve's own before the BASE default.
    bool found = false;
    // For the spline, precedence is the curve's inflection limit, then its RBPSD target, then the
    // BASE inflection limit, with no BASE RBPSD fallback; polynomials use the curve's power, then
    // the BASE power. Any other approximation finds no criterion.
    if (job.approx == BglApproxSpline) {
        if (c.BglNinflThr >= 0) {
            job.ninflIn = c.BglNinflThr;
            found = true;
        } else if (c.RBPSDThr != CurveUnsetReal) {
            job.rbpsdThr = c.RBPSDThr;
            found = true;
        } else if (Cfg.BglNinflThr >= 0) {
            job.ninflIn = Cfg.BglNinflThr;
            found = true;
        }
    } else if (job.approx == BglApproxPolynom || job.approx == BglApproxCheb) {
        if (c.BglPolPow >= 0) {
            job.polPow = c.BglPolPow;
            found = true;
        } else if (Cfg.BglPolPow >= 0) {
            job.polPow = Cfg.BglPolPow;
            found = true;
        }
    }
    if (!found) {
        LogPrint("GstdCalcBgl: cannot determine smoothing criteria.\n");
        return 1;
    }
    return BglCalc(job);
}

void StdCheckType(GedCurve& c, int cat, int curve, int verbose)
{
    if (StdName(c.Std)) return;
    c.Std = Cfg.StdDefType;
    if (verbose) {
        LogMsg("Warning! Unknown standard type for %d-%d curve.\n", cat + 1, curve + 1);
        LogMsg("         Default standard type '%s' will be used.\n", StdName(c.Std));
    }
}

Molecule& StdAtCurveLam(int cat, int curve)
{
    GedCurve& c = CurveOf("StdAtCurveLam", cat, curve);
    Molecule& std = StdOf("StdAtCurveLam", cat, curve, c);
    // The standard's record is shared by every curve with the same Std, so its scattering factors
    // hold the wavelength of the last curve passed here.
    ElScatCalc(std, Cfg.EDElScatFacMethod, Cfg.EDInelScatFacMethod, LambdaToU(c.Lam));
    return std;
}

void StdRebuildGrid(int code)
{
    if (!StdName(code)) Fatal(Msg("StdRebuildGrid> Invalid calibration standard (%d).", code));
    EnsureStd();
    // The grid is rebuilt from the curves as they stand, so any s changes made since are taken in.
    MolInitSgrid(GedStdMols[static_cast<std::size_t>(code)]);
}

void StdScaleS(int cat, int curve, double f)
{
    GedCurve& c = CurveOf("StdScaleS", cat, curve);
    Molecule& std = StdOf("StdScaleS", cat, curve, c);
    // The curve and its standard's grid are both scaled by the same f, so the curve's points keep
    // their places on the grid; f = 0.98 shrinks every s in both by 2 %.
    for (double& s : c.s) s *= f;
    for (double& s : std.scat.sGrid) s *= f;
}
