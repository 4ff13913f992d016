// A background job from start to end, with the scale or t-factor refined together
// with the background, and the reader of a measured background.
#include "intensity/bglcalc.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/settings.h"
#include "intensity/bgljob.h"
#include "intensity/bglline.h"
#include "intensity/curves.h"
#include "intensity/intread.h"
#include "intensity/modint.h"
#include "molecule/gedterms.h"
#include "numerics/digest.h"
#include "numerics/machar.h"
#include "numerics/minim1d.h"

namespace {
// Rule around the log of a job.
constexpr const char* BglRule =
    "------------------------------------------------------------------------------";
// Relative half width of the first bracket of the t-factor search, rounded to 20
// significant bits.
constexpr double TfacStartStep = 0.01;
constexpr int TfacStartBits = 20;
// Largest |t| at which the t-factor search starts, and largest value of its
// objective. The bracketing widens its interval at most 1e20-fold and forms products
// of abscissa differences and objective differences (third powers over a 1e-20
// denominator in its parabolic step); these limits keep them inside the double range.
constexpr double TfacSearchMax = 1.0e50;
constexpr double TfacChi2Max = 1.0e100;

GedCurve& JobCurve(const BglJob& job)
{
    GedCurve* c = CurveFind(job.ref.cat, job.ref.curve);
    if (!c) Fatal(Msg("BglCalc> Data set %d-%d does not exist.", job.ref.cat + 1, job.ref.curve + 1));
    return *c;
}

// The fields that a refinement switches off, kept for their restoration.
struct SavedJob {
    int verbose, CalcSigma, calcRbpsd, source;
};

SavedJob SilenceJob(BglJob& job)
{
    SavedJob saved{job.verbose, job.CalcSigma, job.calcRbpsd, job.source};
    job.verbose = 0;
    job.CalcSigma = 0;
    job.calcRbpsd = 0;
    job.source = BglSourceModel;
    return saved;
}

void RestoreJob(BglJob& job, const SavedJob& saved)
{
    job.verbose = saved.verbose;
    job.CalcSigma = saved.CalcSigma;
    job.calcRbpsd = saved.calcRbpsd;
    job.source = saved.source;
}

void Footer(const BglJob& job, int rc)
{
    if (!job.verbose) return;
    LogMsg("%s\n \n", BglRule);
    std::printf(rc == 0 ? "Ok\n" : "Err\n");
    std::fflush(stdout);
}

// The scale factor of mbgl refitted after each background until it changes by no
// more than tol (relative, absolute at a zero scale). 0, or the failing result.
int RefineScale(BglJob& job, GedCurve& c, bool verbose)
{
    double p = c.Scale;
    for (int it = 0; it < job.maxIter; it++) {
        const int rc = BglCalcOnce(job);
        if (rc != 0) return rc;
        IntSetScale(job.ref.cat, job.ref.curve);
        if (verbose) LogMsg("  %f\n", c.Scale);
        const double eps = MathInfo.eps;
        bool done;
        {
            // A tolerance or a change beyond the double range cannot converge.
            FpTrapsHeld held;
            if (std::fabs(c.Scale) > eps)
                done = std::fabs((p - c.Scale) / c.Scale) <= job.tol;
            else
                done = std::fabs(p - c.Scale) <= job.tol;
        }
        if (done) {
            if (verbose) LogPrint(" Converged.\n");
            break;
        }
        p = c.Scale;
    }
    return 0;
}

// The t-factor that minimises BglTFactorChi2, by bracketing from T (1 -+ d) and
// golden section to the job's tolerance.
void RefineTfac(BglJob& job, GedCurve& c, bool verbose)
{
    if (!(std::fabs(c.Tfac) <= TfacSearchMax))
        Fatal(Msg("BglCalc> %d-%d: t-factor out of range for its refinement (%e).", job.ref.cat + 1,
                  job.ref.curve + 1, c.Tfac));
    BglTFactorChi2(&job, c.Tfac);
    const double T = c.Tfac, d = round_bits(TfacStartBits, TfacStartStep);
    double a = T - d * T, b = T + d * T, x, fa, fb, fx;
    mnbrak(&a, &b, &x, &fa, &fb, &fx, BglTFactorChi2, &job);
    double t = T;
    const double f = golden(BglTFactorChi2, &t, &job, a, b, x, job.tol);
    c.Tfac = t;
    if (verbose) LogMsg("  Converged: %.6e %.6e\n", t, f);
}
} // namespace

double BglTFactorChi2(void* ctx, double t)
{
    BglJob& job = *static_cast<BglJob*>(ctx);
    GedCurve& c = JobCurve(job);
    c.Tfac = t;
    if (BglCalcOnce(job) != 0) Fatal("Critical error in BGL procedure.");
    double sum = 0.0;
    {
        // Deviations from an earlier CalcSigma may underflow to 0, and tiny ones make a
        // sum that the search cannot handle; both are refused below.
        FpTrapsHeld held;
        for (int k = 0; k < c.npts; k++) {
            const std::size_t i = static_cast<std::size_t>(k);
            const double r = (c.smsExp[i] - c.smsMod[i]) / c.sigSM[i];
            sum += r * r;
        }
    }
    if (!(sum <= TfacChi2Max))
        Fatal(Msg("BglTFactorChi2> %d-%d: Chi-square out of range (%e) at t=%e.", job.ref.cat + 1,
                  job.ref.curve + 1, sum, t));
    return sum;
}

int BglCalc(BglJob& job)
{
    const int cat = job.ref.cat, curve = job.ref.curve;
    const bool mbgl = (job.model & ImodelMbgl) != 0;
    const bool abgl = !mbgl && (job.model & (ImodelA1bgl | ImodelA2bgl)) != 0;
    if (job.verbose) {
        std::printf("Calculating background for (%d-%d) curve....", cat + 1, curve + 1);
        std::fflush(stdout);
        LogPrint("\n");
        LogMsg("%s\n", BglRule);
        LogMsg("Background for %d-%d\n", cat + 1, curve + 1);
        if (mbgl) {
            LogPrint("Model: sM = s*(I-B)/B\n");
            LogPrint("Calculated background is B\n");
        } else if (job.model & ImodelA1bgl) {
            LogPrint("Model: I=t*S(Imol + Iat + B)\n");
            LogPrint("Calculated background is beta=B/Iat\n");
        } else if (job.model & ImodelA2bgl) {
            LogPrint("Model: I=t*S(Imol + Iat) + B\n");
            LogPrint("Calculated background is B\n");
        } else {
            Fatal("Invalid background type!\n");
        }
    }
    if (!GedDataReady) Fatal("Experimental ED data are not ready.");
    GedCurve& c = JobCurve(job);
    if (job.source == BglSourceModel) {
        if (c.Std < 0 && GedModelReady == 0 && !GEDModRdy(nullptr, 1)) Fatal("GED model is not ready.");
        IntCalcModSms(cat, curve);
    }
    if (abgl) {
        IntCalcIat(cat, curve);
        IntCalcSec(cat, curve);
    }

    if (job.maxIter != 0) {
        const bool verbose = job.verbose != 0;
        if (mbgl) {
            if (verbose) LogMsg(" Refining scale factor, initial value %e\n", c.Scale);
        } else if (verbose) {
            LogMsg(" Refining t-factor, initial value %e\n", c.Tfac);
        }
        const SavedJob saved = SilenceJob(job);
        if (mbgl) {
            const int rc = RefineScale(job, c, verbose);
            if (rc != 0) {
                RestoreJob(job, saved);
                c.ninfl = -1;
                c.bglQres = -1.0;
                Footer(job, rc);
                return rc;
            }
        } else if (abgl) {
            RefineTfac(job, c, verbose);
        }
        RestoreJob(job, saved);
    }

    job.ninflOut = -1;
    job.qOut = -1.0;
    const int rc = BglCalcOnce(job);
    c.ninfl = job.ninflOut;
    c.bglQres = job.qOut;
    Footer(job, rc);
    return rc;
}

int BglReadExp(const char* path, int cat, int curve, const char* tag1, const char* tag2)
{
    std::printf("Reading experimental background (%d-%d)....", cat + 1, curve + 1);
    std::fflush(stdout);
    LogMsg("Reading experimental background (%d-%d)....\n", cat + 1, curve + 1);
    GedCurve* c = CurveFind(cat, curve);
    if (!c) Fatal(Msg("BglReadExp> Data set %d-%d does not exist.", cat + 1, curve + 1));
    const int tagged = tag1 && tag2 ? 1 : 2;
    char line[CurveLineBuf];
    if (ReadBlock(line, sizeof line, tag1, tag2, path, tagged, 1) != 0) {
        std::printf("Err\n");
        std::fflush(stdout);
        return 1;
    }
    int i = 0;
    while (ReadBlock(line, sizeof line, nullptr, nullptr, nullptr, tagged, 0) == 0) {
        if (std::strlen(line) > CurveLineMax) {
            ReadBlock(line, sizeof line, nullptr, nullptr, nullptr, tagged, -1);
            Fatal(Msg("String '%s'\n is too long! Max allowed length is %d.", line,
                      static_cast<int>(CurveLineMax)));
        }
        if (line[0] == '#') continue;
        if (i >= c->npts)
            Fatal(Msg("The input data set has more points (at least %d) than the original data (N=%d).",
                      i + 1, c->npts));
        double s = 0.0, b = 0.0;
        int got;
        {
            // A number beyond the double range is an invalid line, not a signal.
            FpTrapsHeld held;
            got = std::sscanf(line, "%lf %lf \n", &s, &b);
        }
        const std::size_t k = static_cast<std::size_t>(i);
        if (got == 2 && std::isfinite(s) && std::isfinite(b)) {
            bool off;
            {
                FpTrapsHeld held;
                off = !(std::fabs(c->s[k] - s) < Cfg.MinDs);
            }
            if (off)
                Fatal(Msg("Point %d has s-value (%f) incompatible with original s=%f", i + 1, s, c->s[k]));
            c->bgl[k] = b;
        } else if (got == 1 && std::isfinite(s)) {
            c->bgl[k] = s;
        } else {
            Fatal(Msg("Invalid format of string: `%s`", line));
        }
        i++;
    }
    ReadBlock(line, sizeof line, nullptr, nullptr, nullptr, tagged, -1);
    // A shorter field would leave the last points with a background of another origin.
    if (i < c->npts)
        Fatal(Msg("The input data set has fewer points (%d) than the original data (N=%d).", i,
                  c->npts));
    c->ninfl = -1;
    c->bglQres = -1.0;
    std::printf("Ok\n");
    std::fflush(stdout);
    return 0;
}
